#include "collection/frm停车费收费.h"

// The collection steps that talk to outside parties or create receivables:
// prepaid periods ("预缴期选择"), scan-to-pay (the scan box), the e-invoice
// way of the confirmation, and the white-list upload to the barrier relay.
// The logic lives in prepaid.h, scan_pay_client.h, einvoice_client.h and
// barrier_relay_client.h; the handlers move values between them and the
// controls.

#include "collection/barrier_relay_client.h"
#include "collection/barrier_settings.h"
#include "collection/collection_holds.h"
#include "collection/einvoice_client.h"
#include "collection/found_einvoice_dialog.h"
#include "collection/invoice_lines.h"
#include "collection/paid_scan_dialog.h"
#include "collection/payer_store.h"
#include "collection/prepaid.h"
#include "collection/printed_bills.h"
#include "collection/scan_pay_client.h"
#include "collection/vat_export_answer.h"
#include "common/db.h"
#include "common/db_errors.h"
#include "common/grid.h"
#include "common/http_post.h"
#include "common/ledger_guards.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <algorithm>
#include <utility>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <cmath>
#include <optional>

using namespace collection;

namespace {
const int kPeriods[] = {3, 6, 12};

QString codeBeforeBlank(const QString &text)
{
    const int blank = text.indexOf(u' ');
    return (blank < 0 ? text : text.left(blank)).trimmed();
}

// How a scan payment that lost months to another desk splits, told after
// its numbers ("，其中多收 300.00 元另行退还"); empty when it kept nothing
// owed back.
QString overchargePart(const Money &overcharge)
{
    return overcharge.isZero() ? QString() : QStringLiteral("，其中多收 %1 元另行退还").arg(overcharge.toString(2));
}
} // namespace

// The office code of the payer on screen (the office chosen when the payer
// was), whatever office the list shows now.
QString frm停车费收费::payerOffice() const
{
    if (!m_state.payerOfficeCode.isEmpty())
        return m_state.payerOfficeCode;
    return m_state.officeCode.isEmpty() ? codeBeforeBlank(Combo9->currentText()) : m_state.officeCode;
}

// ---- prepaid periods --------------------------------------------------------

void frm停车费收费::Option1_Click(int index)
{
    if (index < 3) {
        预付选择(kPeriods[index]);
        return;
    }
    Text4->setFocus();
    Text4_Change();
}

void frm停车费收费::Text4_Change()
{
    if (!Option1[3]->isChecked())
        return;
    if (const auto n = CustomMonthCount(Text4->text())) {
        预付选择(*n);
        return;
    }
    // No period holds: the months ahead are unticked, nothing is to be
    // generated, and the label says why.
    if (!m_state.payerEntry())
        return;
    预付选择(0);
    Label1_5->setText(QStringLiteral("自定义预缴月数必须是1到%1之间的整数").arg(kMaxPrepaidMonths));
}

void frm停车费收费::预付选择(int months)
{
    const RegistrationEntry *payer = m_state.payerEntry();
    // A cancelled registration is shown for closing its open matters only.
    if (!payer || payer->cancelled())
        return;
    if (scanPaymentPending()) {
        msg::show(scanPaymentText() + QStringLiteral("，所付月份不能更改，请按[收款确定及发票处理]完成收费"),
                  msg::Icon::Information);
        return;
    }
    m_state.prepaidMonths = months;
    const QDate today = clock_::today();
    const QString current = MonthOf(today);
    const QString target = TargetMonthKey(today, months);
    for (int row = 1; row <= m_state.receivables.size(); ++row) {
        const ReceivableRow &r = m_state.receivables.at(row - 1);
        if (r.tick != Tick::Collected && r.年月 > current)
            setTick(row, Tick::Empty);
    }
    for (int row = 1; row <= m_state.receivables.size(); ++row) {
        const ReceivableRow &r = m_state.receivables.at(row - 1);
        if (r.tick != Tick::Collected && r.年月 > current && r.年月 <= target)
            setTick(row, Tick::Selected);
    }
    // The label and the button announce exactly what "预收停车费账单生成"
    // will create: no month after the registration's settlement or
    // cancellation, which the label names instead.
    const PrepaidPlan plan = PlanPrepaidReceivables(payer->登记ID, current, target);
    const int missing = int(plan.pairs.size());
    Label1_5->setText(PrepaidLabelText(plan));
    m_state.prepaidMissing = missing;
    Command4->setEnabled(missing > 0);
    Command2->setEnabled(missing == 0);
    linesFollowTicks();
}

void frm停车费收费::Command4_Click()
{
    const RegistrationEntry *payer = m_state.payerEntry();
    if (!payer || MSFlexGrid2->rows() < 2) {
        msg::show(QStringLiteral("请先选择缴费的车主"));
        return;
    }
    int months = 0;
    for (int i = 0; i < 3; ++i)
        if (Option1[i]->isChecked())
            months = kPeriods[i];
    if (Option1[3]->isChecked()) {
        const auto n = CustomMonthCount(Text4->text());
        if (!n) {
            msg::show(QStringLiteral("自定义预缴月数必须是1到%1之间的整数").arg(kMaxPrepaidMonths));
            Text4->setFocus();
            return;
        }
        months = *n;
    }
    if (months == 0) {
        msg::show(QStringLiteral("请选择预缴期"));
        return;
    }
    const QDate today = clock_::today();
    const QString current = MonthOf(today);
    const qint64 registration = payer->登记ID;
    const PrepaidPlan plan = PlanPrepaidReceivables(registration, current, TargetMonthKey(today, months));
    if (plan.cut && plan.pairs.isEmpty()) {
        // The settlement changed the ledger too: list it as it is now.
        应收列表(registration, MSFlexGrid2->textMatrix(1, 6), MSFlexGrid2->textMatrix(1, 7),
                 MSFlexGrid2->textMatrix(1, 8));
        预付选择(months);
        msg::show(PrepaidEndMessage(plan.end), msg::Icon::Information);
        return;
    }
    QString refused;
    const int created = InsertPrepaidReceivables(registration, plan.pairs, gUserId, clock_::now(), &refused);
    应收列表(registration, MSFlexGrid2->textMatrix(1, 6), MSFlexGrid2->textMatrix(1, 7),
             MSFlexGrid2->textMatrix(1, 8));
    预付选择(months);
    // The registration's settlement invoice kept at another desk: nothing
    // created, and the cashier told to wait for the settlement there.
    if (!refused.isEmpty()) {
        msg::show(refused, msg::Icon::Warning);
        return;
    }
    // A settlement or cancellation, here before or at another workstation
    // meanwhile, ends the months: those after it are not created, and the
    // cashier is told why.
    const receivable_span::End end = LoadRegistrationEnd(registration);
    int cut = 0;
    for (const PrepaidPair &p : plan.pairs)
        cut += end.excludes(p.month) ? 1 : 0;
    if (cut > 0) {
        msg::show(PrepaidEndMessage(end), msg::Icon::Information);
        return;
    }
    // Months another workstation created at the same moment are there once;
    // that desk may be collecting them now.
    if (created < plan.pairs.size())
        msg::show(QStringLiteral("有%1份账单已由其他工作站同时生成，未重复生成；请核对列表后再收款")
                      .arg(plan.pairs.size() - created));
}

// ---- scan-to-pay -----------------------------------------------------------

void frm停车费收费::Text3_Enter()
{
    RequestScanPayment();
}

