#include "settlement/frm结账步骤.h"

#include "settlement/tax_control_store.h"

#include "common/db.h"
#include "common/message_box.h"
#include "settlement/settlement_bill_printer.h"
#include "settlement/kept_bills.h"

#include "collection/printed_bills.h"
#include "collection/vat_export_answer.h"
#include "common/login_state.h"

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
    // What the record of bills that are out says of it is read now: it may
    // have been settled (its months collected elsewhere) meanwhile.
    bool kept = false;
    try {
        kept = b.keptBill > 0 && collection::HoldOpen(b.keptBill);
    } catch (const db::Error &) {
    }
    QString text = QStringLiteral("税控发票 %1（入库单 %2）已打印，但没有记录，结账步骤也不能再记录或冲红它。").arg(b.number, b.batch);
    if (kept || b.keptBill == 0)
        return text + QStringLiteral("请在税控开票程序中作废这张发票，并告知票据管理员该号码已作废。") +
               (kept ? QStringLiteral("这张发票已记为“已打印票据”：再为这些月份打印或记录票据时会先询问。") : QString());
    return text + QStringLiteral("它的月份已由其他工作站收款（或它的号码已被使用），这张发票已不能再记录，它的号码已在票据中作废。"
                                 "请在税控开票程序中作废这张发票。");
}
} // namespace

QString frm结账步骤::writtenSoFar() const
{
    QString out;
    if (m_written.isEmpty() && m_answered.isEmpty())
        out = QStringLiteral("本次结账步骤没有写入任何数据。");
    else if (m_written.isEmpty())
        out = QStringLiteral("本次结账步骤没有写入结账的数据。");
    else
        out = QStringLiteral("已写入并保留：%1。其余步骤没有做；重新选择该登记并“结账处理”，"
                             "可从没有完成的步骤继续。")
                  .arg(m_written.join(QStringLiteral("；")));
    // What the questions of the steps settled was written when it was
    // answered, and stays so.
    if (!m_answered.isEmpty())
        out += QStringLiteral("\r\n刚才已经处理并保持不变的：%1。").arg(m_answered.join(QStringLiteral("；")));
    if (m_printed)
        out += QStringLiteral("\r\n\r\n") + printedNotRecorded(*m_printed);
    return out;
}

void frm结账步骤::endForGood(const QString &reason)
{
    m_endedForGood = true;
    msg::show(reason + QStringLiteral("\r\n\r\n") + writtenSoFar(), msg::Icon::Information, msg::Buttons::Ok,
              windowTitle(), this);
    QDialog::reject();
}

bool frm结账步骤::askAboutAdvanceBills(BillRecord &bill)
{
    const QList<collection::AdvanceBill> bills = collection::AdvanceBillsOver(bill.collectedIds);
    if (bills.isEmpty())
        return true;
    QStringList named;
    for (const collection::AdvanceBill &b : bills)
        named << QStringLiteral("入库单 %1，票据号码 %2").arg(b.batch, b.number);
    const QString which = QStringLiteral("所选月份已预开票据（%1），但还没有收款").arg(named.join(QStringLiteral("；")));
    // A second bill for months the customer holds a bill for only when the
    // user says so; the bill issued in advance is then voided with the
    // recording of the new one.
    if (msg::askDefaultNo(which + QStringLiteral("。\n另开的票据记录时，预开票据随之作废：顾客手中的预开票据须收回。\n"
                                                 "是否仍要为这些月份另开一张票据？"),
                          msg::Icon::Question, {}, this)
        == msg::Yes) {
        for (const collection::AdvanceBill &b : bills)
            bill.advanceOver << collection::VoidOf(b, {});
        return true;
    }
    msg::show(which + QStringLiteral("，没有打印或记录票据。请先在收费窗口按该预开票据收款或把它作废。"),
              msg::Icon::Information, msg::Buttons::Ok, windowTitle(), this);
    return false;
}

