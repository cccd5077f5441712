/*
 * Builds the modal dialog that takes the code, number and payment method of an e-invoice found
 * issued, and lets it close with accept only once they pass its checks. The constructor fills the
 * prompt from the stored attempt. It then either fixes the method to `sentWith` in a one-item,
 * disabled combo or lists `methods` with none chosen. It wires "登记" to record() and "取消" to
 * reject, and applies the FoundEInvoiceTextBoxes limits. record() checks the box limits, then the
 * code and number, then the method, and puts the focus on the first box at fault. After exec
 * returns, the caller reads the trimmed values through the three accessors.
 */
#include "collection/found_einvoice_dialog.h"

#include "collection/einvoice_client.h"
#include "collection/text_limits.h"
#include "common/message_box.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace collection {

// Built on first call and kept for the program's life. The first field of each entry is a box's
// object name, so renaming foundCode or foundNumber in the constructor must be matched here.
const textlimits::Boxes &FoundEInvoiceTextBoxes()
{
    static const textlimits::Boxes boxes = {
        {u"foundCode", u"票据", u"入库单编号"},
        {u"foundNumber", u"票据", u"票据编号"},
    };
    return boxes;
}

FoundEInvoiceDialog::FoundEInvoiceDialog(const QString &attempt, const QString &sentWith,
                                         const QList<QPair<QString, qint64>> &methods, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FoundEInvoiceDialog"));
    setWindowTitle(QStringLiteral("登记已开出的电子发票"));
    setModal(true);

    // The middle line of the prompt depends on sentWith. When it is empty, the cashier is asked to
    // choose the method as well; otherwise the fixed method is named through %1.
    foundAttempt = new QLabel(QStringLiteral("上次电子发票开具：") + attempt + u'\n' +
                                  (sentWith.isEmpty()
                                       ? QStringLiteral("请按电子发票平台上这张发票的记录填写发票代码和发票号码，并选择这笔收款的收款方式。")
                                       : QStringLiteral("请按电子发票平台上这张发票的记录填写发票代码和发票号码。"
                                                        "收款方式是开具时的“%1”。")
                                             .arg(sentWith)) +
                                  QStringLiteral("\n发票代码是10位或12位数字，发票号码是8位数字；全电发票没有发票代码，只填20位发票号码。"),
                              this);
    foundAttempt->setObjectName(QStringLiteral("foundAttempt"));
    foundAttempt->setWordWrap(true);
    foundCode = new QLineEdit(this);
    foundCode->setObjectName(QStringLiteral("foundCode"));
    foundNumber = new QLineEdit(this);
    foundNumber->setObjectName(QStringLiteral("foundNumber"));
    foundMethod = new QComboBox(this);
    foundMethod->setObjectName(QStringLiteral("foundMethod"));
    // With no method sent, each (text, id) pair becomes an item carrying its id as data. Index -1
    // leaves none chosen, so 收款方式() returns empty and record() refuses until one is picked.
    if (sentWith.isEmpty()) {
        for (const auto &[text, id] : methods)
            foundMethod->addItem(text, id);
        foundMethod->setCurrentIndex(-1);
    } else {
        // The sent method is the only item, selected and disabled, so 收款方式() always returns
        // sentWith. This item carries no id data.
        foundMethod->addItem(sentWith);
        foundMethod->setCurrentIndex(0);
        foundMethod->setEnabled(false);
    }

    foundRecord = new QPushButton(QStringLiteral("登记"), this);
    foundRecord->setObjectName(QStringLiteral("foundRecord"));
    foundCancel = new QPushButton(QStringLiteral("取消"), this);
    foundCancel->setObjectName(QStringLiteral("foundCancel"));
    // Enter in a box does not record: only a click on "登记" does.
    foundRecord->setAutoDefault(false);
    foundCancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("发票代码"), foundCode);
    form->addRow(QStringLiteral("发票号码"), foundNumber);
    form->addRow(QStringLiteral("收款方式"), foundMethod);
    // A plain row, not a button box: a button box would make "登记" the
    // default button, pressed by Enter in any box.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(foundRecord);
    buttons->addWidget(foundCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(foundAttempt);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    textlimits::apply(this, FoundEInvoiceTextBoxes());
    // Only the click reaches record(), which alone calls accept, so the dialog closes as Accepted
    // only after every check has passed.
    connect(foundRecord, &QPushButton::clicked, this, [this] { record(); });
    connect(foundCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString FoundEInvoiceDialog::发票代码() const
{
    return foundCode->text().trimmed();
}

QString FoundEInvoiceDialog::发票号码() const
{
    return foundNumber->text().trimmed();
}

QString FoundEInvoiceDialog::收款方式() const
{
    // Returns an empty string when no item is chosen; record() reads that as a missing method.
    return foundMethod->currentIndex() < 0 ? QString() : foundMethod->currentText();
}

void FoundEInvoiceDialog::record()
{
    // On a refusal nothing more is shown here and the dialog stays open with its values.
    if (textlimits::refused(this, FoundEInvoiceTextBoxes()))
        return;
    // Only the form the e-invoice service issues (the recording checks it
    // again): anything else is no invoice's code or number.
    bool codeAtFault = false;
    // The check sets codeAtFault to tell which box its refusal concerns: true sends the focus to
    // the code box, false to the number box.
    if (const QString refusal = EInvoiceNumbersRefusal(发票代码(), 发票号码(), &codeAtFault); !refusal.isEmpty()) {
        msg::show(refusal, msg::Icon::Information);
        (codeAtFault ? foundCode : foundNumber)->setFocus();
        return;
    }
    if (收款方式().isEmpty()) {
        msg::show(QStringLiteral("请选择这笔收款的收款方式"), msg::Icon::Information);
        foundMethod->setFocus();
        return;
    }
    accept();
}

} // namespace collection