void frm停车费收费::RequestScanPayment()
{
    if (m_state.onlineRequestInFlight)
        return;
    // A payment code serves one attempt: whatever refused or answered it,
    // it does not stay in the box for a stray Enter to charge again.
    const auto clearCode = qScopeGuard([this] { Text3[0]->clear(); });
    if (!MayScanAgain())
        return;
    const RegistrationEntry *payer = m_state.payerEntry();
    const Wallet wallet = WalletOf(Combo3->currentText());
    if (!payer || wallet == Wallet::None) {
        msg::show(QStringLiteral("请选择微信或支付宝收款方式"));
        return;
    }
    // Only for a collection a kind defines: no bill in advance, every
    // month on a line. Nothing is sent otherwise.
    if (const QString refusal = ScanRefusal(switches()); !refusal.isEmpty()) {
        msg::show(refusal, msg::Icon::Information);
        return;
    }
    const QString code = Text3[0]->text().trimmed();
    if (code.isEmpty()) {
        Text3[0]->setFocus();
        return;
    }
    // The customer is charged what the months to be stamped add up to,
    // never what a box reads.
    const std::optional<Money> amount = Money::parse(Text3[1]->text().trimmed());
    const Money due = m_state.selectedTotal();
    if (!amount || *amount != due || due.isZero() || due.isNegative()) {
        msg::show(QStringLiteral("收款金额必须等于应收合计 %1 元").arg(due.toString(2)));
        Text3[1]->setText(due.toString(2));
        return;
    }
    const QList<qint64> ticked = m_state.selectedIds();
    // Months paid by a scan whose collection was never confirmed (in this
    // window or another) are not charged a second time.
    if (const auto earlier = PendingScanOrder(ticked)) {
        msg::show(QStringLiteral("所选月份已扫码收款（交易单号 %1，商户订单号 %2），但还没有收费确认，不能再次扫码收款")
                      .arg(earlier->交易单号, earlier->商户订单号),
                  msg::Icon::Warning);
        return;
    }
    // ... and the customer is charged only for the months as they stand now:
    // one collected, discounted or stamped elsewhere since it was listed
    // (the box may have been open a while) is not paid for again, and the
    // list is read again. A bill the months carry is asked about below; the
    // scan itself issues none.
    WriteBackInput check;
    check.receivables = m_state.receivables;
    check.withoutLines = true;
    check.无需打印票据 = true;   // no bill columns
    check.collectionDate = DTPicker1->date();
    check.paymentMethod = Combo3->currentText();
    check.userName = gUserName;
    check.today = clock_::today();
    check.登记ID = payer->登记ID;
    check.trialIgnoresBillsOut = true;
    // Nor for a collection date its confirmation could not record: a
    // period closed (at another workstation, while the box was open).
    check.openPeriodOf = payerDepartment();
    const WriteBackResult trial = collection::处理WYZJ数据(check);
    if (trial.statements.size() != ticked.size() || !writeBackStillApplies(trial.statements)) {
        Picture2->hide();
        return;
    }
    // Nor for months a bill was issued in advance or printed for since the
    // box opened (at another desk, or ticked since) without a question.
    if (!askAboutBillsBeforeScan(ticked))
        return;
    const QString office = payerOffice();
    const QString method = Combo3->currentText();
    // When it went is told from its wait, by the server's clock as each
    // desk reads the time: the detail carries no desk's clock of its own.
    const QString detail = QStringLiteral("金额 %1 元，条码 %2，%3").arg(amount->toString(2), code, method);
    // Stored before it is sent, as a request of unknown outcome: should the
    // program end while the request is out, or the answer be lost, the
    // attempt is there to be settled, and meanwhile every way of collecting
    // these months, at any workstation, asks first. A known answer takes it
    // back.
    Hold sentFor;
    sentFor.收款种类 = KindName(CollectionKind::ScanConfirmation);
    sentFor.收款方式 = method;
    sentFor.钱包 = WalletWord(wallet);
    // The collection date the trial checked: found paid later, the payment
    // is confirmed on it, not on the day it is found.
    sentFor.收款日期 = check.collectionDate;
    qint64 attempt = 0;
    QString changed;
    // One wait, read once: the one other desks are told and the one the
    // post applies.
    const double wait = HttpWaitSeconds();
    try {
        attempt = storeAttempt(hold::scanPay(), ticked, *amount, detail, QString(), sentFor, wait, &changed);
    } catch (const PeriodClosed &) {
        Picture2->hide();
        msg::show(PeriodClosed::message(), msg::Icon::Information);
        return;
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("扫码支付没有发出：") + e.text(), msg::Icon::Warning);
        return;
    }
    if (attempt == 0) {
        Picture2->hide();
        msg::show(QStringLiteral("扫码支付没有发出：%1，请重新选择").arg(changed), msg::Icon::Information);
        afterRecording();
        return;
    }
    const auto known = [&] {
        try {
            WithdrawHold(attempt);
        } catch (const db::Error &) {
            // Left stored: the next collection of these months asks first.
            keepUnknown(hold::scanPay(), attempt, detail);
        }
    };

    m_state.onlineRequestInFlight = true;
    Command16->setEnabled(false);
    Text3[0]->setEnabled(false);
    sayWaiting(QStringLiteral("扫码支付服务"), wait);
    const PostResult post =
        PostForm(m_state.scanPayUrl, ScanPayFields(wallet, amount->toString(2), code, office), 1, this, wait);
    StatusBar1->clearMessage();
    m_state.onlineRequestInFlight = false;
    Text3[0]->setEnabled(true);

    const QString service = QStringLiteral("扫码支付服务");
    const QString failed = QStringLiteral("支付失败，可能是服务器没有工作，请改用现金支付方式");
    // Whatever else happens, the scan button comes back only while no
    // payment for these months is taken or open.
    const auto offerScanAgain = [this] { Command16->setEnabled(true); };
    // The money may have moved: say so, keep what is known, and hold every
    // other way of paying back until the cashier has settled it.
    // It is stored at once, so that it outlives this payer, this window
    // and this workstation: every way of collecting these months asks first.
    const auto unknown = [&](const QString &why) {
        Picture2->hide();
        Command12->setEnabled(false);
        offerScanAgain();
        const QString meanwhile = keepUnknown(hold::scanPay(), attempt, detail);
        msg::show(QStringLiteral("扫码支付结果未知：%1。\n顾客可能已经付款（%2）。\n"
                                 "请先在支付平台或顾客手机上核实这笔支付，核实之前不要用其他方式收款。")
                          .arg(why, detail) +
                      meanwhile,
                  msg::Icon::Warning);
    };

    switch (post.outcome) {
    case PostOutcome::NotSent:
        known();
        offerScanAgain();
        msg::show(QStringLiteral("无法连接%1（%2）。").arg(service, post.reason) + failed);
        return;
    case PostOutcome::Refused:
        known();
        offerScanAgain();
        msg::show(service + post.reason + QStringLiteral("。") + failed);
        return;
    case PostOutcome::Unknown:
        unknown(service + post.reason);
        return;
    case PostOutcome::Answered:
        break;
    }
    const QString reply = post.body.toString();
    const std::optional<ScanPayReply> parsed = ParseScanPayReply(reply);
    if (reply.trimmed().isEmpty() || !parsed) {
        unknown(service + QStringLiteral("的答复无法识别"));
        return;
    }
    Text3[2]->setText(parsed->cleaned);
    switch (parsed->code) {
    case ScanPayCode::Success: {
        // Paid, but without the amount taken or the payment's number nothing
        // true can be recorded of it: the money has moved by an unknown
        // amount, to be looked up on the payment platform.
        if (!parsed->result.ssje || parsed->result.jyddh.trimmed().isEmpty()) {
            unknown(service + QStringLiteral("答复支付成功，但读不出") +
                    (parsed->result.jyddh.trimmed().isEmpty() ? QStringLiteral("交易单号") : QStringLiteral("实收金额")));
            return;
        }
        // From here on the money is taken: the months and the amount are
        // fixed until the collection is confirmed, whatever is recorded.
        const Money paid = *parsed->result.ssje;
        m_state.scanPaidReceivables = ticked;
        m_state.scanPaid交易单号 = parsed->result.jyddh;
        m_state.scanPaid商户订单号 = parsed->result.shddh;
        m_state.scanPaidAmount = paid;
        // Nothing is kept owed back of a payment that stamps every month
        // it was taken for (below, one that lost some is loaded again).
        m_state.scanPaidOvercharge = Money();
        m_state.scanPaidMethod = method;
        m_state.scanPaidDate = check.collectionDate;
        Picture2->hide();
        Command16->setEnabled(false);
        ScanPayRecord rec{parsed->result, office, wallet, payer->登记ID, {}, attempt, gUserName, clock_::now()};
        for (const ReceivableRow &r : m_state.receivables)
            if (ticked.contains(r.ZJ_ID))
                rec.receivables << r;
        // The answer first, on the request itself, in a statement that
        // takes no month's lock: should the recording below fail, the
        // request holds the months with the payment the service answered.
        bool answerKept = false;
        try {
            answerKept = KeepRequestAnswer(attempt, request_reply::paid(), parsed->result.jyddh, parsed->result.shddh, paid,
                                           clock_::now());
        } catch (const db::Error &) {
            answerKept = false;
        }
        int stamped = 0;
        std::optional<db::Error> failed;
        try {
            stamped = RecordScanPayment(rec);
        } catch (const db::Error &e) {
            failed = e;
        }
        // What kept the payment from being recorded, never "try again":
        // the customer has paid.
        QString why = failed ? dberrors::waitWithoutRetryAdvice(failed->text()) : QString();
        if (failed && db::commitOutcomeUnknown(*failed)) {
            // The commit's answer never came: what the database holds now
            // tells whether the payment was recorded, never "没有保存" unread.
            const std::optional<bool> stands = ScanPaymentStands(rec, &stamped);
            if (stands && *stands) {
                failed.reset();
            } else if (stands) {
                why = QStringLiteral("与数据库的连接在保存时中断了，经核对没有保存");
            } else {
                // Not known either way: the attempt is left as it stands (the
                // payment it became, or still holding the months), never
                // reopened as unknown over a payment that may be recorded.
                Command12->setEnabled(true);
                msg::show(QStringLiteral("支付成功（交易单号 %1，商户订单号 %2，金额 %3 元），但与数据库的连接在保存支付记录时中断了，"
                                         "不能确定支付记录是否已经保存。\n请记下交易单号和商户订单号，重新选择该登记核对："
                                         "所付月份带有这笔收款的，支付记录已经保存；没有的，请交财务处理。这些月份不要再次收款。")
                              .arg(parsed->result.jyddh, parsed->result.shddh, paid.toString(2)),
                          msg::Icon::Warning);
                return;
            }
        }
        if (failed) {
            // Found paid and recorded at another desk while this one waited
            // (the same transaction number, payer and amount): the payment
            // stands once, as recorded there, and nothing is left to do here.
            // (A read that fails too leaves the failure told as it is.)
            std::optional<db::Row> recorded;
            try {
                recorded = db::first(QStringLiteral("SELECT 实收金额 FROM 微信交易记录 WHERE 交易单号 = ? AND DJ_ID = ?"),
                                     {parsed->result.jyddh, payer->登记ID});
            } catch (const db::Error &) {
                recorded.reset();
            }
            if (recorded && recorded->money(QStringLiteral("实收金额")) == paid) {
                m_state.scanPaidReceivables.clear();
                Picture4->hide();
                msg::show(QStringLiteral("支付成功（交易单号 %1，商户订单号 %2，金额 %3 元）。等待结果期间，这笔扫码收款已在其他工作站"
                                         "登记（同一交易单号、同一金额），支付记录只保存一次，这里不需要再处理。")
                              .arg(parsed->result.jyddh, parsed->result.shddh, paid.toString(2)),
                          msg::Icon::Information);
                afterRecording();
                return;
            }
            // The stored attempt stays: it holds the months the customer
            // has paid until the cashier settles it.
            const QString meanwhile = keepUnknown(hold::scanPay(), attempt, detail);
            Command12->setEnabled(true);
            msg::show(QStringLiteral("支付成功（交易单号 %1，商户订单号 %2，金额 %3 元），但支付记录没有保存：%4\n")
                              .arg(parsed->result.jyddh, parsed->result.shddh, paid.toString(2), why) +
                          (answerKept ? QStringLiteral("交易单号、商户订单号和金额已保存在这次扫码支付的记录上，它仍待处理："
                                                       "再次选择该登记收款时登记这笔付款。这些月份不要再次收款。")
                                      : QStringLiteral("请记下交易单号和商户订单号，以便与支付平台核对；这些月份不要再次收款。")) +
                          meanwhile,
                      msg::Icon::Warning);
            return;
        }
        // The payment and its months are recorded, and the attempt settled
        // with them, naming the payment: nothing is unknown.
        if (stamped != ticked.size()) {
            // The other months were taken elsewhere: only those this one
            // stamped stay fixed to it, to be confirmed for what it charged
            // less the overcharge it keeps owed back, both as recorded.
            const auto own = LoadUnconfirmedScanPayment(payer->登记ID, ScanOrder{parsed->result.jyddh, parsed->result.shddh});
            m_state.scanPaidReceivables = own ? own->receivables : QList<qint64>{};
            m_state.scanPaidOvercharge = own ? own->overcharge : paid;
            const QString rest =
                m_state.scanPaidReceivables.isEmpty()
                    ? QString()
                    : QStringLiteral("\n其余 %1 元付的是另外%2份账单，请按[收费确认]按钮，完成票据处理。")
                          .arg((paid - m_state.scanPaidOvercharge).toString(2))
                          .arg(m_state.scanPaidReceivables.size());
            msg::show(QStringLiteral("支付成功（交易单号 %1，商户订单号 %2，金额 %3 元），但所选月份中有%4份账单已被其他工作站收款、扫码收款或更改。\n"
                                     "支付已记录；请核对后为顾客退回多收的款项。\n"
                                     "多收的 %5 元已记为该登记的待退还款项：退还后，再次选择该登记时记录已退还。")
                              .arg(parsed->result.jyddh, parsed->result.shddh, paid.toString(2))
                              .arg(ticked.size() - stamped)
                              .arg(m_state.scanPaidOvercharge.toString(2)) +
                          rest + keepPayerListed(),
                      msg::Icon::Warning);
            return;
        }
        if (paid != due) {
            // The money was taken and is recorded; the collection itself
            // waits until the amounts are sorted out.
            msg::show(QStringLiteral("支付服务报告的实收金额 %1 元与应收合计 %2 元不符，请核对后再收费确认")
                          .arg(paid.toString(2), due.toString(2)),
                      msg::Icon::Warning);
            return;
        }
        // The kind is now the scan's confirmation: its method, no bill in
        // advance.
        followKind();
        msg::show(QStringLiteral("支付成功，请按[收费确认]按钮，完成票据处理"));
        return;
    }
    case ScanPayCode::Failure:
        known();
        offerScanAgain();
        msg::show(QStringLiteral("支付失败，请改用现金支付方式"));
        return;
    case ScanPayCode::CodeRefused:
        known();
        offerScanAgain();
        msg::show(QStringLiteral("支付失败，请正确扫码，或改用现金支付方式"));
        Text3[0]->clear();
        Text3[0]->setFocus();
        return;
    case ScanPayCode::Other:
        unknown(service + QStringLiteral("答复代码 %1，含义不明").arg(parsed->codeText));
        return;
    }
}