frm结账步骤::Kept frm结账步骤::askAboutKeptBills(BillRecord &bill)
{
    // Each kept bill: recorded as this bill when it still fits (no print),
    // or answered voided; those left are billed over only after 是.
    std::optional<KeptBill> chosen;
    // A front desk's VAT export kept without its answer is answered for only
    // once what its invoicing program printed is known (read now, or told).
    if (!collection::ReadKeptExportAnswers(bill.collectedIds, 0, this))
        return Kept::Stop;
    // An e-invoice issued by the service over the months first: without its
    // red reversal nothing is written or printed over them.
    if (!AskKeptEInvoicesRedReversed(bill.collectedIds, this, &m_answered))
        return Kept::Stop;
    // A refund of a kept invoice whose negative invoice was left unrecorded
    // (printed, or of unknown outcome): asked first, in the state it was
    // left in (否, or 取消, by default).
    AskRefundsOverMonths(bill.collectedIds, this, &m_answered);
    // A print still being printed at another desk: nothing is asked of it,
    // nor printed or recorded over it, until that desk knows what came out.
    const QList<KeptBill> keptOver = KeptBillsOver(bill);
    QList<collection::Hold> holds;
    for (const KeptBill &k : keptOver)
        holds << k.hold;
    if (TellPrintOnItsWay(holds, this))
        return Kept::Stop;
    for (const KeptBill &k : keptOver) {
        if (collection::IsKeptEInvoice(k.hold))
            continue;   // kept meanwhile: asked about again before another bill
        const QString named = QStringLiteral("所选月份已打印过票据 %1，但收款没有记录。")
                                  .arg(collection::PrintedBillText(k.hold));
        if (!chosen && k.recordable
            && msg::askDefaultNo(named + QStringLiteral("它的月份和金额与本次结账相同：是否把它记录为本次结账的票据（不再打印）？"),
                                 msg::Icon::Question, {}, this)
                   == msg::Yes) {
            chosen = k;
            continue;
        }
        // One whose print is not known to have come out (or kept without its
        // number) may never have come out at all.
        const QString voided = k.hold.结果未知 || k.number.isEmpty()
                                   ? QStringLiteral("这张票据是否已经作废（或并没有开出）？（已在税控开票程序中作废或冲红）")
                                   : QStringLiteral("这张票据是否已经作废（已在税控开票程序中作废或冲红）？");
        if (msg::askDefaultNo(named + voided, msg::Icon::Question, {}, this) != msg::Yes)
            continue;
        if (VoidKeptBill(k, gUserName, gUserId)) {
            // Written at once: it stays so whatever the step does next.
            m_answered << QStringLiteral("票据 %1 已记为已作废").arg(collection::PrintedBillText(k.hold));
        } else if (const auto outcome = collection::PrintedBillOutcome(k.hold.ID)) {
            // Settled at another workstation meanwhile: what became of it.
            msg::show(outcome->message(), msg::Icon::Information, msg::Buttons::Ok, windowTitle(), this);
        }
    }
    QList<qint64> accepted;
    if (chosen)
        accepted << chosen->hold.ID;
    const QString question = chosen       ? QStringLiteral("是否仍要记录票据 %1？").arg(collection::PrintedBillText(chosen->hold))
                             : bill.paper ? QStringLiteral("是否仍要记录所选的票据？")
                                          : QStringLiteral("是否要再打印一张票据？");
    if (!AskAnotherBillOver(bill.collectedIds, question, &accepted, this, &m_answered))
        return Kept::Stop;
    if (chosen)
        accepted.removeAll(chosen->hold.ID);
    bill.anotherOver = accepted;
    if (!chosen)
        return Kept::Go;
    bill.batch = chosen->batch;
    bill.number = chosen->number;
    bill.billId = chosen->billId;
    bill.paper = false;
    bill.keptBill = chosen->hold.ID;
    // Dated the day it printed, as its recording then would have dated it.
    bill.billedOn = collection::PrintedOn(chosen->hold);
    RecordSettlementBill(bill);
    return Kept::Recorded;
}

