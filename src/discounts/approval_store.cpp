#include "discounts/approval_store.h"

#include "common/amount_capitals.h"
#include "common/db.h"
#include "common/lock_waits.h"
#include "common/ledger_guards.h"
#include "common/receivable_span.h"
#include "platform/clock.h"

#include <QMap>
#include <algorithm>

namespace discounts {
namespace {

// The request's record when it exists.
std::optional<db::Row> recordOf(const QString &number)
{
    return db::first(QStringLiteral("SELECT 编号, DJ_ID, 车库, 管理处, 收费项目, 收费标准, 实收金额, 调整幅度, 调整时间, 作废日期, 提交时间, "
                                    "审批时间, 审批通过, 数据处理时间 FROM 停车费优惠签报记录 WHERE 编号 = ?"),
                     {number});
}

RequestState stateOfRow(const db::Row &r)
{
    StateColumns c;
    c.voided = !r.isNull(QStringLiteral("作废日期"));
    c.submitted = !r.isNull(QStringLiteral("提交时间"));
    c.decided = !r.isNull(QStringLiteral("审批时间"));
    if (!r.isNull(QStringLiteral("审批通过")))
        c.approved = int(r.toInt(QStringLiteral("审批通过")));
    c.applied = !r.isNull(QStringLiteral("数据处理时间"));
    return stateOf(c);
}

ListedTicket ticketOf(const db::Row &r)
{
    ListedTicket t;
    t.id = r.toInt(QStringLiteral("ID"));
    t.seq = int(r.toInt(QStringLiteral("序")));
    t.number = r.text(QStringLiteral("编号"));
    t.office = r.text(QStringLiteral("管理处"));
    t.officeName = r.text(QStringLiteral("GYD_Name"));
    t.space = r.text(QStringLiteral("车位"));
    t.plate = r.text(QStringLiteral("车牌号"));
    t.owner = r.text(QStringLiteral("登记人"));
    if (r.has(QStringLiteral("审批意见")))
        t.opinion = r.text(QStringLiteral("审批意见"));
    return t;
}

const QString kTicketSelect = QStringLiteral(
    "SELECT t.ID, t.序, t.审批意见, r.编号, r.管理处, r.车位, r.车牌号, r.登记人, o.GYD_Name "
    "FROM 停车费优惠签报审批单 t INNER JOIN 停车费优惠签报记录 r ON t.编号 = r.编号 "
    "LEFT JOIN 设置管理处 o ON o.GYD_DH = r.管理处 ");

// A bill that is out covers a row of the month (registration, item and
// month given as SQL expressions over the writing statement): a bill printed
// and not recorded kept over it ("已打印票据", not a refund's negative
// invoice), or a bill issued in advance that its unpaid rows carry. The
// customer holds that bill for the month's amount as it stands: a discount
// leaves the month alone until the bill is recorded or voided.
QString monthBilledOut(const QString &registration, const QString &item, const QString &month)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM WYZJ bill_m WHERE bill_m.DJ_ID = %1 AND bill_m.ZJ_LX = %2 AND bill_m.ZJ_CNY = %3 "
                          "AND ((bill_m.ZJ_SKRQ IS NULL AND COALESCE(bill_m.发票号码, '') <> '') OR %4))")
        .arg(registration, item, month, ledger::heldByKeptBill(QStringLiteral("bill_m")));
}

QString monthOfRowBilledOut(const QString &alias)
{
    return monthBilledOut(alias + QStringLiteral(".DJ_ID"), alias + QStringLiteral(".ZJ_LX"), alias + QStringLiteral(".ZJ_CNY"));
}