bool frm停车费收费::MayScanAgain()
{
    if (scanPaymentPending()) {
        msg::show(scanPaymentText() + QStringLiteral("，所付月份不能再次扫码收款，请按[收款确定及发票处理]完成收费"),
                  msg::Icon::Warning);
        return false;
    }
    return SettleUnknownOutcome();
}

bool frm停车费收费::scanPaymentPending()
{
    if (m_state.scanPaidReceivables.isEmpty())
        return false;
    // Confirmed meanwhile when every stamped receivable is collected now.
    QVariantList binds;
    const QString marks = db::keyMarks(m_state.scanPaidReceivables, binds);
    const qint64 open = db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_SKRQ IS NULL AND ZJ_ID IN (") +
                                       marks + u')',
                                   binds)
                            .toLongLong();
    if (open == 0) {
        m_state.scanPaidReceivables.clear();
        return false;
    }
    return true;
}

QString frm停车费收费::scanPaymentText() const
{
    return QStringLiteral("已扫码收款 %1 元（交易单号 %2，商户订单号 %3%4）")
        .arg(m_state.scanPaidAmount.toString(2), m_state.scanPaid交易单号, m_state.scanPaid商户订单号,
             overchargePart(m_state.scanPaidOvercharge));
}

QString frm停车费收费::periodClosedText()
{
    // A scan payment is confirmed on the date it was sent with, whatever
    // day it is now: the cashier is told which, and what to do.
    if (!scanPaymentPending() || !m_state.scanPaidDate.isValid())
        return PeriodClosed::message();
    return PeriodClosed::message() +
           QStringLiteral("\n这笔扫码收款的收款日期是 %1（扫码时的收款日期），该期间已封帐，"
                          "它所付的月份只能按这个日期收费确认。请财务人员解除这个期间的封帐后再收费确认；"
                          "已在程序之外把这笔收款退还顾客的，可以解除它的扫码收款标记")
               .arg(m_state.scanPaidDate.toString(QStringLiteral("yyyy-MM-dd")));
}

QDate frm停车费收费::collectionDate() const
{
    if (!m_state.scanPaidReceivables.isEmpty() && m_state.scanPaidDate.isValid())
        return m_state.scanPaidDate;
    return DTPicker1->date();
}

QString frm停车费收费::confirmedScanOrder()
{
    return scanPaymentPending() ? m_state.scanPaid交易单号 : QString();
}

bool frm停车费收费::confirmMatchesScanPayment()
{
    if (!scanPaymentPending())
        return true;
    // Released at another workstation since it was taken (refunded to the
    // customer outside the program): nothing is confirmed for it, and the
    // months are listed as they are now.
    if (const auto released = ScanPaymentReleased(m_state.scanPaidReceivables, m_state.scanPaid交易单号)) {
        scanPaymentGone(released->message());
        return false;
    }
    QList<qint64> ticked = m_state.selectedIds();
    QList<qint64> paid = m_state.scanPaidReceivables;
    std::sort(ticked.begin(), ticked.end());
    std::sort(paid.begin(), paid.end());
    QString why;
    if (ticked != paid)
        why = QStringLiteral("所选月份与扫码支付的月份不同");
    else if (m_state.selectedTotal() != m_state.scanPaidAmount - m_state.scanPaidOvercharge) {
        // What it kept owed back is paid back on its own; the rest pays its
        // months. No choice at this desk makes the amounts agree: the
        // payment is paid back whole and released, and the months collected
        // anew.
        const QString forMonths = m_state.scanPaidOvercharge.isZero()
                                      ? QStringLiteral("实收金额 %1 元").arg(m_state.scanPaidAmount.toString(2))
                                      : QStringLiteral("实收金额扣除多收后的 %1 元")
                                            .arg((m_state.scanPaidAmount - m_state.scanPaidOvercharge).toString(2));
        msg::show(scanPaymentText() + QStringLiteral("：所付月份的应收合计 %1 元与%2不符，不能按这笔收款收费确认。\n"
                                                     "请在支付平台把这笔收款全部退还顾客，然后对下一个问题回答“是”并填写原因："
                                                     "这些月份的扫码收款标记随即解除，可以重新收款。")
                                          .arg(m_state.selectedTotal().toString(2), forMonths),
                  msg::Icon::Warning);
        if (const RegistrationEntry *payer = m_state.payerEntry())
            if (const auto p = LoadUnconfirmedScanPayment(payer->登记ID, ScanOrder{m_state.scanPaid交易单号, m_state.scanPaid商户订单号}))
                OfferScanStampRelease(*p);
        return false;
    } else if (Combo3->currentText() != m_state.scanPaidMethod)
        why = QStringLiteral("收款方式必须是“%1”").arg(m_state.scanPaidMethod);
    if (why.isEmpty())
        return true;
    msg::show(scanPaymentText() + QStringLiteral("：") + why + QStringLiteral("，不能收费确认。请核对后再试"),
              msg::Icon::Warning);
    return false;
}

void frm停车费收费::scanPaymentGone(const QString &why)
{
    msg::show(why + QStringLiteral("。\n收款没有记录，请核对后重新选择"), msg::Icon::Warning);
    m_state.scanPaidReceivables.clear();
    Picture4->hide();
    afterRecording();
}

bool frm停车费收费::ResumeScanPayment(const QString &交易单号, const QString &商户订单号)
{
    const RegistrationEntry *payer = m_state.payerEntry();
    if (!payer)
        return false;
    const QString named = QStringLiteral("所选月份已扫码收款（交易单号 %1，商户订单号 %2），但还没有收费确认").arg(交易单号, 商户订单号);
    const auto p = LoadUnconfirmedScanPayment(payer->登记ID, ScanOrder{交易单号, 商户订单号});
    if (!p) {
        msg::show(named + QStringLiteral("；找不到这笔收款的交易记录，不能再次扫码收款，请核对"), msg::Icon::Warning);
        return false;
    }
    const QString paid = named + QStringLiteral("（金额 %1 元%2）").arg(p->amount.toString(2), overchargePart(p->overcharge));
    if (msg::askDefaultNo(paid + QStringLiteral("。\n是否现在按这笔收款收费确认？它所付的月份将被勾选。"), msg::Icon::Question) !=
        msg::Yes) {
        OfferScanStampRelease(*p);
        return false;
    }
    return takeUpScanPayment(*p);
}

