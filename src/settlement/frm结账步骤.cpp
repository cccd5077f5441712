#include "settlement/frm结账步骤.h"

#include "common/db.h"
#include "common/message_box.h"
#include "settlement/settlement_bill_printer.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace settlement;

namespace {
const char *const kCaptions[] = {"第一步 打印发票", "第二步 生成退款凭证", "第三步 清帐处理", "第四步 完成"};

void paint(QLabel *label, bool current)
{
    label->setStyleSheet(current ? QStringLiteral("color: rgb(255,0,0);") : QString());
}
} // namespace

frm结账步骤::frm结账步骤(SettlementPlan plan, QWidget *parent) : QDialog(parent), m_plan(std::move(plan))
{
    setObjectName(QStringLiteral("frm结账步骤"));
    setWindowTitle(QStringLiteral("结账步骤"));
    auto *grid = new QGridLayout(this);
    QFont big = font();
    big.setPointSize(big.pointSize() + 3);
    for (int i = 0; i < 4; ++i) {
        Label1[i] = new QLabel(QString::fromUtf8(kCaptions[i]), this);
        Label1[i]->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        Label1[i]->setFont(big);
        Label1[i]->setMinimumHeight(36);
        grid->addWidget(Label1[i], i * 2, 0);
        if (i < 3) {
            auto *arrow = new QLabel(QStringLiteral("↓"), this);
            arrow->setObjectName(QStringLiteral("Image1(%1)").arg(i));
            arrow->setAlignment(Qt::AlignCenter);
            grid->addWidget(arrow, i * 2 + 1, 0);
        }
    }
    Command1 = new QPushButton(QStringLiteral("确定"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("取消"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    grid->addWidget(Command2, 8, 2);
    grid->setColumnMinimumWidth(1, 24);
    grid->setColumnStretch(0, 1);
    connect(Command1, &QPushButton::clicked, this, &frm结账步骤::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frm结账步骤::Command2_Click);

    // Steps that do not run are shown done from the start.
    Label1[0]->setEnabled(m_plan.billDue);
    Label1[1]->setEnabled(m_plan.refundDue);
    moveTo(m_plan.billDue ? 0 : m_plan.refundDue ? 1 : 2);
    resize(420, 340);
}

void frm结账步骤::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Command1->setFocus();
}

void frm结账步骤::moveTo(int step)
{
    m_step = step;
    auto *grid = static_cast<QGridLayout *>(layout());
    grid->removeWidget(Command1);
    grid->addWidget(Command1, step * 2, 2);
    for (int i = 0; i < 4; ++i)
        paint(Label1[i], i == step);
    // "确定" keeps the keyboard, also after a message of the step.
    activateWindow();
    Command1->setFocus();
}

namespace {
QString printedNotRecorded(const BillRecord &b)
{
    // Said where the steps end: the printing dialog and its refund are closed
    // by then, so the invoice can only be voided in the invoicing program.
    return QStringLiteral("税控发票 %1（入库单 %2）已打印，但没有记录，结账步骤也不能再记录或冲红它。"
                          "请在税控开票程序中作废这张发票，并告知票据管理员该号码已作废。")
        .arg(b.number, b.batch);
}
} // namespace

QString frm结账步骤::writtenSoFar() const
{
    QString out;
    if (m_written.isEmpty())
        out = QStringLiteral("本次结账步骤没有写入任何数据。");
    else
        out = QStringLiteral("已写入并保留：%1。其余步骤没有做；重新选择该登记并“结账处理”，"
                             "可从没有完成的步骤继续。")
                  .arg(m_written.join(QStringLiteral("；")));
    if (!m_printed.isEmpty()) {
        BillRecord b;
        b.batch = m_printed.section(u',', 0, 0);
        b.number = m_printed.section(u',', 1, 1);
        out += QStringLiteral("\r\n\r\n") + printedNotRecorded(b);
    }
    return out;
}

void frm结账步骤::endForGood(const QString &reason)
{
    msg::show(reason + QStringLiteral("\r\n\r\n") + writtenSoFar(), msg::Icon::Information, msg::Buttons::Ok,
              msg::fileTitle(), this);
    QDialog::reject();
}

bool frm结账步骤::runBillStep()
{
    BillRecord &bill = m_plan.bill;
    if (bill.paper) {
        RecordSettlementBill(bill);
    } else {
        if (m_printed.isEmpty()) {
            // Nothing is printed for months that could not be recorded.
            CheckBillBeforePrinting(bill);
            const QString ref = PrintSettlementBill(bill);
            const QStringList parts = ref.split(u',');
            // A bill without its number is no bill: the step stays.
            if (parts.size() < 3 || parts.at(0).trimmed().isEmpty() || parts.at(1).trimmed().isEmpty())
                return false;
            m_printed = ref;
            bill.batch = parts.at(0).trimmed();
            bill.number = parts.at(1).trimmed();
            bill.billId = parts.at(2).trimmed().toLongLong();
        }
        // The invoice printed last is recorded (again); it is never printed
        // a second time from here.
        try {
            RecordSettlementBill(bill);
        } catch (const StepRefused &e) {
            endForGood(e.message());
            return false;
        } catch (const db::Error &e) {
            m_failed = true;
            msg::show(QString::number(e.number()) + u' ' + e.text() + QStringLiteral("\r\n\r\n")
                          + QStringLiteral("税控发票 %1（入库单 %2）已打印，尚未记录。再按“确定”只记录这张发票，不再打印；"
                                           "按“取消”则不记录，须作废或红冲该发票。")
                                .arg(bill.number, bill.batch),
                      msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle(), this);
            return false;
        }
        m_printed.clear();
    }
    m_written << QStringLiteral("票据 %1（入库单 %2）及其补收的应收").arg(bill.number, bill.batch);
    m_plan.clear.billBatch = bill.batch;
    m_plan.clear.billNumber = bill.number;
    return true;
}

bool frm结账步骤::runStep(int step)
{
    try {
        switch (step) {
        case 0:
            return runBillStep();
        case 1: {
            const VoucherOutcome out = SaveRefundVoucher(m_plan.voucher);
            Label1[1]->setProperty("tag", QString::number(out.id));
            m_written << QStringLiteral("退款凭证 %1").arg(out.number);
            msg::show(QStringLiteral("退款凭证已生成，编号：%1").arg(out.number), msg::Icon::Information, msg::Buttons::Ok,
                      QString(), this);
            if (!out.message.isEmpty())
                msg::show(out.message, msg::Icon::None, msg::Buttons::Ok, QString(), this);
            return true;
        }
        case 2:
            ClearLedger(m_plan.clear);
            m_written << QStringLiteral("清帐");
            return true;
        default:
            return true;
        }
    } catch (const StepRefused &e) {
        endForGood(e.message());
    } catch (const db::Error &e) {
        // Perhaps passing (the connection, a lock): the step may be tried
        // again, or the dialog left.
        m_failed = true;
        msg::show(QString::number(e.number()) + u' ' + e.text(), msg::Icon::Information, msg::Buttons::Ok,
                  msg::fileTitle(), this);
    }
    return false;
}

void frm结账步骤::Command1_Click()
{
    Command2->setEnabled(false);
    const int step = m_step;
    if (step == 3) {
        m_completed = true;
        accept();
        return;
    }
    if (!runStep(step)) {
        if (!isVisible())
            return;   // refused for good: the dialog has ended
        // Nothing of the failed step stays; the dialog may be left before
        // the first step and after a failure.
        Command2->setEnabled(!m_anyDone || m_failed);
        return;
    }
    m_anyDone = true;
    m_failed = false;
    Label1[step]->setEnabled(false);
    moveTo(step == 0 ? (Label1[1]->isEnabled() ? 1 : 2) : step + 1);
}

void frm结账步骤::Command2_Click()
{
    if (Command2->isEnabled())
        reject();
}

void frm结账步骤::reject()
{
    // Esc and the window frame close only while "取消" could.
    if (!Command2->isEnabled())
        return;
    if (m_anyDone || !m_printed.isEmpty())
        msg::show(writtenSoFar(), msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle(), this);
    QDialog::reject();
}