// Why a discount cannot be applied now, and what to do first.
QString notAdjustableNow(const ApplyResult &r)
{
    QString text = QStringLiteral("签报没有处理，没有做任何调整：");
    if (!r.paidMonths.isEmpty())
        text += QStringLiteral("\r\n%1 已扫码收款尚未收费确认，或有结果未知的扫码支付或电子发票")
                    .arg(r.paidMonths.join(QStringLiteral("、")));
    if (!r.waitingMonths.isEmpty())
        text += QStringLiteral("\r\n%1 有正在等待结果的扫码支付或电子发票（发出它的收费窗口还在等待支付或开票服务的答复）")
                    .arg(r.waitingMonths.join(QStringLiteral("、")));
    if (!r.billedMonths.isEmpty())
        text += QStringLiteral("\r\n%1 有已开出、还没有收款记录的票据（%2）")
                    .arg(r.billedMonths.join(QStringLiteral("、")), r.billsOut.join(QStringLiteral("；")));
    QStringList first;
    if (!r.paidMonths.isEmpty())
        first << QStringLiteral("对这些扫码收款收费确认（或核实这些扫码支付、电子发票的结果）");
    if (!r.billedMonths.isEmpty())
        first << QStringLiteral("按这些票据收款，或记录、作废这些票据");
    QStringList steps;
    if (!first.isEmpty())
        steps << QStringLiteral("在收费窗口") + first.join(QStringLiteral("，并"));
    // Nothing is to be done about a request on its way but to wait for it.
    if (!r.waitingMonths.isEmpty())
        steps << QStringLiteral("等正在等待结果的扫码支付、电子发票在发出它的收费窗口有了结果");
    return text + QStringLiteral("\r\n这些月份的金额现在不能调整。请先%1，然后再按“数据处理”：优惠从%2起全部调整。")
                      .arg(steps.join(QStringLiteral("，并")), r.start.toString(QStringLiteral("yyyy年MM月")));
}

} // namespace

bool percentInRange(Money standard, Money amount, Money above, Money upTo)
{
    // above < (standard - amount) * 100 / standard <= upTo, multiplied out
    // (standard > 0) so that nothing is rounded.
    const __int128 s = standard.units();
    const __int128 scaled = (__int128(standard.units()) - amount.units()) * 100 * 10000;
    return __int128(above.units()) * s < scaled && scaled <= __int128(upTo.units()) * s;
}

QString registrationLeftMessage(qint64 registration)
{
    const auto r = db::first(QStringLiteral("SELECT 车主姓名, 牌照号, 结账日期, 注销日期 FROM 车位申请登记表 WHERE 登记ID = ?"),
                             {registration});
    if (!r || (r->isNull(QStringLiteral("结账日期")) && r->isNull(QStringLiteral("注销日期"))))
        return kRegistrationClosedMessage;
    const bool cancelled = !r->isNull(QStringLiteral("注销日期"));
    return QStringLiteral("%1【%2】的登记已于 %3 %4（可能是在其他工作站办理的），不能再调整收费标准：这张签报没有做数据处理，"
                          "应收和收费标准都没有改变。")
        .arg(r->text(QStringLiteral("车主姓名")).trimmed(), r->text(QStringLiteral("牌照号")).trimmed(),
             r->date(cancelled ? QStringLiteral("注销日期") : QStringLiteral("结账日期")).toString(QStringLiteral("yyyy-MM-dd")),
             cancelled ? QStringLiteral("注销") : QStringLiteral("结账"));
}

QString noPathMessage(const QString &percent)
{
    return QStringLiteral("未找到调整幅度") + percent + QStringLiteral("适合的审批路径设置，暂时不能提交审批");
}

QString severalPathsMessage(const QString &percent)
{
    return QStringLiteral("调整幅度") + percent + QStringLiteral("适合多个审批路径设置，请核对审批路径的范围。暂时不能提交审批");
}