bool frm停车费收费::takeUpScanPayment(const UnconfirmedScanPayment &payment)
{
    const UnconfirmedScanPayment *p = &payment;
    const QString named = QStringLiteral("所选月份已扫码收款（交易单号 %1，商户订单号 %2），但还没有收费确认")
                              .arg(p->order.交易单号, p->order.商户订单号);
    // This payment takes the place of any the window still held (one
    // released or confirmed at another desk, or of other months): choosing
    // its channel below must not be turned back to that one's method.
    m_state.scanPaidReceivables.clear();
    // The confirmation records the channel that was paid.
    if (!p->channel.isEmpty() && WalletWord(WalletOf(Combo3->currentText())) != p->channel) {
        int same = -1;
        for (int i = 0; i < Combo3->count() && same < 0; ++i)
            if (WalletWord(WalletOf(Combo3->itemText(i))) == p->channel)
                same = i;
        if (same < 0) {
            msg::show(named + QStringLiteral("；这笔收款是%1支付，请选择%1收款方式后再处理").arg(p->channel), msg::Icon::Warning);
            return false;
        }
        Combo3->setCurrentIndex(same);
        Combo3_Click();
    }
    const QString method = Combo3->currentText();
    for (int row = 1; row <= m_state.receivables.size(); ++row) {
        const ReceivableRow &r = m_state.receivables.at(row - 1);
        if (r.tick == Tick::Empty || r.tick == Tick::Selected)
            setTick(row, p->receivables.contains(r.ZJ_ID) ? Tick::Selected : Tick::Empty);
    }
    linesFollowTicks();
    m_state.scanPaidReceivables = p->receivables;
    m_state.scanPaid交易单号 = p->order.交易单号;
    m_state.scanPaid商户订单号 = p->order.商户订单号;
    m_state.scanPaidAmount = p->amount;
    m_state.scanPaidOvercharge = p->overcharge;
    m_state.scanPaidMethod = method;
    m_state.scanPaidDate = p->collectionDate;
    Picture2->hide();
    followKind();
    return true;
}

void frm停车费收费::OfferScanStampRelease(const UnconfirmedScanPayment &p)
{
    const RegistrationEntry *payer = m_state.payerEntry();
    if (!payer)
        return;
    QString named = QStringLiteral("交易单号 %1，商户订单号 %2，金额 %3 元")
                        .arg(p.order.交易单号, p.order.商户订单号, p.amount.toString(2));
    // Its overcharge paid back already is not paid back again.
    Money repaid;
    try {
        repaid = OverchargePaidBack(payer->登记ID, p.order.交易单号);
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("扫码收款标记没有解除：") + e.text(), msg::Icon::Warning);
        return;
    }
    if (repaid != Money())
        named += QStringLiteral("，其中多收的 %1 元已记录退还，还应退还 %2 元").arg(repaid.toString(2), (p.amount - repaid).toString(2));
    if (msg::askDefaultNo(QStringLiteral("这笔扫码收款（%1）是否已在程序之外退还给顾客？\n"
                                         "是：解除这些月份的扫码收款标记（记录解除人、时间和原因），之后可以另行收款\n"
                                         "否：保持不变")
                              .arg(named),
                          msg::Icon::Question) != msg::Yes)
        return;
    const std::optional<QString> reason = msg::input(QStringLiteral("请输入解除原因（如退款的日期和凭证）："),
                                                     QStringLiteral("解除扫码收款"));
    if (!reason || reason->trimmed().isEmpty()) {
        msg::show(QStringLiteral("没有输入解除原因，扫码收款标记没有解除"), msg::Icon::Information);
        return;
    }
    ScanRelease release;
    try {
        release = ReleaseScanStamp(payer->登记ID, p.order.交易单号, p.order.商户订单号, reason->trimmed(), gUserName,
                                   clock_::now());
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("扫码收款标记没有解除：") + e.text(), msg::Icon::Warning);
        return;
    }
    switch (release.outcome) {
    case ScanRelease::Outcome::Released:
        msg::show(QStringLiteral("已解除 %1 个月份的扫码收款标记（%2）").arg(release.months).arg(named), msg::Icon::Information);
        m_state.scanPaidReceivables.clear();
        break;
    case ScanRelease::Outcome::Confirmed:
        // Another workstation confirmed the payment first: it stands.
        msg::show(QStringLiteral("这笔扫码收款（%1）已由 %2 于 %3 收费确认，扫码收款标记没有解除。\n"
                                 "如已在程序之外退还给顾客，请交财务处理")
                      .arg(named, release.collectedBy, release.collectedOn.toString(QStringLiteral("yyyy-MM-dd"))),
                  msg::Icon::Warning);
        break;
    case ScanRelease::Outcome::Held:
        msg::show(QStringLiteral("这笔扫码收款的月份有一笔%1，扫码收款标记没有解除").arg(release.heldBy),
                  msg::Icon::Warning);
        break;
    case ScanRelease::Outcome::NotOpen:
        msg::show(QStringLiteral("这笔扫码收款的月份已收费确认或已解除，没有解除任何月份"), msg::Icon::Information);
        break;
    }
    const RegistrationEntry shown = *payer;
    应收列表(shown.登记ID, m_state.payerOfficeText, m_state.payerGarageText, shown.车位编号);
}

void frm停车费收费::OfferPayerMatters(qint64 登记ID, bool overDueMonthsToo)
{
    PayerMatters open;
    try {
        open = OpenMattersOfPayer(登记ID, overDueMonthsToo);
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("该登记待处理的事项没有读出：") + e.text(), msg::Icon::Warning);
        return;
    }
    OfferScanOverchargeRefunds(open.overcharges);
    OfferEInvoicesToRedReverse(open.toRedReverse);
    OfferRequestsApart(open.requestsApart);
    OfferKeptBillsApart(open.keptApart);
}

void frm停车费收费::OfferKeptBillsApart(const QList<Hold> &open)
{
    for (const Hold &h : std::as_const(open)) {
        // Being printed or exported at another desk: that desk answers it.
        if (h.onItsWay) {
            msg::show(h.导出单据号.isEmpty() ? PrintOnItsWayMessage(h, QStringLiteral("该登记的"))
                                             : QStringLiteral("该登记的增值税发票导出（单据号 %1）%2，在那里处理完之前，这里不能处理它，请稍后再试。")
                                                   .arg(h.导出单据号, OnItsWayText(h)),
                      msg::Icon::Information);
            continue;
        }
        // A VAT export whose answer is unread: what its invoicing program
        // printed is read (or asked) first; answered not issued, it is closed.
        if (ExportAnswerUnread(h)) {
            try {
                const QList<Hold> kept = HoldsByIds({h.ID});
                if (kept.isEmpty() || !ReadKeptExportAnswers(kept.first().receivables, 0, this) || !HoldOpen(h.ID))
                    continue;
            } catch (const db::Error &e) {
                msg::show(QStringLiteral("开票结果没有读出：") + e.text(), msg::Icon::Warning);
                continue;
            }
        }
        const QString named = QStringLiteral("%1，金额 %2 元，月份 %3，经办人 %4").arg(PrintedBillText(h), h.金额.toString(2), h.月份, h.经办人);
        if (msg::askDefaultNo(QStringLiteral("该登记的票据已打印（或开出），但收款没有记录，它的月份已在其他地方收款或已结账，"
                                             "这张票据不能再记录为收款的票据（%1）。\n"
                                             "这张票据是否已经作废（已在开票程序中作废或冲红，或并没有开出）？\n"
                                             "是：记为已作废（记录核实人和时间）\n"
                                             "否：保持待处理（请先作废这张票据，收回顾客手中的票据）")
                                  .arg(named),
                              msg::Icon::Question) != msg::Yes)
            continue;
        try {
            if (SettlePrintedBills({h.ID}, gUserName, printed_answer::voided(), clock_::now()) == 0)
                msg::show(QStringLiteral("这张票据已由其他工作站处理，或它的开票结果还没有读取，没有记录"), msg::Icon::Information);
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("作废没有记录：") + e.text(), msg::Icon::Warning);
        }
    }
}

void frm停车费收费::OfferScanOverchargeRefunds(const QList<Hold> &open)
{
    for (const Hold &h : std::as_const(open)) {
        const QString named = QStringLiteral("%1，月份 %2，收款人 %3").arg(h.明细, h.月份, h.经办人);
        if (msg::askDefaultNo(QStringLiteral("该登记有一笔扫码收款多收了 %1 元，还没有记录退还给顾客（%2）。\n"
                                             "这笔款项是否已在程序之外退还给顾客？\n"
                                             "是：记录已退还（记录核实人和时间）\n"
                                             "否：保持待退还（请为顾客退回后再记录）")
                                  .arg(h.金额.toString(2), named),
                              msg::Icon::Question) != msg::Yes)
            continue;
        try {
            if (SettleScanOvercharge(h.ID, gUserName, clock_::now()))
                continue;
            // Settled at another workstation meanwhile: as it was settled
            // there, the whole payment paid back with its release included.
            const std::optional<HoldSettlement> there = SettlementOf(h.ID);
            const QString at = there ? there->at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
            if (there && there->answer == QStringLiteral("随扫码收款解除一并退还"))
                msg::show(QStringLiteral("这笔多收款项已随扫码收款（交易单号 %1）的解除一并退还：%2 于 %3 在其他工作站解除了这笔扫码收款，"
                                         "整笔收款已退还顾客，其中包括这笔多收的 %4 元，不用再另行退还")
                              .arg(h.交易单号, there->by, at, h.金额.toString(2)),
                          msg::Icon::Information);
            else
                msg::show(there ? QStringLiteral("这笔多收款项已由 %1 于 %2 在其他工作站记录为已退还").arg(there->by, at)
                                : QStringLiteral("这笔多收款项已由其他工作站记录为已退还"),
                          msg::Icon::Information);
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("退还没有记录：") + e.text(), msg::Icon::Warning);
        }
    }
}

