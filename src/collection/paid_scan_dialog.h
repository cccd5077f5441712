#pragma once
// "登记已付款的扫码支付": the order numbers and the amount of a scan whose
// outcome was not known and that the cashier found paid on the payment
// platform or the merchant's statement. The dialog only takes them in; the
// fee-collection window records them (RecordFoundScanPayment). 取消, Esc and
// the close button leave without recording anything.
#include "collection/scan_pay_client.h"
#include "common/money.h"
#include "common/text_limits.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace collection {

class PaidScanDialog : public QDialog
{
public:
    // `attempt` describes the stored attempt (amount, code, method, time,
    // months, cashier); `wallet` is its channel when known.
    PaidScanDialog(const QString &attempt, Wallet wallet, QWidget *parent = nullptr);

    QString 交易单号() const;
    QString 商户订单号() const;
    std::optional<Money> amount() const;
    Wallet wallet() const;

    QLabel *paidAttempt;
    QLineEdit *paidOrder;           // 交易单号
    QLineEdit *paidMerchantOrder;   // 商户订单号
    QLineEdit *paidAmount;          // 金额
    QComboBox *paidChannel;         // 微信, 支付宝
    QPushButton *paidRecord;        // "登记"
    QPushButton *paidCancel;        // "取消"

private:
    void record();
};

// The stored boxes of the dialog and the columns they are written to.
const textlimits::Boxes &PaidScanTextBoxes();

} // namespace collection