QList<ApprovalStep> approvalPathOf(const QString &number)
{
    const std::optional<db::Row> rec = recordOf(number);
    if (!rec || stateOfRow(*rec) != RequestState::Draft)
        throw Refused(kNotDraftMessage);
    const QString percent =
        rec->isNull(QStringLiteral("调整幅度")) ? QString() : plainNumber(rec->money(QStringLiteral("调整幅度")));

    // 1. The path whose range holds the discount: 大于 < x <= 小于, x the
    // exact percentage of the stored standard and amount (调整幅度 is
    // rounded for display).
    QStringList paths;
    const Money standard = rec->money(QStringLiteral("收费标准"));
    if (standard.isZero() || standard.isNegative()) {
        for (const db::Row &r : db::select(QStringLiteral("SELECT s.编号 FROM 停车费优惠签报审批路径设置 s INNER JOIN 停车费优惠签报记录 r "
                                                          "ON s.大于 < r.调整幅度 AND s.小于 >= r.调整幅度 WHERE r.编号 = ? "
                                                          "ORDER BY s.编号"),
                                           {number}))
            paths << r.text(QStringLiteral("编号"));
    } else {
        const Money amount = rec->money(QStringLiteral("实收金额"));
        for (const db::Row &r : db::select(QStringLiteral("SELECT 编号, 大于, 小于 FROM 停车费优惠签报审批路径设置 ORDER BY 编号")))
            if (percentInRange(standard, amount, r.money(QStringLiteral("大于")), r.money(QStringLiteral("小于"))))
                paths << r.text(QStringLiteral("编号"));
    }
    if (paths.isEmpty())
        throw Refused(noPathMessage(percent));
    if (paths.size() > 1)
        throw Refused(severalPathsMessage(percent));
    const QString path = paths.first();

    // 2. The request's garage among the office's garages as they are now.
    const QString office = rec->text(QStringLiteral("管理处"));
    const QString garageText = rec->text(QStringLiteral("车库"));
    std::optional<GarageEntry> garage;
    for (const GarageEntry &g : loadGarages(office))
        if (g.itemText() == garageText) {
            garage = g;
            break;
        }
    if (!garage)
        throw Refused(kGarageGoneMessage);

    // 3. The head of the office's department first, when the garage asks for it.
    QList<ApprovalStep> steps;
    if (garage->headApproval) {
        const db::Rows heads = db::select(
            QStringLiteral("SELECT p.岗位代号, p.职能部门代号 FROM 岗位信息new p "
                           "INNER JOIN 设置管理处 o ON p.职能部门代号 = o.对应部门代号 "
                           "WHERE o.GYD_DH = ? AND p.部门主管 = 1 AND (p.终止日期 IS NULL OR p.终止日期 > ?) "
                           "ORDER BY p.岗位代号"),
            {office, db::dateValue(clock_::today())});
        if (heads.isEmpty())
            throw Refused(kNoHeadMessage);
        if (heads.size() > 1)
            throw Refused(kSeveralHeadsMessage);
        steps << ApprovalStep{0, heads.first().text(QStringLiteral("职能部门代号")), heads.first().text(QStringLiteral("岗位代号"))};
    }

    // 4. The path's steps in order.
    for (const db::Row &r : db::select(QStringLiteral("SELECT 序, 部门, 岗位 FROM 停车费优惠签报审批路径设置详细 "
                                                      "WHERE 编号 = ? ORDER BY 序, ID"),
                                       {path}))
        steps << ApprovalStep{int(r.toInt(QStringLiteral("序"))), r.text(QStringLiteral("部门")), r.text(QStringLiteral("岗位"))};
    if (steps.isEmpty())
        throw Refused(kNoStepsMessage);
    return steps;
}

QList<ApprovalStep> submitRequest(const QString &number, const QDate &today)
{
    db::Transaction t;
    // The request's row is locked first, in a statement of its own: a save of
    // the draft at another workstation is waited for, and the path is then
    // chosen on the discount the request holds as it is submitted, never on
    // the one read before that save.
    db::select(QStringLiteral("SELECT 编号 FROM 停车费优惠签报记录 WHERE 编号 = ?") + db::dialect::forUpdate(), {number});
    const QList<ApprovalStep> steps = approvalPathOf(number);
    // Marking it submitted claims the draft: a second workstation
    // submitting the same draft finds it submitted and writes nothing.
    const int n = db::exec(QStringLiteral("UPDATE 停车费优惠签报记录 SET 提交时间 = ? WHERE 编号 = ? AND 作废日期 IS NULL "
                                          "AND 提交时间 IS NULL"),
                           {db::dateValue(today), number});
    if (n != 1)
        throw Refused(kNotDraftMessage);
    for (const ApprovalStep &s : steps)
        db::exec(QStringLiteral("INSERT INTO 停车费优惠签报审批路径 (编号, 序, 部门, 岗位) VALUES (?, ?, ?, ?)"),
                 {number, s.seq, s.dept, s.post});
    const ApprovalStep &first = steps.first();
    db::exec(QStringLiteral("INSERT INTO 停车费优惠签报审批单 (编号, 部门, 岗位, 序) VALUES (?, ?, ?, ?)"),
             {number, first.dept, first.post, first.seq});
    t.commit();
    return steps;
}

QString ListedTicket::nodeText() const
{
    return ListedRequest{number, space, owner, plate}.nodeText();
}

QList<ListedTicket> pendingTickets(const QString &post)
{
    QList<ListedTicket> out;
    for (const db::Row &r : db::select(kTicketSelect + QStringLiteral("WHERE t.审批时间 IS NULL AND t.岗位 = ? "
                                                                      "ORDER BY r.管理处, r.编号, t.序, t.ID"),
                                       {post}))
        out << ticketOf(r);
    return out;
}