void frm停车费收费::OfferRequestsApart(const QList<Hold> &open)
{
    for (const Hold &h : std::as_const(open)) {
        const QString detail = QStringLiteral("%1，月份 %2，收款人 %3").arg(h.明细, h.月份, h.经办人);
        if (h.类型 == hold::scanPay()) {
            // Enter alone answers nothing: the customer may have paid.
            if (msg::askDefaultNo(QStringLiteral("该登记有一笔扫码支付的结果未知（%1），它所付的月份已在其他地方收款或更改。\n"
                                                 "已核实顾客没有付款吗？\n"
                                                 "是：顾客没有付款（记录核实人和时间）\n"
                                                 "否：先不处理（已查到顾客付了款的，接下来可以登记这笔付款，它将全部记为待退还给顾客的多收款项）")
                                      .arg(detail),
                                  msg::Icon::Warning) != msg::Yes) {
                RecordFoundScanPayment(h);
                continue;
            }
        } else if (msg::askDefaultNo(QStringLiteral("该登记有一次电子发票开具的结果未知（%1），它所开的月份已在其他地方收款或更改，"
                                                    "这张发票即使已经开出，也不能再记录为这些月份的票据。\n"
                                                    "已在电子发票平台核实没有开出这张发票，或已将它冲红吗？\n"
                                                    "是：记录核实结果（记录核实人和时间）\n"
                                                    "否：保持待核实（已开出的，请先在电子发票平台冲红）")
                                         .arg(detail),
                                     msg::Icon::Warning) != msg::Yes) {
            continue;
        }
        try {
            if (!SettleHold(h.ID, gUserName,
                            h.类型 == hold::scanPay() ? request_answer::notPaid() : request_answer::notIssuedOrRedReversed(),
                            clock_::now()))
                msg::show(QStringLiteral("这笔%1%2").arg(h.类型 == hold::scanPay() ? QStringLiteral("扫码支付") : QStringLiteral("电子发票开具"),
                                                         WhyNotSettled(h.ID)),
                          msg::Icon::Information);
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("核实结果没有保存：") + e.text(), msg::Icon::Warning);
        }
    }
}

void frm停车费收费::OfferEInvoicesToRedReverse(const QList<Hold> &open)
{
    for (const Hold &h : std::as_const(open)) {
        const QString named = QStringLiteral("%1，金额 %2 元，月份 %3，收款人 %4").arg(h.明细, h.金额.toString(2), h.月份, h.经办人);
        if (msg::askDefaultNo(QStringLiteral("该登记的电子发票已在电子发票平台开出，但它所开的月份已在其他地方收款或已结账，这张发票没有记录为收款的票据（%1）。\n"
                                             "这张电子发票是否已在电子发票平台冲红？\n"
                                             "是：记为已冲红（记录核实人和时间）\n"
                                             "否：保持待冲红（请先在电子发票平台冲红这张发票）")
                                  .arg(named),
                              msg::Icon::Question) != msg::Yes)
            continue;
        try {
            if (SettlePrintedBills({h.ID}, gUserName, printed_answer::redReversed(), clock_::now()) == 0)
                msg::show(QStringLiteral("这张电子发票已由其他工作站处理"), msg::Icon::Information);
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("冲红没有记录：") + e.text(), msg::Icon::Warning);
        }
    }
}

bool frm停车费收费::OtherScanPaymentRefused()
{
    if (nothingStandsOver(m_state.selectedIds()))
        return false;
    const auto order = PendingScanOrder(m_state.selectedIds());
    if (!order)
        return false;
    if (scanPaymentPending() && order->交易单号 == m_state.scanPaid交易单号)
        return false;
    ResumeScanPayment(order->交易单号, order->商户订单号);
    return true;
}

qint64 frm停车费收费::storeAttempt(const QString &kind, const QList<qint64> &months, Money amount, const QString &detail,
                                 const QString &request, const Hold &sentFor, double wait, QString *refusal)
{
    const RegistrationEntry *payer = m_state.payerEntry();
    Hold h = sentFor;
    h.类型 = kind;
    h.DJ_ID = payer ? payer->登记ID : 0;
    h.receivables = months;
    h.金额 = amount;
    h.明细 = detail;
    h.请求内容 = request;
    h.发生时间 = clock_::now();
    h.经办人 = gUserName;
    // On its way for as long as the post will wait (and a margin), told so
    // at every other desk with this workstation's name.
    h.等待秒数 = int(std::ceil(wait));
    h.工作站 = ThisWorkstation();
    QList<ReceivableRow> listed;
    for (const ReceivableRow &r : std::as_const(m_state.receivables))
        if (months.contains(r.ZJ_ID))
            listed << r;
    // 0 when a month was collected, paid, billed or held at another desk
    // since it was checked: nothing is stored, and nothing may be sent. Nor
    // for a collection date in a period closed since (PeriodClosed).
    // The period is judged on the date stored with the request.
    const QDate day = h.收款日期.isValid() ? h.收款日期 : DTPicker1->date();
    return RecordAttempt(h, listed, refusal, CollectionDay{payerDepartment(), day});
}

void frm停车费收费::sayWaiting(const QString &service, double wait)
{
    // The window is disabled while it waits: the status bar says why, and
    // for how long at most.
    StatusBar1->showMessage(
        QStringLiteral("正在等待%1的结果（最长 %2 秒），请稍候……").arg(service, QString::number(wait, 'g', 6)));
}

QString frm停车费收费::keepUnknown(const QString &kind, qint64 id, const QString &detail)
{
    const QString what = kind == hold::scanPay() ? QStringLiteral("扫码支付") : QStringLiteral("电子发票开具");
    m_state.unknownHolds.append({id, QStringLiteral("%1的结果未知（%2）").arg(what, detail)});
    try {
        // No longer on its way: an outcome not known, for any desk to settle.
        if (MarkOutcomeUnknown(id))
            return {};
        // Settled at another desk meanwhile, its wait being over before this
        // desk had an answer: what was answered there is not known to be
        // true, so the request holds its months again while they are as it
        // was built on.
        const QString settled = WhyNotSettled(id);
        switch (ReopenUnknownOutcome(id, QStringLiteral("；其他工作站曾答复：") + settled + QStringLiteral("，其后发出它的工作站仍没有收到确定的结果"))) {
        case Reopened::Open:
            return {};
        case Reopened::Reopened:
            return QStringLiteral("\n等待结果期间，这笔%1%2。它的月份已重新保留，请核实后再处理。").arg(what, settled);
        case Reopened::MonthsTaken:
            return QStringLiteral("\n等待结果期间，这笔%1%2，它的月份已在其他地方收款或更改。"
                                  "请立即核实：顾客如已付款（或发票已开出），请交财务处理。")
                .arg(what, settled);
        case Reopened::Apart:
            return QStringLiteral("\n等待结果期间，这笔%1%2，它的月份已在其他地方收款或更改。"
                                  "它仍待核实，以后每次选择该登记时都会询问：%3")
                       .arg(what, settled,
                            kind == hold::scanPay() ? QStringLiteral("顾客如已付款，登记这笔付款后，它将全部记为待退还给顾客的多收款项。")
                                                    : QStringLiteral("发票如已开出，请在电子发票平台将它冲红。")) +
                   keepPayerListed();
        }
    } catch (const db::Error &) {
        // Left as it was: its wait ends by the server's clock all the same.
    }
    return {};
}

bool frm停车费收费::SettleUnknownOutcome()
{
    // Read from the database: a request of unknown outcome made for these
    // months in an earlier window, or at another workstation, counts too.
    if (nothingStandsOver(m_state.selectedIds()))
        return true;
    const QList<Hold> open = OpenHolds(m_state.selectedIds(), {hold::scanPay(), hold::eInvoice()});
    // A request still on its way is answered by the desk that sent it: its
    // months wait, and nothing is asked here.
    for (const Hold &h : open)
        if (h.onItsWay) {
            msg::show(QStringLiteral("所选月份有一笔%1。\n%2。")
                          .arg(OnItsWayText(h),
                               OnItsWayAdvice(h, QStringLiteral("在发出它的工作站收到结果之前，这些月份不能收款或开票，也不能在这里核实，请稍后再试"))),
                      msg::Icon::Warning);
            return false;
        }
    for (const Hold &h : open) {
        const bool scan = h.类型 == hold::scanPay();
        // Answered (issued, paid) and not recorded: never asked whether it
        // went through; recorded with the answer stored, or left open.
        if (!h.答复结果.isEmpty()) {
            if (scan)
                RecordFoundScanPayment(h);
            else
                RecordAnsweredEInvoice(h);
            return false;
        }
        const QString text =
            scan ? QStringLiteral("上次扫码支付的结果未知（%1）。\n已核实顾客没有付款吗？\n"
                                  "是：顾客没有付款，继续收款\n"
                                  "否：先不收款（已查到顾客付了款的，接下来可以登记这笔付款）")
                 : QStringLiteral("上次电子发票开具的结果未知（%1）。\n已在电子发票平台核实没有开出这张发票吗？\n"
                                  "是：没有开出，继续开票\n"
                                  "否：先不开票（已查到开出的，接下来可以登记这张发票）");
        const QString detail = QStringLiteral("%1，月份 %2，收款人 %3").arg(h.明细, h.月份, h.经办人);
        // Enter alone must not take a payment that may have gone through.
        if (msg::askDefaultNo(text.arg(detail), msg::Icon::Warning) != msg::Yes) {
            // A scan found paid is recorded as one, an e-invoice found
            // issued as the e-invoice of its months; the action pressed
            // stops either way.
            if (scan)
                RecordFoundScanPayment(h);
            else
                RecordFoundEInvoice(h);
            return false;
        }
        try {
            SettleHold(h.ID, gUserName, scan ? request_answer::notPaid() : request_answer::notIssued(),
                       clock_::now());
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("核实结果没有保存：") + e.text(), msg::Icon::Warning);
            return false;
        }
    }
    return true;
}

