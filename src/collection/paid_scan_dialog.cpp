/*
 * Builds the modal form in which a cashier enters the two order numbers, the amount and the
 * channel of a scan payment found paid, and checks them before closing with Accepted. The
 * constructor creates the named widgets, preselects the channel from the `wallet` argument and
 * wires "登记" to record(). record() runs its checks in a fixed order and stops at the first
 * failure, usually moving focus to the box at fault. Only when every check passes does it call
 * accept(). The getters read the widgets afresh on each call and trim the text.
 */
#include "collection/paid_scan_dialog.h"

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

// A function-local static, built on the first call and shared by every dialog. Its first fields
// are the object names given to paidOrder and paidMerchantOrder below.
const textlimits::Boxes &PaidScanTextBoxes()
{
    static const textlimits::Boxes boxes = {
        {u"paidOrder", u"微信交易记录", u"交易单号"},
        {u"paidMerchantOrder", u"微信交易记录", u"商户订单号"},
    };
    return boxes;
}

PaidScanDialog::PaidScanDialog(const QString &attempt, Wallet wallet, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PaidScanDialog"));
    setWindowTitle(QStringLiteral("登记已付款的扫码支付"));
    setModal(true);

    paidAttempt = new QLabel(QStringLiteral("上次扫码支付：") + attempt + QStringLiteral("\n"
                                            "请按支付平台或商户对账单上这笔付款的记录填写。"),
                             this);
    paidAttempt->setObjectName(QStringLiteral("paidAttempt"));
    paidAttempt->setWordWrap(true);
    paidOrder = new QLineEdit(this);
    paidOrder->setObjectName(QStringLiteral("paidOrder"));
    paidMerchantOrder = new QLineEdit(this);
    paidMerchantOrder->setObjectName(QStringLiteral("paidMerchantOrder"));
    paidAmount = new QLineEdit(this);
    paidAmount->setObjectName(QStringLiteral("paidAmount"));
    paidChannel = new QComboBox(this);
    paidChannel->setObjectName(QStringLiteral("paidChannel"));
    // The item data holds the Wallet as an int, which wallet() casts back.
    paidChannel->addItem(WalletWord(Wallet::WeChat), int(Wallet::WeChat));
    paidChannel->addItem(WalletWord(Wallet::Alipay), int(Wallet::Alipay));
    // Alipay selects index 1 and WeChat index 0, following the addItem order above. Any other
    // wallet gives -1, so nothing is selected and record() refuses until a channel is picked.
    paidChannel->setCurrentIndex(wallet == Wallet::Alipay ? 1 : wallet == Wallet::WeChat ? 0 : -1);

    paidRecord = new QPushButton(QStringLiteral("登记"), this);
    paidRecord->setObjectName(QStringLiteral("paidRecord"));
    paidCancel = new QPushButton(QStringLiteral("取消"), this);
    paidCancel->setObjectName(QStringLiteral("paidCancel"));
    // Enter in a box does not record: only a click on "登记" does.
    paidRecord->setAutoDefault(false);
    paidCancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("交易单号"), paidOrder);
    form->addRow(QStringLiteral("商户订单号"), paidMerchantOrder);
    form->addRow(QStringLiteral("金额"), paidAmount);
    form->addRow(QStringLiteral("支付渠道"), paidChannel);
    // A plain row, not a button box: a button box would make "登记" the
    // default button, pressed by Enter in any box.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(paidRecord);
    buttons->addWidget(paidCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(paidAttempt);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    // Runs after the boxes exist and carry their object names, the names the entries of
    // PaidScanTextBoxes use.
    textlimits::apply(this, PaidScanTextBoxes());
    connect(paidRecord, &QPushButton::clicked, this, [this] { record(); });
    // Cancel rejects at once. The only path to accept() is record().
    connect(paidCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString PaidScanDialog::交易单号() const
{
    return paidOrder->text().trimmed();
}

QString PaidScanDialog::商户订单号() const
{
    return paidMerchantOrder->text().trimmed();
}

std::optional<Money> PaidScanDialog::amount() const
{
    return Money::parse(paidAmount->text().trimmed());
}

Wallet PaidScanDialog::wallet() const
{
    // An index of -1 is the empty selection the constructor may leave. It maps to Wallet::None
    // instead of reading data from no item.
    return paidChannel->currentIndex() < 0 ? Wallet::None : Wallet(paidChannel->currentData().toInt());
}

void PaidScanDialog::record()
{
    // The text limits are checked before anything else. When they refuse, record() returns without
    // any message or focus change of its own.
    if (textlimits::refused(this, PaidScanTextBoxes()))
        return;
    // Both numbers are required. Focus goes to 交易单号 when it is empty, and to 商户订单号 otherwise.
    if (交易单号().isEmpty() || 商户订单号().isEmpty()) {
        msg::show(QStringLiteral("请输入商户对账单上的交易单号和商户订单号"), msg::Icon::Information);
        (交易单号().isEmpty() ? paidOrder : paidMerchantOrder)->setFocus();
        return;
    }
    const std::optional<Money> a = amount();
    // An unparsable amount gives nullopt and is refused here, as are "0" and "-5".
    if (!a || a->isZero() || a->isNegative()) {
        msg::show(QStringLiteral("请输入这笔付款的金额"), msg::Icon::Information);
        paidAmount->setFocus();
        return;
    }
    // Payments are made in cents: a figure below a cent was mistyped, and
    // taken as it stands it would differ from an amount that reads the same.
    if (*a != a->rounded(2)) {
        // For example, "12.345" differs from its two-place rounding, whichever way it rounds, and
        // is refused. "12.3" equals its rounding and passes.
        msg::show(QStringLiteral("金额只能精确到分（最多两位小数），请按支付平台上的金额填写"), msg::Icon::Information);
        paidAmount->setFocus();
        return;
    }
    // Focus is not moved, since the combo box is the only place to fix this.
    if (wallet() == Wallet::None) {
        msg::show(QStringLiteral("请选择这笔收款的支付渠道（微信或支付宝）"), msg::Icon::Information);
        return;
    }
    accept();
}

} // namespace collection