QList<ListedTicket> decidedTickets(const QString &post, const DecidedFilter &f)
{
    QString sql = kTicketSelect + QStringLiteral("WHERE t.审批时间 IS NOT NULL AND t.岗位 = ?");
    QVariantList binds{post};
    if (f.byStart) {
        if (!f.startFrom.isValid() || !f.startTo.isValid())
            return {};
        sql += QStringLiteral(" AND r.调整时间 >= ? AND r.调整时间 <= ?");
        binds << db::dateValue(f.startFrom) << db::dateValue(f.startTo);
    }
    if (f.byPlate) {
        sql += QStringLiteral(" AND r.车牌号 = ?");
        binds << f.plate;
    }
    if (f.byDecision) {
        if (!f.decidedFrom.isValid() || !f.decidedTo.isValid())
            return {};
        // Whole days: from the start of the first to before the day after the last.
        sql += QStringLiteral(" AND t.审批时间 >= ? AND t.审批时间 < ?");
        binds << db::dateTimeValue(f.decidedFrom.startOfDay()) << db::dateTimeValue(f.decidedTo.addDays(1).startOfDay());
    }
    sql += QStringLiteral(" ORDER BY r.管理处, r.编号, t.序, t.ID");
    QList<ListedTicket> out;
    for (const db::Row &r : db::select(sql, binds))
        out << ticketOf(r);
    return out;
}

DecisionResult decideTicket(qint64 ticketId, bool approve, const QString &opinion, const Decider &who)
{
    db::Transaction t;
    const auto ticket = db::first(QStringLiteral("SELECT 编号, 序 FROM 停车费优惠签报审批单 WHERE ID = ?"), {ticketId});
    if (!ticket)
        throw Refused(kStaleTicketMessage);
    const QString number = ticket->text(QStringLiteral("编号"));
    const int seq = int(ticket->toInt(QStringLiteral("序")));
    // The check and the decision in one statement: still pending, addressed
    // to this post, its request still under approval.
    const int n = db::exec(
        QStringLiteral("UPDATE 停车费优惠签报审批单 SET 审批意见 = ?, 审批时间 = ?, 审批结果 = ?, 审批人 = ?, 审批人工号 = ? "
                       "WHERE ID = ? AND 审批时间 IS NULL AND 岗位 = ? AND EXISTS (SELECT 1 FROM 停车费优惠签报记录 r "
                       "WHERE r.编号 = 停车费优惠签报审批单.编号 AND r.作废日期 IS NULL AND r.提交时间 IS NOT NULL "
                       "AND r.审批时间 IS NULL)"),
        {opinion, db::dateTimeValue(who.now), approve ? 1 : 0, who.userName, who.userId, ticketId, who.post});
    if (n != 1)
        throw Refused(kStaleTicketMessage);

    DecisionResult result;
    std::optional<db::Row> next;
    if (approve)
        next = db::first(QStringLiteral("SELECT 序, 部门, 岗位 FROM 停车费优惠签报审批路径 WHERE 编号 = ? AND 序 > ? "
                                        "ORDER BY 序, ID LIMIT 1"),
                         {number, seq});
    if (next) {
        ApprovalStep s{int(next->toInt(QStringLiteral("序"))), next->text(QStringLiteral("部门")), next->text(QStringLiteral("岗位"))};
        db::exec(QStringLiteral("INSERT INTO 停车费优惠签报审批单 (编号, 部门, 岗位, 序) VALUES (?, ?, ?, ?)"),
                 {number, s.dept, s.post, s.seq});
        result.next = s;
        result.state = RequestState::UnderApproval;
    } else {
        const int m = db::exec(QStringLiteral("UPDATE 停车费优惠签报记录 SET 审批时间 = ?, 审批通过 = ? WHERE 编号 = ? "
                                              "AND 作废日期 IS NULL AND 提交时间 IS NOT NULL AND 审批时间 IS NULL"),
                               {db::dateTimeValue(who.now), approve ? 1 : 0, number});
        if (m != 1)
            throw Refused(kStaleTicketMessage);
        result.state = approve ? RequestState::ApprovedPending : RequestState::Rejected;
    }
    t.commit();
    return result;
}