void frm结账步骤::billRecorded(const BillRecord &bill)
{
    m_printed.reset();
    m_written << QStringLiteral("票据 %1（入库单 %2）及其补收的应收").arg(bill.number, bill.batch);
    m_plan.clear.billBatch = bill.batch;
    m_plan.clear.billNumber = bill.number;
}

bool frm结账步骤::runBillStep()
{
    if (!m_printed) {
        // Each try starts from the bill as confirmed: answers of an earlier
        // try do not carry over.
        BillRecord bill = m_plan.bill;
        if (bill.user.isEmpty())
            bill.user = gUserName;
        CheckBillBeforeAsking(bill);
        if (!askAboutAdvanceBills(bill))
            return false;
        switch (askAboutKeptBills(bill)) {
        case Kept::Stop:
            return false;
        case Kept::Recorded:
            billRecorded(bill);
            return true;
        case Kept::Go:
            break;
        }
        if (bill.paper) {
            RecordSettlementBill(bill);
            billRecorded(bill);
            return true;
        }
        // Nothing is printed for months that could not be recorded.
        CheckBillBeforePrinting(bill);
        const SettlementPrint printed = PrintSettlementBill(bill);
        const QStringList parts = printed.ref.split(u',');
        // A bill without its number is no bill: the step stays.
        if (parts.size() < 3 || parts.at(0).trimmed().isEmpty() || parts.at(1).trimmed().isEmpty())
            return false;
        bill.batch = parts.at(0).trimmed();
        bill.number = parts.at(1).trimmed();
        bill.billId = parts.at(2).trimmed().toLongLong();
        for (qint64 id : printed.anotherOver)
            if (!bill.anotherOver.contains(id))
                bill.anotherOver << id;
        bill.keptBill = printed.keptBill;
        if (bill.keptBill == 0) {
            // Kept before it is recorded: a refusal or an end of the program
            // now leaves it asked about by the next print of these months.
            try {
                PrintContext printed{bill.shown.registrationId, bill.collectedIds, bill.total, bill.user};
                printed.billedOn = bill.collectedOn;
                bill.keptBill = KeepPrint(printed, bill.batch, bill.number, kPrintedNotRecorded);
            } catch (const db::Error &) {
                // The recording below is tried all the same; a failure names the invoice.
            }
        }
        m_printed = bill;
    }
    // The invoice printed last is recorded (again); it is never printed
    // a second time from here.
    const BillRecord bill = *m_printed;
    try {
        RecordSettlementBill(bill);
    } catch (const StepRefused &e) {
        // The invoice is on paper. Once its months are collected elsewhere
        // (or its number used) it can never be recorded as itself: it is
        // settled, its number voided; otherwise it stays kept, to be
        // recorded or answered when these months are billed again.
        try {
            SettleUnrecordablePrint(bill.keptBill, bill.user);
        } catch (const db::Error &) {
        }
        endForGood(e.message());
        return false;
    } catch (const db::Error &e) {
        // The commit's answer never came: recorded after all, the step goes
        // on as recorded (a second try would find its own months collected
        // and settle the printed invoice as never recordable).
        if (db::commitOutcomeUnknown(e) && SettlementBillStands(bill)) {
            billRecorded(bill);
            return true;
        }
        m_failed = true;
        msg::show(db::numberedText(e) + QStringLiteral("\r\n\r\n")
                      + QStringLiteral("税控发票 %1（入库单 %2）已打印，尚未记录。再按“确定”只记录这张发票，不再打印；"
                                       "按“取消”则不记录，须作废或红冲该发票。")
                            .arg(bill.number, bill.batch),
                  msg::Icon::Information, msg::Buttons::Ok, msg::fileTitle(), this);
        return false;
    }
    billRecorded(bill);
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
        msg::show(db::numberedText(e), msg::Icon::Information, msg::Buttons::Ok,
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
    if (m_anyDone || m_printed || !m_answered.isEmpty())
        msg::show(writtenSoFar(), msg::Icon::Information, msg::Buttons::Ok, windowTitle(), this);
    QDialog::reject();
}