bool frm停车费收费::RecordFoundScanPayment(const Hold &h)
{
    const RegistrationEntry *payer = m_state.payerEntry();
    if (!payer)
        return false;
    const QString attempt = QStringLiteral("%1，月份 %2，收款人 %3，收款日期 %4")
                                .arg(h.明细, h.月份, h.经办人, FoundScanDate(h.ID).toString(QStringLiteral("yyyy-MM-dd")));
    // Its months collected or changed elsewhere (it holds none now), or its
    // registration settled or cancelled: the payment cannot pay them, and
    // recording it records the whole of it as owed back to the customer.
    bool owedBack = h.receivables.isEmpty();
    if (!owedBack) {
        try {
            owedBack = !ledger::registrationLeftRefusal(payer->登记ID, QString()).isEmpty();
        } catch (const db::Error &) {
            // Told as the recording finds it.
        }
    }
    const QString owedBackYes = QStringLiteral("是：登记这笔付款（交易单号、商户订单号和金额）。它所付的月份已在其他地方收款、更改或已结账，"
                                               "这笔款项将全部记为待退还给顾客的多收款项\n");
    // Answered paid and not recorded: the payment the service answered,
    // as stored on the request, is what is recorded; nothing is typed.
    const bool answered = h.答复结果 == request_reply::paid();
    if (answered) {
        if (msg::askDefaultNo(QStringLiteral("上次扫码支付已付款（交易单号 %1，商户订单号 %2，金额 %3 元；%4），但支付记录没有保存。\n"
                                             "现在登记这笔付款吗？\n")
                                      .arg(h.答复代码, h.答复号码, h.答复金额.toString(2), attempt) +
                                  (owedBack ? owedBackYes + QStringLiteral("否：先不处理")
                                            : QStringLiteral("是：登记这笔付款，再按扫码收款收费确认这些月份\n"
                                                             "否：先不处理（这些月份不要再收款）")),
                              msg::Icon::Question) != msg::Yes)
            return false;
    } else if (msg::askDefaultNo(QStringLiteral("已在支付平台或商户对账单上查到这笔扫码支付的付款吗？\n") +
                                     (owedBack ? owedBackYes + QStringLiteral("否：先不处理（请记下条码和金额交财务处理）")
                                               : QStringLiteral("是：登记这笔付款（交易单号、商户订单号和金额），再按扫码收款收费确认这些月份\n"
                                                                "否：先不处理（请记下条码和金额交财务处理，这些月份不要再收款）")),
                                 msg::Icon::Question) != msg::Yes) {
        return false;
    }
    // The channel the attempt was sent through, as stored with it.
    const Wallet wallet = WalletOf(h.钱包.isEmpty() ? h.收款方式 : h.钱包);
    PaidScanDialog dlg(attempt, wallet, this);
    for (bool first = true; answered ? first : dlg.exec() == QDialog::Accepted; first = false) {
        FoundScanPayment found;
        found.hold = h.ID;
        if (answered) {
            found.交易单号 = h.答复代码;
            found.商户订单号 = h.答复号码;
            found.amount = h.答复金额;
            found.wallet = wallet;
        } else {
            found.交易单号 = dlg.交易单号();
            found.商户订单号 = dlg.商户订单号();
            found.amount = *dlg.amount();
            found.wallet = dlg.wallet();
        }
        const QString named = QStringLiteral("交易单号 %1，商户订单号 %2，金额 %3 元")
                                  .arg(found.交易单号, found.商户订单号, found.amount.toString(2));
        if (!answered &&
            msg::askDefaultNo((owedBack ? QStringLiteral("登记这笔扫码收款（%1，%2）？\n登记后这笔款项全部记为待退还给顾客的多收款项，"
                                                         "退还后，在收费窗口选择该登记时记录已退还。")
                                        : QStringLiteral("登记这笔扫码收款（%1，%2）？\n登记后这些月份按扫码收款收费确认，不能再用其他方式收款。"))
                                  .arg(named, WalletWord(dlg.wallet())),
                              msg::Icon::Question) != msg::Yes)
            continue;
        found.officeCode = payerOffice();
        found.user = gUserName;
        found.when = clock_::now();
        FoundScanRecorded done;
        try {
            done = collection::RecordFoundScanPayment(found);
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("这笔扫码收款没有登记：") + e.text(), msg::Icon::Warning);
            continue;
        }
        if (!done.refusal.isEmpty()) {
            msg::show(done.refusal, msg::Icon::Warning);
            continue;
        }
        // Recorded as a paid scan: the months are listed again with their
        // stamps, and the payment is taken up as after a scan.
        const RegistrationEntry shown = *payer;
        if (done.receivables.isEmpty()) {
            // A request apart from its months: they were collected or
            // changed elsewhere (or its registration has left), and what the
            // customer paid is owed back.
            msg::show(QStringLiteral("已登记这笔扫码收款（%1）。它所付的月份已在其他地方收款、更改或已结账，这笔款项已全部记为待退还给顾客的多收款项；"
                                     "退还后，再次选择该登记时记录已退还。")
                              .arg(named) +
                          keepPayerListed(),
                      msg::Icon::Information);
            return true;
        }
        应收列表(shown.登记ID, m_state.payerOfficeText, m_state.payerGarageText, shown.车位编号);
        const auto p = LoadUnconfirmedScanPayment(shown.登记ID, ScanOrder{found.交易单号, found.商户订单号});
        if (p && takeUpScanPayment(*p))
            msg::show(QStringLiteral("已登记这笔扫码收款（%1），它所付的月份已勾选。\n"
                                     "请按[收款确定及发票处理]按钮，完成票据处理").arg(named),
                      msg::Icon::Information);
        else
            msg::show(QStringLiteral("已登记这笔扫码收款（%1）。请选择它所付的月份，按[收款确定及发票处理]按钮完成收费").arg(named),
                      msg::Icon::Information);
        return true;
    }
    return false;
}

bool frm停车费收费::RecordFoundEInvoice(const Hold &h)
{
    const RegistrationEntry *payer = m_state.payerEntry();
    if (!payer)
        return false;
    if (msg::askDefaultNo(QStringLiteral("已在电子发票平台查到这张电子发票已经开出吗？\n"
                                         "是：登记这张发票（发票代码和发票号码），它所开的月份按这张发票收款\n"
                                         "否：先不处理（请记下付款人和金额交财务处理，这些月份不要再开票）"),
                          msg::Icon::Question) != msg::Yes)
        return false;
    // Its months are collected on the collection date it was sent with,
    // which obeys the closed period as every collection does: closed, the
    // request stays open until that period is opened again.
    if (const QString closed = FoundEInvoicePeriodRefusal(h.ID); !closed.isEmpty()) {
        msg::show(closed, msg::Icon::Warning);
        return false;
    }
    // Bills out over its months nobody answered for when it went (a
    // request stored before the answers were kept) are asked about now.
    QList<BillOutAnswer> answeredNow;
    if (!askAboutBillsOutOfFound(h, answeredNow))
        return false;
    const QString attempt = QStringLiteral("%1，月份 %2，收款人 %3，收款日期 %4")
                                .arg(h.明细, h.月份, h.经办人, FoundEInvoiceDate(h.ID).toString(QStringLiteral("yyyy-MM-dd")));
    // The method is the one the request was sent with; a request stored
    // without it offers only the methods that need no scan.
    QList<QPair<QString, qint64>> methods;
    for (const auto &m : std::as_const(m_state.paymentMethods))
        if (WalletOf(m.first) == Wallet::None)
            methods << m;
    FoundEInvoiceDialog dlg(attempt, h.收款方式, methods, this);
    while (dlg.exec() == QDialog::Accepted) {
        const QString named = EInvoiceName(dlg.发票代码(), dlg.发票号码());
        if (msg::askDefaultNo(QStringLiteral("登记这张电子发票（%1，收款方式 %2）？\n登记后它所开的月份按这张发票收款，不能再开票或收款。")
                                  .arg(named, dlg.收款方式()),
                              msg::Icon::Question) != msg::Yes)
            continue;
        const FoundEInvoice found = foundEInvoiceOf(h.ID, dlg.发票代码(), dlg.发票号码(), dlg.收款方式(), answeredNow);
        FoundEInvoiceRecorded done;
        try {
            done = collection::RecordFoundEInvoice(found);
        } catch (const db::Error &e) {
            msg::show(QStringLiteral("这张电子发票没有登记：") + e.text(), msg::Icon::Warning);
            continue;
        }
        if (!done.refusal.isEmpty()) {
            msg::show(done.refusal, msg::Icon::Warning);
            // The invoice can never be these months' bill as they stand: it
            // is closed as red-reversed once it is.
            if (done.notAsSent)
                return offerFoundEInvoiceRedReversal(found);
            // A closed period stays closed however often it is tried.
            if (done.periodClosed)
                return false;
            continue;
        }
        // Recorded with its months: the payer is listed anew, and the
        // collection closes as after an e-invoice answered at once.
        afterRecording();
        msg::show(QStringLiteral("已登记这张电子发票（%1），它所开的月份已按这张发票收款。").arg(named), msg::Icon::Information);
        closingStep();
        return true;
    }
    return false;
}

bool frm停车费收费::ConfirmLeavingPendingScan()
{
    // The unknown outcomes met in this window and not settled: they stay
    // stored whatever the answer, and hold their months until settled.
    for (const auto &[id, what] : std::as_const(m_state.unknownHolds)) {
        if (!HoldOpen(id))
            continue;
        if (msg::askDefaultNo(QStringLiteral("%1，还没有核实。确定要离开吗？").arg(what), msg::Icon::Warning) != msg::Yes)
            return false;
        break;
    }
    m_state.unknownHolds.clear();
    if (!scanPaymentPending())
        return true;
    if (msg::askDefaultNo(QStringLiteral("已扫码收款，但还没有收费确认（收款已记录在交易记录中）。确定要离开吗？"),
                          msg::Icon::Warning) != msg::Yes)
        return false;
    m_state.scanPaidReceivables.clear();
    return true;
}

