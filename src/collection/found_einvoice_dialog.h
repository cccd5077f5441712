#pragma once
// "登记已开出的电子发票": the code and number of an e-invoice whose outcome
// was not known and that the cashier found issued on the e-invoice
// platform. How the money came is what the request was sent with, shown and
// not chosen; only a request stored without it offers the methods that need
// no scan. The dialog only takes them in; the
// fee-collection window records them (RecordFoundEInvoice). 取消, Esc and the
// close button leave without recording anything; Enter in a box records
// nothing.
#include "common/text_limits.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace collection {

class FoundEInvoiceDialog : public QDialog
{
public:
    // `attempt` describes the stored request (payer, amount, time, months,
    // cashier); `sentWith` is the payment method it was sent with, shown and
    // fixed; when empty, `methods` are the methods to choose from, none
    // chosen.
    FoundEInvoiceDialog(const QString &attempt, const QString &sentWith, const QList<QPair<QString, qint64>> &methods,
                        QWidget *parent = nullptr);

    QString 发票代码() const;
    QString 发票号码() const;
    QString 收款方式() const;

    QLabel *foundAttempt;
    QLineEdit *foundCode;       // 发票代码
    QLineEdit *foundNumber;     // 发票号码
    QComboBox *foundMethod;     // 收款方式
    QPushButton *foundRecord;   // "登记"
    QPushButton *foundCancel;   // "取消"

private:
    void record();
};

// The stored boxes of the dialog and the columns they are written to.
const textlimits::Boxes &FoundEInvoiceTextBoxes();

} // namespace collection