ApplyResult applyRequest(const QString &number, const QString &userId, const QDate &today)
{
    db::Transaction t;
    const std::optional<db::Row> rec = recordOf(number);
    if (!rec || stateOfRow(*rec) != RequestState::ApprovedPending)
        throw Refused(kNotApprovedMessage);
    const qint64 registration = rec->toInt(QStringLiteral("DJ_ID"));
    const QString item = rec->text(QStringLiteral("收费项目"));
    const Money amount = rec->money(QStringLiteral("实收金额"));
    ApplyResult result;
    result.start = rec->date(QStringLiteral("调整时间"));

    // The registration row stays locked to the end: a second application to
    // the same registration waits here and then reads the ledger this one
    // leaves, and a settlement or cancellation cannot slip in between.
    const std::optional<db::Row> reg = db::firstLocking(lockwait::kRegistration, 
        QStringLiteral("SELECT 登记ID, 结账日期, 注销日期 FROM 车位申请登记表 WHERE 登记ID = ?") + db::dialect::forUpdate(),
        {registration});
    if (!reg)
        throw Refused(kRegistrationGoneMessage);
    if (!reg->isNull(QStringLiteral("结账日期")) || !reg->isNull(QStringLiteral("注销日期")))
        throw Refused(registrationLeftMessage(registration));
    if (!isWholeCents(amount))
        throw Refused(kAmountCentsMessage);
    // The discount replaces the item's current charge row from the start date:
    // that row must still be current and must have begun by then.
    const std::optional<db::Row> current = db::first(
        QStringLiteral("SELECT ID, 开始日期 FROM 车位收费项目表 WHERE 登记ID = ? AND 项目代号 = ? AND 终止日期 IS NULL "
                       "ORDER BY 开始日期 DESC, ID DESC LIMIT 1"),
        {registration, item});
    if (!current)
        throw Refused(kItemNotCurrentMessage);
    const QDate currentStart = current->date(QStringLiteral("开始日期"));
    if (currentStart.isValid() && result.start < currentStart)
        throw Refused(startBeforeItemMessage(currentStart));

    // Claimed in the same statement that tests it: a second apply finds it done.
    const int n = db::exec(QStringLiteral("UPDATE 停车费优惠签报记录 SET 数据处理时间 = ?, 数据处理人 = ? WHERE 编号 = ? "
                                          "AND 作废日期 IS NULL AND 审批时间 IS NOT NULL AND 审批通过 = 1 "
                                          "AND 数据处理时间 IS NULL"),
                           {db::dateValue(today), userId, number});
    if (n != 1)
        throw Refused(kNotApprovedMessage);

    const QString firstMonth = result.start.toString(QStringLiteral("yyyyMM"));

    // The item's months from the start on stay locked to the end (on
    // PostgreSQL, in key order as every writer of the ledger takes them): a
    // scan stamping one of them, or a collection, at another workstation is
    // waited for and then seen by what follows.
    db::selectLocking(lockwait::kMonths, QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = ? AND ZJ_LX = ? AND ZJ_CNY >= ? ORDER BY ZJ_ID") +
                                             db::dialect::forUpdate(),
                                         {registration, item, firstMonth});

    // The months from the start month on, each with every row it holds
    // (the generated receivable and any difference rows of earlier changes).
    // A month a settlement has taken (on its refund voucher, or settled) is
    // left as it is: its money is settled there, and a difference row would
    // credit it a second time. A month whose money may already have moved
    // (one the customer has paid by a scan not yet confirmed, or one held by
    // a scan or e-invoice whose outcome is not known or still on its way),
    // or that a bill out covers (the customer holds a bill for its amount),
    // cannot take the new amount now; left out, nothing would ever bring the
    // discount to it once its payment or bill is settled, so the whole
    // application is refused until they are (below).
    const db::Rows rows = db::select(
        QStringLiteral("SELECT ZJ_ID, ZH_ID, ZJ_CNY, ZJ_JE, ZJ_LX, ZJ_SKRQ, ZJ_Bdrq, FWXZ_DH, 备注, DJ_ID, 客户编号 FROM WYZJ "
                       "WHERE DJ_ID = ? AND ZJ_LX = ? AND ZJ_CNY >= ? AND NOT EXISTS (SELECT 1 FROM WYZJ s "
                       "WHERE s.DJ_ID = WYZJ.DJ_ID AND s.ZJ_LX = WYZJ.ZJ_LX AND s.ZJ_CNY = WYZJ.ZJ_CNY "
                       "AND (s.ZJ_Jzrq IS NOT NULL OR TRIM(s.退款凭证编号) <> '')) AND ") +
            ledger::wholeMonthOfRowFreeOfPayments(QStringLiteral("WYZJ")) + QStringLiteral(" AND NOT ") +
            monthOfRowBilledOut(QStringLiteral("WYZJ")) + QStringLiteral(" ORDER BY ZJ_CNY, ZJ_ID"),
        {registration, item, firstMonth});
    for (const db::Row &r : db::select(QStringLiteral("SELECT DISTINCT ZJ_CNY FROM WYZJ WHERE DJ_ID = ? AND ZJ_LX = ? AND ZJ_CNY >= ? "
                                                      "AND (ZJ_Jzrq IS NOT NULL OR TRIM(退款凭证编号) <> '') ORDER BY ZJ_CNY"),
                                       {registration, item, firstMonth}))
        result.leftMonths << r.text(0);
    for (const db::Row &r : db::select(QStringLiteral("SELECT DISTINCT ZJ_CNY FROM WYZJ WHERE DJ_ID = ? AND ZJ_LX = ? AND ZJ_CNY >= ? "
                                                      "AND ZJ_SKRQ IS NULL AND NOT ") +
                                           ledger::monthFreeOfPayments(QStringLiteral("WYZJ")) +
                                           QStringLiteral(" ORDER BY ZJ_CNY"),
                                       {registration, item, firstMonth}))
        if (!result.leftMonths.contains(r.text(0)))
            result.paidMonths << r.text(0);
    // Of those, a month a request still on its way holds is told as
    // waiting: its outcome is not unknown yet, its desk waits for it.
    const auto onItsWay = [&](const QString &fromMonth, const QString &toMonth) {
        for (const db::Row &r : db::select(
                 QStringLiteral("SELECT DISTINCT w.ZJ_CNY FROM WYZJ w JOIN 待核实事项应收 a ON a.ZJ_ID = w.ZJ_ID "
                                "JOIN 待核实事项 h ON h.ID = a.事项ID WHERE w.DJ_ID = ? AND w.ZJ_LX = ? AND w.ZJ_CNY >= ? "
                                "AND w.ZJ_CNY <= ? AND w.ZJ_SKRQ IS NULL AND h.核实时间 IS NULL AND h.类型 IN (?, ?) AND ") +
                     ledger::requestOnItsWay(QStringLiteral("h")) + QStringLiteral(" ORDER BY w.ZJ_CNY"),
                 {registration, item, fromMonth, toMonth, ledger::scanPayHold(), ledger::eInvoiceHold()})) {
            const QString m = r.text(0);
            if (result.paidMonths.removeAll(m) > 0 && !result.waitingMonths.contains(m))
                result.waitingMonths << m;
        }
    };
    if (!result.paidMonths.isEmpty())
        onItsWay(firstMonth, QStringLiteral("999999"));
    // A month a bill that is out covers (printed and not recorded, or issued
    // in advance): the customer holds a bill for its amount as it stands.
    // Named with its bills, so that they are recorded or voided first.
    const auto billsOut = [&](const QString &fromMonth, const QString &toMonth) {
        QStringList months, bills;
        for (const db::Row &r : db::select(
                 QStringLiteral("SELECT DISTINCT w.ZJ_CNY, h.ID, h.明细, CASE WHEN COALESCE(h.结果未知, 0) = 1 AND ") +
                     ledger::requestOnItsWay(QStringLiteral("h")) +
                     QStringLiteral(" THEN 1 ELSE 0 END AS 在途 FROM WYZJ w JOIN 待核实事项应收 a ON a.ZJ_ID = w.ZJ_ID "
                                    "JOIN 待核实事项 h ON h.ID = a.事项ID WHERE w.DJ_ID = ? AND w.ZJ_LX = ? AND w.ZJ_CNY >= ? "
                                    "AND w.ZJ_CNY <= ? AND h.类型 = ? AND h.核实时间 IS NULL AND COALESCE(h.票据用途, '') <> '退票' "
                                    "ORDER BY w.ZJ_CNY, h.ID"),
                 {registration, item, fromMonth, toMonth, ledger::keptBillHold()})) {
            months << r.text(0);
            // One still being printed at its desk is told so: it is
            // recorded or voided there once it is known what came out.
            bills << r.text(QStringLiteral("明细")).trimmed() +
                         (r.toInt(QStringLiteral("在途")) != 0 ? QStringLiteral("，正在其他工作站打印，请在那里打印完成后再应用")
                                                               : QString());
        }
        for (const db::Row &r : db::select(QStringLiteral("SELECT DISTINCT ZJ_CNY, 票据入库单编号, 发票号码 FROM WYZJ WHERE DJ_ID = ? "
                                                          "AND ZJ_LX = ? AND ZJ_CNY >= ? AND ZJ_CNY <= ? AND ZJ_SKRQ IS NULL "
                                                          "AND COALESCE(发票号码, '') <> '' ORDER BY ZJ_CNY"),
                                           {registration, item, fromMonth, toMonth})) {
            months << r.text(0);
            bills << QStringLiteral("预开票据 %1 %2").arg(r.text(1).trimmed(), r.text(2).trimmed()).simplified();
        }
        for (const QString &m : months)
            if (!result.leftMonths.contains(m) && !result.paidMonths.contains(m) && !result.waitingMonths.contains(m) &&
                !result.billedMonths.contains(m))
                result.billedMonths << m;
        for (const QString &b : bills)
            if (!b.isEmpty() && !result.billsOut.contains(b))
                result.billsOut << b;
        std::sort(result.billedMonths.begin(), result.billedMonths.end());
        return !months.isEmpty();
    };
    billsOut(firstMonth, QStringLiteral("999999"));
    if (!result.paidMonths.isEmpty() || !result.waitingMonths.isEmpty() || !result.billedMonths.isEmpty())
        throw Refused(notAdjustableNow(result));
    // A month a payment or a bill reached meanwhile, between the read and
    // the write: the application is refused the same way (the transaction
    // rolls back whatever it wrote).
    const auto reachedMeanwhile = [&](const QString &month) {
        const bool pending = db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = ? AND ZJ_LX = ? AND ZJ_CNY = ? "
                                                       "AND ZJ_SKRQ IS NULL AND NOT ") +
                                            ledger::monthFreeOfPayments(QStringLiteral("WYZJ")),
                                        {registration, item, month})
                                 .toInt() > 0;
        if (pending) {
            if (!result.paidMonths.contains(month) && !result.waitingMonths.contains(month)) {
                result.paidMonths << month;
                onItsWay(month, month);
            }
            return true;
        }
        return billsOut(month, month);
    };
    const bool pg = db::engine() == db::Engine::PostgreSQL;
    const auto v = [pg](const char *type) {
        return pg ? QStringLiteral("CAST(? AS %1)").arg(QLatin1String(type)) : QStringLiteral("?");
    };
    QMap<QString, QList<db::Row>> months;
    for (const db::Row &r : rows)
        months[r.text(QStringLiteral("ZJ_CNY"))] << r;
    for (auto it = months.cbegin(); it != months.cend(); ++it) {
        Money total;
        const db::Row *unpaid = nullptr;   // the month's own receivable, still unpaid
        for (const db::Row &r : it.value()) {
            total += r.money(QStringLiteral("ZJ_JE"));
            if (!unpaid && r.isNull(QStringLiteral("ZJ_SKRQ")) && r.isNull(QStringLiteral("ZJ_Bdrq")))
                unpaid = &r;
        }
        const Money difference = amount - total;
        if (difference.isZero())
            continue;
        if (unpaid) {
            // Written only while the month is still free of payments and
            // its registration is neither settled nor cancelled: the checks
            // are part of the write (the registration row's lock above is
            // not the guard).
            const Money value = unpaid->money(QStringLiteral("ZJ_JE")) + difference;
            const int m = db::exec(QStringLiteral("UPDATE WYZJ SET ZJ_JE = ?, ZJ_DX = ? WHERE ZJ_ID = ? AND ZJ_SKRQ IS NULL "
                                                  "AND ") + db::moneyIs(QStringLiteral("COALESCE(ZJ_JE, 0)")) +
                                       QStringLiteral(" AND ZJ_Jzrq IS NULL "
                                                      "AND (退款凭证编号 IS NULL OR TRIM(退款凭证编号) = '') AND ") +
                                       ledger::monthFreeOfPayments(QStringLiteral("WYZJ")) + QStringLiteral(" AND ") +
                                       ledger::wholeMonthOfRowFreeOfPayments(QStringLiteral("WYZJ")) + QStringLiteral(" AND NOT ") +
                                       monthOfRowBilledOut(QStringLiteral("WYZJ")) + QStringLiteral(" AND NOT ") +
                                       ledger::settlementInvoiceKept(QStringLiteral("WYZJ.DJ_ID")) + QStringLiteral(" AND ") +
                                       ledger::registrationLive(QStringLiteral("WYZJ.DJ_ID")),
                                   {value.toVariant(), AmountToChineseCapitals(value), unpaid->toInt(QStringLiteral("ZJ_ID")),
                                    db::moneyBind(unpaid->money(QStringLiteral("ZJ_JE")))});
            if (m != 1) {
                if (!ledger::registrationLeftRefusal(registration, {}).isEmpty())
                    throw Refused(registrationLeftMessage(registration));
                if (const QString kept = ledger::settlementInvoiceKeptRefusal(registration, QStringLiteral("应用优惠")); !kept.isEmpty())
                    throw Refused(kept);
                if (reachedMeanwhile(it.key()))
                    throw Refused(notAdjustableNow(result));
                throw db::Error(QStringLiteral("应收记录已被收款或删除，请重新处理"));
            }
            ++result.adjustedRows;
        } else {
            const db::Row &from = it.value().first();
            // A difference row carries no words (ZJ_DX) of its own. It is
            // added only for a month the registration is still billed for,
            // and while no row of the month waits for a payment: both
            // checked by the insert itself.
            const int added = db::exec(
                QStringLiteral("INSERT INTO WYZJ (ZH_ID, ZJ_CNY, ZJ_JE, ZJ_LX, ZJ_Bdrq, FWXZ_DH, 备注, DJ_ID, 客户编号) "
                               "SELECT %1, m.k, %2, %3, %4, %5, %6, r.登记ID, %7 FROM 车位申请登记表 r "
                               "CROSS JOIN (SELECT CAST(? AS VARCHAR(6)) AS k) m WHERE r.登记ID = ? AND %8 AND NOT %9 AND ")
                        .arg(v("VARCHAR(30)"), v("NUMERIC(19,4)"), v("VARCHAR(20)"), v("DATE"), v("VARCHAR(20)"),
                             v("VARCHAR(500)"), v("VARCHAR(50)"),
                             receivable_span::RegistrationStillBilled(QStringLiteral("r"), QStringLiteral("m.k")),
                             monthBilledOut(QStringLiteral("r.登记ID"), v("VARCHAR(20)"), QStringLiteral("m.k"))) +
                    ledger::wholeMonthFreeOfPayments() + QStringLiteral(" AND NOT ") +
                    ledger::settlementInvoiceKept(QStringLiteral("r.登记ID")) + QStringLiteral(" AND ") +
                    ledger::registrationLive(QStringLiteral("r.登记ID")),
                {from.value(QStringLiteral("ZH_ID")), difference.toVariant(), item, db::dateValue(today),
                 from.value(QStringLiteral("FWXZ_DH")), from.value(QStringLiteral("备注")),
                 from.value(QStringLiteral("客户编号")), it.key(), registration, item, registration, item, it.key()});
            if (added != 1) {
                if (!ledger::registrationLeftRefusal(registration, {}).isEmpty())
                    throw Refused(registrationLeftMessage(registration));
                if (const QString kept = ledger::settlementInvoiceKeptRefusal(registration, QStringLiteral("应用优惠")); !kept.isEmpty())
                    throw Refused(kept);
                if (reachedMeanwhile(it.key()))
                    throw Refused(notAdjustableNow(result));
                throw Refused(kRegistrationClosedMessage);
            }
            ++result.differenceRows;
        }
    }

    // The current amount ends the day before the new one begins, but never
    // before its own start: a row replaced on its first day keeps that day,
    // and the later row is the one that counts for the month.
    QDate end = result.start.addDays(-1);
    if (currentStart.isValid() && end < currentStart)
        end = currentStart;
    // The row read above, only while it is still current: an item ended
    // meanwhile at another workstation ("删除收费标准") is not started again.
    if (db::exec(QStringLiteral("UPDATE 车位收费项目表 SET 终止日期 = ? WHERE ID = ? AND 登记ID = ? AND 项目代号 = ? "
                                "AND 终止日期 IS NULL"),
                 {db::dateValue(end), current->toInt(QStringLiteral("ID")), registration, item})
        != 1)
        throw Refused(kItemNotCurrentMessage);
    db::exec(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (?, ?, ?, ?, NULL)"),
             {registration, item, amount.toVariant(), db::dateValue(result.start)});
    t.commit();
    return result;
}

} // namespace discounts