void frm停车费收费::closeEvent(QCloseEvent *event)
{
    if (!ConfirmLeavingPendingScan()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// ---- e-invoice -------------------------------------------------------------

bool frm停车费收费::RunEInvoice()
{
    if (m_state.onlineRequestInFlight)
        return false;
    const RegistrationEntry *payer = m_state.payerEntry();
    if (!payer) {
        msg::show(QStringLiteral("请先选择缴费的车主"));
        return false;
    }
    if (!SettleUnknownOutcome() || OtherScanPaymentRefused())
        return false;
    // The e-invoice way: neither " 预开票据" nor "无需打印票据" goes with it.
    if (!Option2[0]->isChecked())
        Option2[0]->setChecked(true);
    if (scanPaymentPending())
        tickScanMonths();
    followKind();
    if (m_state.lines.isEmpty()) {
        msg::show(QStringLiteral("没有选择任何收费项目，请至少选择一个收费项目!"));
        return false;
    }
    // The kind: an e-invoice names how the money came (the scan's method
    // when a scan paid), and covers every month collected.
    const KindChoice kind = currentKind();
    if (!kind.refusal.isEmpty()) {
        msg::show(kind.refusal, msg::Icon::Information);
        return false;
    }
    const InvoiceTotals totals = TotalsOf(m_state.lines);
    if (totals.合计 != m_state.selectedTotal()) {
        msg::show(QStringLiteral("发票合计与所选应收不符，请重新选择收费项目"));
        return false;
    }
    // The ledger update must be possible before an invoice is issued.
    if (!ledgerFor(QStringLiteral("-"), QStringLiteral("-")).ok())
        return false;
    // A bill issued in advance, or printed and never recorded, for some of
    // these months: the collection may be recorded under it, and an
    // e-invoice is a second bill for them as much as another paper bill is.
    if (const std::optional<bool> end = earlierBillsEnd(true))
        return *end;
    // ... in the ledger as it stands now: a month collected, changed or
    // billed elsewhere since it was listed gets no invoice, and the list is
    // read again.
    if (!writeBackStillApplies(ledgerFor(QStringLiteral("-"), QStringLiteral("-"), true).statements, m_state.settles))
        return false;

    EInvoiceRequest req;
    req.付款人 = Text5[0]->text();
    req.开票人 = Combo6->currentText();
    req.收款人 = Combo7->currentText();
    req.合计 = TotalText(totals, &InvoiceTotals::合计);
    req.合计收入 = TotalText(totals, &InvoiceTotals::合计收入);
    req.合计税额 = TotalText(totals, &InvoiceTotals::合计税额);
    req.备注 = Text5[4]->text();
    req.移动电话 = Text6[0]->text();
    req.邮箱地址 = Text6[1]->text();
    req.lines = m_state.lines;

    // When it went is told from its wait, by the server's clock as each
    // desk reads the time: the detail carries no desk's clock of its own.
    const QString detail = QStringLiteral("付款人 %1，金额 %2 元").arg(req.付款人, totals.合计.toString(2));
    // Stored before it is sent, with the request, as of unknown outcome:
    // should the program end while the request is out, the invoice that may
    // exist is there to be settled, at any workstation. A known answer takes
    // it back.
    const QList<qint64> months = m_state.selectedIds();
    // ... with what it is for: the kind and method, the scan payment it is
    // the bill of, and the bills out over the months as the cashier answered
    // for them, so that the invoice, found issued later, records exactly
    // this collection.
    Hold sentFor;
    sentFor.收款种类 = KindName(kind.kind);
    sentFor.收款方式 = kind.method;
    sentFor.钱包 = WalletWord(WalletOf(kind.method));
    if (scanPaymentPending()) {
        sentFor.交易单号 = m_state.scanPaid交易单号;
        sentFor.商户订单号 = m_state.scanPaid商户订单号;
    }
    sentFor.billsOut = AnswersOf(m_state.settles);
    // ... the collection date, and the lines as sent with each month on its
    // line as it stands: found issued later, the invoice is recorded with
    // exactly these, whatever the settings say by then.
    sentFor.收款日期 = collectionDate();
    sentFor.lines = m_state.lines;
    sentFor.monthsSent = MonthsOnLines(m_state.receivables, m_state.lines);
    qint64 attempt = 0;
    QString changed;
    const double wait = HttpWaitSeconds();
    try {
        attempt = storeAttempt(hold::eInvoice(), months, totals.合计, detail, EInvoiceXml(req), sentFor, wait, &changed);
    } catch (const PeriodClosed &) {
        msg::show(periodClosedText(), msg::Icon::Information);
        return false;
    } catch (const db::Error &e) {
        msg::show(QStringLiteral("电子发票没有开具：") + e.text(), msg::Icon::Warning);
        return false;
    }
    if (attempt == 0) {
        msg::show(QStringLiteral("电子发票没有开具：%1，请重新选择").arg(changed), msg::Icon::Information);
        afterRecording();
        return false;
    }
    const auto known = [&] {
        try {
            WithdrawHold(attempt);
        } catch (const db::Error &) {
            keepUnknown(hold::eInvoice(), attempt, detail);
        }
    };
    m_state.onlineRequestInFlight = true;
    Command12->setEnabled(false);
    sayWaiting(QStringLiteral("电子发票服务"), wait);
    const PostResult post =
        PostForm(m_state.eInvoiceUrl, FormFields{{QStringLiteral("nextContent"), EInvoiceXml(req)}}, 1, this, wait);
    StatusBar1->clearMessage();
    m_state.onlineRequestInFlight = false;
    Command12->setEnabled(true);

    const QString service = QStringLiteral("电子发票服务");
    const QString failure = QStringLiteral("电子发票开具失败，可能是服务器没有工作，请改用纸质发票开具");
    // The invoice may exist: say so, keep what is known (stored before it
    // was sent, so that it outlives this payer, this window and this
    // workstation), and offer neither paper nor another request until the
    // cashier has settled it.
    const auto unknown = [&](const QString &why) {
        const QString meanwhile = keepUnknown(hold::eInvoice(), attempt, detail);
        msg::show(QStringLiteral("电子发票开具结果未知：%1。\n发票可能已经开具（%2）。\n"
                                 "请先在电子发票平台核实，核实之前不要改开纸质发票，也不要再次开具。")
                          .arg(why, detail) +
                      meanwhile,
                  msg::Icon::Warning);
        return false;
    };
    switch (post.outcome) {
    case PostOutcome::NotSent:
        known();
        msg::show(QStringLiteral("无法连接%1（%2）。").arg(service, post.reason) + failure);
        return false;
    case PostOutcome::Refused:
        known();
        msg::show(service + post.reason + QStringLiteral("。") + failure);
        return false;
    case PostOutcome::Unknown:
        return unknown(service + post.reason);
    case PostOutcome::Answered:
        break;
    }
    const QString reply = post.body.toString();
    const std::optional<EInvoiceResult> result = ParseEInvoiceReply(reply);
    if (!result) {
        // A reply that reports success but whose invoice cannot be read
        // may stand for an invoice issued.
        if (reply.contains(QStringLiteral("成功")))
            return unknown(service + QStringLiteral("答复开具成功，但读不出发票代码和号码"));
        known();
        msg::show(failure);
        return false;
    }
    // Issued: from here on it is a bill. The answer first, on the request
    // itself, in a statement that takes no month's lock: whatever happens
    // to its recording below, the request holds its months with the
    // invoice the service issued, to be recorded with exactly that.
    const QString issued = EInvoiceName(result->FP_DM, result->FP_HM);
    bool answerKept = false;
    try {
        answerKept = KeepRequestAnswer(attempt, request_reply::issued(), result->FP_DM, result->FP_HM, std::nullopt,
                                       clock_::now());
    } catch (const db::Error &) {
        answerKept = false;
    }
    // The recording failed but not for good (a lock wait past the bound, a
    // lost connection, a busy file, the period closed meanwhile): nothing is
    // withdrawn, red-reversed or paid back. The request stays open with its
    // answer, for any desk to record once what stood in the way is gone.
    const auto answerStays = [&](QString why) {
        why.remove(QStringLiteral("这次没有保存任何修改，请稍后再试。"));
        while (why.endsWith(u'。') || why.endsWith(u'！') || why.endsWith(u'!'))
            why.chop(1);
        try {
            MarkOutcomeUnknown(attempt);
        } catch (const db::Error &) {
            // Left as it was: its wait ends by the server's clock all the same.
        }
        m_state.unknownHolds.append({attempt, QStringLiteral("电子发票已开具（%1），收款还没有记录").arg(issued)});
        msg::show(QStringLiteral("电子发票已开具（%1），但收款没有记录：%2。\n").arg(issued, why) +
                      (answerKept ? QStringLiteral("发票代码和号码已保存在这次开具的记录上，它仍待处理：")
                                  : QStringLiteral("这次开具的记录仍待处理，请记下发票代码和号码：")) +
                      QStringLiteral("再次选择该登记收款时，按这张发票登记它所开月份的收款。这张发票有效，不要冲红；"
                                     "在登记之前，这些月份不要另行收款或开票。"),
                  msg::Icon::Warning);
        Picture4->hide();
        afterRecording();
        return false;
    };
    // Refused for good (a month collected or changed elsewhere meanwhile):
    // kept over the months still unpaid as issued and not recorded, to be
    // red-reversed, in place of the request and in the same transaction.
    // Returns false when the invoice was recorded as the months' bill at
    // another desk meanwhile (found issued there while this answer was
    // late): nothing is kept, the cashier is told so, and nothing else is
    // to be said. A keeping that fails leaves the request open with its
    // answer (answerStays, told there); `*stays` says so.
    // Found issued at another desk while this answer was late, and recorded
    // there as the months' bill: nothing more to do here.
    const auto recordedElsewhere = [&] {
        msg::show(QStringLiteral("电子发票已开具（发票代码 %1，号码 %2）。等待结果期间，这张发票已在其他工作站登记为所选月份的票据，"
                                 "收款已记录，不需要再处理")
                      .arg(result->FP_DM, result->FP_HM),
                  msg::Icon::Information);
        eInvoiceNotRecorded();
        return false;
    };
    bool stays = false;
    const auto notRecorded = [&] {
        PrintedBill b;
        b.DJ_ID = payer->登记ID;
        b.receivables = months;
        b.amount = totals.合计;
        b.batch = result->FP_DM;
        b.number = result->FP_HM;
        b.what = EInvoiceNotRecorded();
        b.user = gUserName;
        b.when = clock_::now();
        b.printedOn = DTPicker2->date();
        b.overUnpaidOnly = true;
        qint64 kept = 0;
        try {
            kept = KeepInsteadOfRequest(b, attempt);
        } catch (const db::Error &e) {
            stays = true;
            return answerStays(e.text());
        }
        if (kept != 0)
            return true;
        return recordedElsewhere();
    };

    // The months carry the e-invoice, whatever a book list shows.
    m_state.issuedBill = {result->FP_DM, result->FP_HM, QString()};
    const WriteBackResult wb = ledgerFor(result->FP_DM, result->FP_HM, true);
    EInvoiceRecord rec;
    rec.invoice = *result;
    for (const BillTypeItem &t : m_state.billTypes)
        if (t.text.contains(QStringLiteral("电子发票"))) {
            rec.billTypeCode = t.code();
            break;
        }
    rec.开票部门编号 = m_state.payerDeptCode.isEmpty() ? m_state.officeDeptCode : m_state.payerDeptCode;
    rec.付款人 = Text5[0]->text();
    rec.开票人 = Combo6->currentText();
    rec.收款人 = Combo7->currentText();
    rec.收款方式 = kind.method;
    rec.管理处 = payerOffice();
    rec.地址 = Text5[2]->text();
    rec.税号 = Text5[1]->text();
    rec.账号 = Text5[3]->text();
    rec.金额 = totals.合计;
    rec.税额 = totals.合计税额;
    rec.DJ_ID = payer->登记ID;
    rec.ZH_ID = payer->ZH_ID;
    rec.合同编号 = payer->客户编号;
    rec.now = clock_::now();
    rec.收款日期 = collectionDate();
    rec.lines = m_state.lines;
    const QString failed = QStringLiteral("电子发票已开具（发票代码 %1，号码 %2），但收款没有记录：").arg(result->FP_DM, result->FP_HM);
    // What is left to do once it is kept: an e-invoice issued is red-reversed
    // on the e-invoice platform (it is no bill to void), and the money taken
    // for it in hand, which nothing records now, goes back to the customer.
    // (A scan's payment stays recorded as the scan; it is not in hand.)
    const bool inHand = kind.kind != CollectionKind::ScanConfirmation;
    const QString toDo = QStringLiteral("。这张发票已记为待冲红，请在电子发票平台将它冲红") +
                         (inHand ? QStringLiteral("，并把这次收取的 %1 元退还顾客").arg(totals.合计.toString(2)) : QString());
    const auto told = [&](const QString &why) {
        if (stays)
            return false;
        // One sentence each: a reason that ends its own is not ended twice.
        const QString reason = dberrors::waitWithoutRetryAdvice(why);
        msg::show(failed + reason + (reason.endsWith(u'。') ? toDo.mid(1) : toDo), msg::Icon::Warning);
        eInvoiceNotRecorded();
        return false;
    };
    try {
        if (!wb.ok())
            throw std::runtime_error("write-back");
        db::Transaction t;
        WithdrawHold(attempt, Answer::Replaced);
        BillsOutSettled settles = m_state.settles;
        settles.by = gUserName;
        const qint64 billId = RecordEInvoice(rec, wb.statements, settles);
        t.commit();
        m_state.settles = {};
        m_state.issuedBill[2] = QString::number(billId);
    } catch (const PrintedBillSettled &e) {
        return notRecorded() && told(e.message());
    } catch (const AdvanceBillChanged &e) {
        return notRecorded() && told(QStringLiteral("预开票据 %1 %2 已在其他地方收款、作废或更改").arg(e.book, e.number));
    } catch (const ReceivableBillKept &e) {
        return notRecorded() && told(e.message());
    } catch (const ReceivablePaidByScan &e) {
        return notRecorded() && told(e.message());
    } catch (const ReceivableOnHold &e) {
        return notRecorded() && told(e.message());
    } catch (const ReceivableScanReleased &e) {
        if (!notRecorded())
            return false;
        m_state.scanPaidReceivables.clear();
        return told(e.message());
    } catch (const ReceivableBilledInAdvance &e) {
        // Billed in advance at another desk meanwhile: the months are still
        // unpaid, and carry that bill.
        return notRecorded() &&
               told(QStringLiteral("所选月份已预开票据（入库单 %1，票据号码 %2），仍未收款").arg(e.batch, e.number));
    } catch (const ReceivableSettlementInvoiceKept &e) {
        return notRecorded() && told(e.message());
    } catch (const PeriodClosed &) {
        // Closed meanwhile: recorded once the period is opened again, or
        // closed as red-reversed when the cashier has it red-reversed.
        return answerStays(QStringLiteral("该月已封帐,不能收款"));
    } catch (const ReceivableChanged &) {
        return notRecorded() && told(QStringLiteral("所选应收已被其他工作站收款或删除"));
    } catch (const EInvoiceNumberKept &e) {
        return notRecorded() && told(e.message(EInvoiceName(result->FP_DM, result->FP_HM)));
    } catch (const EInvoiceNumberRecorded &e) {
        // Recorded at another desk as this very request's invoice (found
        // issued there while this answer was late): the months' bill, once.
        QList<qint64> carried = e.months(), asked = months;
        std::sort(carried.begin(), carried.end());
        std::sort(asked.begin(), asked.end());
        if (e.registration() == payer->登记ID && carried == asked && !HoldOpen(attempt)) {
            return recordedElsewhere();
        }
        // Another record holds the number: one of the two is wrong, and the
        // program cannot tell which. Nothing is recorded, kept or withdrawn.
        askWhichRecordIsTrue(attempt, issued,
                             QStringLiteral("电子发票服务答复这次开具已开出发票（%1），但收款没有记录：").arg(issued) +
                                 e.message(issued) + QStringLiteral("。"));
        Picture4->hide();
        afterRecording();
        return false;
    } catch (const db::Error &e) {
        // A lock wait past the bound, a lost connection, a busy file: the
        // write was not refused, only not done.
        if (db::commitOutcomeUnknown(e)) {
            try {
                if (!HoldOpen(attempt) &&
                    db::first(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ? AND DJ_ID = ?"),
                              {result->FP_DM, result->FP_HM, payer->登记ID})) {
                    m_state.settles = {};
                    m_state.scanPaidReceivables.clear();
                    afterRecording();
                    return true;
                }
            } catch (const db::Error &) {
            }
        }
        return answerStays(e.text());
    } catch (const EInvoiceCodeIsPaperBook &e) {
        if (!notRecorded())
            return false;
        msg::show(failed + e.message() + QStringLiteral("。请交财务处理"), msg::Icon::Warning);
        eInvoiceNotRecorded();
        return false;
    } catch (const std::runtime_error &) {
        if (!notRecorded())
            return false;
        msg::show(QStringLiteral("税额分摊出错，收费处理失败。如已经打印好发票，请把该票据做作废处理"));
        return false;
    }
    m_state.scanPaidReceivables.clear();
    // The payer is listed anew: the months still due are ticked and the
    // lines and totals follow them, as after every other collection.
    afterRecording();
    return true;
}

// The invoice issued is to be voided; the payer is listed anew from the
// ledger, so the next invoice covers only the months still due, at what
// they are now (the panel closes, as after a printed bill not recorded).
void frm停车费收费::eInvoiceNotRecorded()
{
    Picture4->hide();
    afterRecording();
    // Kept to be red-reversed: asked about when the payer is chosen, also
    // once the registration is cancelled.
    keepPayerListed();
}

// ---- barrier relay and white list -------------------------------------------

void frm停车费收费::停车场接口信息(const QString &garageId)
{
    m_state.barrier = LoadBarrierSettings(garageId.toLongLong());
}

bool frm停车费收费::OfferWhiteList()
{
    if (m_state.barrier.port().isEmpty())
        return false;
    // After a recording that collected months: the list was just read again
    // by it. Whether the registration is settled or cancelled is read when
    // "上传" is pressed.
    fillWhiteList(m_state.receivables);
    layoutFloating();
    Picture3->show();
    Picture3->raise();
    return true;
}

void frm停车费收费::Command9_Click()
{
    if (m_relay && m_relay->busy())
        return;
    // The registration as it stands when the permit goes: one settled or
    // cancelled since the dialog was filled gets none.
    if (const RegistrationEntry *payer = m_state.payerEntry()) {
        if (const QString refusal = WhiteListRefusal(payer->登记ID); !refusal.isEmpty()) {
            msg::show(refusal, msg::Icon::Information);
            Picture3->hide();
            return;
        }
    }
    m_state.relayReady = false;
    const QDateTime end = QDateTime::fromString(Text8[5]->text().trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDate endDate = QDate::fromString(Text8[5]->text().trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!end.isValid() && !endDate.isValid()) {
        msg::show(QStringLiteral("有效截止日期非法，不能上传白名单"));
        return;
    }
    bool ok = false;
    const uint port = m_state.barrier.port().trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        msg::show(QStringLiteral("停车场系统接口的端口号“%1”不是有效的端口，请在接口设置中修改")
                      .arg(m_state.barrier.port()));
        return;
    }
    RelayConnection conn{m_state.barrier.服务器, m_state.barrier.数据库, m_state.barrier.用户名,
                         m_state.barrier.口令, quint16(port)};
    WhiteListRecord rec{Text8[0]->text(), Text8[1]->text(), Text8[2]->text(),
                        Text8[3]->text(), Text8[4]->text(), Text8[5]->text()};
    if (const auto refusal = RelayRefusal(conn, rec)) {
        msg::show(*refusal);
        return;
    }
    if (!m_relay) {
        m_relay = new BarrierRelayClient(this);
        // One box at a time: the upload goes on while "数据库联接成功" is
        // open, and its outcome is told once that box is closed, never in a
        // second box over it.
        m_relay->onConnected = [this] {
            m_state.relayReady = true;
            m_relayBoxOpen = true;
            msg::show(QStringLiteral("数据库联接成功"));
            m_relayBoxOpen = false;
            if (const auto o = std::exchange(m_relayOutcomeWaiting, std::nullopt))
                relayFinished(*o);
        };
        m_relay->onFinished = [this](BarrierRelayClient::Outcome o) {
            if (m_relayBoxOpen)
                m_relayOutcomeWaiting = o;
            else
                relayFinished(o);
        };
    }
    Command9->setEnabled(false);
    m_relay->start(RelayHost(), conn, rec, RelayTimeoutMs());
}

void frm停车费收费::relayFinished(BarrierRelayClient::Outcome o)
{
    Command9->setEnabled(true);
    msg::show(BarrierRelayClient::messageOf(o));
    if (o == BarrierRelayClient::Outcome::Success) {
        Picture3->hide();
        Picture4->hide();
    }
}
