#include "settlement/settlement_store.h"

#include "collection/bill_stock.h"
#include "collection/collection_recording.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "common/lock_waits.h"
#include "common/ledger_guards.h"
#include "common/open_matters.h"
#include "platform/clock.h"

#include <algorithm>

namespace settlement {

namespace {

QVariant text(const QString &s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

QString placeholders(qsizetype n)
{
    QStringList q;
    for (qsizetype i = 0; i < n; ++i)
        q << QStringLiteral("?");
    return q.join(u',');
}

QVariantList keys(const QList<qint64> &ids)
{
    QVariantList out;
    for (qint64 id : ids)
        out << id;
    return out;
}

Registration registrationOf(const db::Row &r)
{
    Registration g;
    g.id = r.toInt(QStringLiteral("登记ID"));
    g.office = r.text(QStringLiteral("管理处")).trimmed();
    g.garage = r.text(QStringLiteral("车库编号")).trimmed();
    g.space = r.text(QStringLiteral("车位编号")).trimmed();
    g.owner = r.text(QStringLiteral("车主姓名"));
    g.address = r.text(QStringLiteral("地址"));
    g.plate = r.text(QStringLiteral("牌照号"));
    g.vehicleType = r.text(QStringLiteral("车型"));
    g.registeredOn = r.date(QStringLiteral("登记日期"));
    g.settledOn = r.date(QStringLiteral("结账日期"));
    g.cancelledOn = r.date(QStringLiteral("注销日期"));
    g.cancelled = !r.isNull(QStringLiteral("注销日期"));
    return g;
}

const QString kRegistrationColumns = QStringLiteral(
    "SELECT 登记ID, 管理处, 车库编号, 车位编号, 车主姓名, 地址, 牌照号, 车型, 登记日期, 结账日期, 注销日期 "
    "FROM 车位申请登记表 ");

const QString kLedgerSelect = QStringLiteral(
    "SELECT WYZJ.ZJ_ID, WYZJ.ZJ_CNY, WYZJ.ZJ_JE, WYZJ.ZJ_LX, WYZJ.ZJ_SKRQ, WYZJ.ZJ_Jzrq, WYZJ.退款凭证编号, "
    "SETUPSFXM.XM, SETUPSFXM.对应科目 FROM WYZJ INNER JOIN SETUPSFXM ON WYZJ.ZJ_LX = SETUPSFXM.DH ");

// Runs an update or delete that must touch every listed row.
void execAll(const QString &sql, const QVariantList &front, const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return;
    const int n = db::exec(sql.arg(placeholders(ids.size())), front + keys(ids));
    if (n != ids.size())
        throw StepRefused(kRowsChanged);
}

// What a listed month must still be for a step to act on it.
enum class Expect { Unpaid, PaidWithoutVoucher, PaidWithVoucher };

// Re-reads the months a step acts on (locked on PostgreSQL until the step
// ends, in key order as every writer of the ledger takes them) and refuses
// unless each is still as listed: there, unsettled, its amount as shown, and
// paid or not as the step needs.
void checkRows(const ShownState &shown, const QList<qint64> &ids, Expect expect)
{
    if (ids.isEmpty())
        return;
    const db::WaitingFor waiting(lockwait::kMonths);
    const db::Rows rows = db::select(QStringLiteral("SELECT ZJ_ID, ZJ_JE, ZJ_SKRQ, ZJ_Jzrq, 退款凭证编号 FROM WYZJ "
                                                    "WHERE ZJ_ID IN (%1) ORDER BY ZJ_ID%2")
                                         .arg(placeholders(ids.size()), db::dialect::forUpdate()),
                                     keys(ids));
    if (rows.size() != ids.size())
        throw StepRefused(kRowsChanged);
    for (const db::Row &r : rows) {
        const qint64 id = r.toInt(QStringLiteral("ZJ_ID"));
        const bool paid = !r.isNull(QStringLiteral("ZJ_SKRQ"));
        const bool filed = !r.text(QStringLiteral("退款凭证编号")).trimmed().isEmpty();
        bool ok = !r.isNull(QStringLiteral("ZJ_ID")) && r.isNull(QStringLiteral("ZJ_Jzrq"))
                  && shown.rows.contains(id) && shown.rows.value(id).amount == r.money(QStringLiteral("ZJ_JE"));
        switch (expect) {
        case Expect::Unpaid: ok = ok && !paid; break;
        case Expect::PaidWithoutVoucher: ok = ok && paid && !filed; break;
        case Expect::PaidWithVoucher: ok = ok && paid && filed; break;
        }
        if (!ok)
            throw StepRefused(kRowsChanged);
    }
}

} // namespace

namespace {

// SQL over the WYZJ row `alias`, with its binds: a month of the registration
// that a listing by its key does not carry (not of its own charge items:
// an item changed or removed after its months were generated) and that the
// settlement as of `settlementMonth` would have to settle: still due
// (unpaid, not written off), or paid for a month it refunds and not
// refunded yet.
QString leftOutOfListing(const QString &alias, qint64 registrationId, const QString &settlementMonth, QVariantList &binds)
{
    binds << registrationId << registrationId << settlementMonth;
    return QStringLiteral("(%1.DJ_ID = ? AND NOT EXISTS (SELECT 1 FROM 车位收费项目表 lo_c WHERE lo_c.登记ID = ? "
                          "AND lo_c.项目代号 = %1.ZJ_LX) AND %1.ZJ_Jzrq IS NULL "
                          "AND (%1.ZJ_SKRQ IS NULL OR (%1.ZJ_CNY >= ? AND NOT %2)))")
        .arg(alias, ledger::monthRefunded(alias));
}

} // namespace

QString MonthsLeftOutRefusal(qint64 registrationId, bool ownItemsOnly, const QDate &settlingAsOf)
{
    if (!ownItemsOnly || registrationId <= 0 || !settlingAsOf.isValid())
        return {};
    QVariantList binds;
    const QString which = leftOutOfListing(QStringLiteral("w"), registrationId,
                                           settlingAsOf.toString(QStringLiteral("yyyyMM")), binds);
    QStringList months;
    for (const db::Row &r : db::select(QStringLiteral("SELECT w.ZJ_LX, w.ZJ_CNY, w.ZJ_JE, w.ZJ_SKRQ, s.XM FROM WYZJ w "
                                                      "LEFT JOIN SETUPSFXM s ON s.DH = w.ZJ_LX WHERE ") +
                                           which + QStringLiteral(" ORDER BY w.ZJ_LX, w.ZJ_CNY, w.ZJ_ID"),
                                       binds)) {
        const QString item = r.text(QStringLiteral("XM")).trimmed().isEmpty() ? r.text(QStringLiteral("ZJ_LX"))
                                                                              : r.text(QStringLiteral("XM")).trimmed();
        months << QStringLiteral("%1 %2 %3 元（%4）")
                      .arg(item, r.text(QStringLiteral("ZJ_CNY")), r.money(QStringLiteral("ZJ_JE")).toString(2),
                           r.isNull(QStringLiteral("ZJ_SKRQ")) ? QStringLiteral("未收款")
                                                               : QStringLiteral("已于 %1 预收，结账应退款")
                                                                     .arg(r.date(QStringLiteral("ZJ_SKRQ")).toString(QStringLiteral("yyyy-MM-dd"))));
    }
    if (months.isEmpty())
        return {};
    return QStringLiteral("该登记还有不在结账列表中的月份（它们的收费项目已不是该登记的收费项目），结账不能进行：\n%1\n"
                          "结账只列出该登记现有收费项目的月份。请先在登记窗口把这些收费项目加回该登记（结账列表就会列出并补收、调整或退还它们），"
                          "未收款的月份也可以先在收费窗口收款，然后再结账")
        .arg(months.join(u'\n'));
}

StepRefused::StepRefused(const QString &message, const QString &detail)
    : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail)
{
}

void LockRegistration(const ShownState &shown)
{
    const db::WaitingFor waiting(lockwait::kRegistration);
    const auto r = db::first(QStringLiteral("SELECT 登记ID, 登记日期, 结账日期, 注销日期 FROM 车位申请登记表 WHERE 登记ID = ?%1")
                                 .arg(db::dialect::forUpdate()),
                             {shown.registrationId});
    if (!r || r->date(QStringLiteral("结账日期")) != shown.settledOn)
        throw StepRefused(kRegistrationChanged);
    // The dates as they stand now, under the lock: a registration date moved
    // or a cancellation made at another workstation since the run refuses
    // every step alike, so that no bill or voucher is written for a
    // settlement the clearing refuses.
    if (const QString problem = SettlementDateProblem(shown.settlingAsOf, r->date(QStringLiteral("登记日期")),
                                                      r->date(QStringLiteral("结账日期")),
                                                      r->date(QStringLiteral("注销日期")));
        !problem.isEmpty())
        throw StepRefused(problem);
    // Nor a settlement that would leave months of the registration behind
    // (the listing by key carries only its own charge items').
    if (const QString left = MonthsLeftOutRefusal(shown.registrationId, shown.ownItemsOnly, shown.settlingAsOf); !left.isEmpty())
        throw StepRefused(left);
}

QString AdvanceBillOver(const QList<qint64> &months)
{
    const QList<collection::AdvanceBill> bills = collection::AdvanceBillsOver(months);
    if (bills.isEmpty())
        return {};
    return collection::ReceivableBilledInAdvance(0, bills.first().batch, bills.first().number).message();
}

namespace {

// WriteOffBlockedBy; with `unanswerableOnly`, only what no answer of the
// settlement's questions about bills out settles.
QString writeOffBlockedBy(const QList<qint64> &months, bool unanswerableOnly)
{
    if (months.isEmpty())
        return {};
    const QString cannot = QStringLiteral("，结账不能调整或删除这些月份");
    // A payment or a request over a month: the customer's money may go with
    // it. A request still on its way is waited for (nobody settles it here).
    if (const QString why = collection::CollectionBlockedBy(months); !why.isEmpty())
        return why + cannot + (RequestOnItsWayOver(months) ? QString() : QStringLiteral("，请先在收费窗口处理"));
    // A bill issued in advance: the customer holds a bill for it. Once it
    // is taken back voided, "结账确定" asks about it and voids it.
    if (const QString why = unanswerableOnly ? QString() : AdvanceBillOver(months); !why.isEmpty())
        return why + cannot + QStringLiteral("。请先收回作废该预开票据，再按“结账确定”并回答它已收回作废");
    // A bill printed (or issued) and never recorded: the customer may have
    // paid with it. Told with its months; once it is voided (red-reversed),
    // "结账确定" asks about it and settles it. A VAT export whose answer
    // is unread is read at the front desk first.
    if (const QString why = UnreadExportOver(months); !why.isEmpty())
        return why;
    for (const collection::Hold &h : collection::PrintedBillsOver(months)) {
        // Being printed at another desk: what came out is known there soon.
        if (collection::PrintOnItsWay(h)) {
            if (collection::SentHereEarlier(h))
                return QStringLiteral("%1 的票据 %2 正在打印（%3）").arg(h.月份, collection::PrintedBillText(h), collection::OnItsWayText(h)) +
                       cannot + u'。' + collection::OnItsWayAdvice(h, {});
            return QStringLiteral("%1 的票据 %2 正在其他工作站打印（%3）").arg(h.月份, collection::PrintedBillText(h), collection::OnItsWayText(h)) +
                   cannot + QStringLiteral("，在那里打印完成之前不能结账，请稍后再试");
        }
        if (unanswerableOnly)
            continue;
        if (collection::IsKeptEInvoice(h))
            return QStringLiteral("%1 已开出电子发票 %2，但收款没有记录").arg(h.月份, collection::PrintedBillText(h)) + cannot +
                   QStringLiteral("。请先在电子发票平台冲红该电子发票，再按“结账确定”并回答它已冲红");
        return QStringLiteral("%1 已打印过票据 %2，但收款没有记录").arg(h.月份, collection::PrintedBillText(h)) + cannot +
               QStringLiteral("。请先作废该票据（在税控开票程序中作废或冲红），再按“结账确定”并回答它已作废");
    }
    // Any other matter still open over a month (a kind of request this
    // routine does not know by name): never written off under it. A
    // refund's negative invoice is no bill of its months, and an overcharge
    // to pay back is the payer's, not a month's.
    QVariantList binds;
    const QString marks = db::keyMarks(months, binds);
    binds << collection::hold::printedBill() << collection::hold::scanOvercharge();
    if (const auto other = db::first(QStringLiteral("SELECT h.类型, h.月份, h.明细 FROM 待核实事项应收 a JOIN 待核实事项 h ON h.ID = a.事项ID "
                                                    "WHERE a.ZJ_ID IN (") +
                                         marks + QStringLiteral(") AND h.核实时间 IS NULL AND h.类型 NOT IN (?, ?) ORDER BY h.ID"),
                                     binds))
        return QStringLiteral("%1 有待核实的%2（%3）").arg(other->text(QStringLiteral("月份")), other->text(QStringLiteral("类型")),
                                                     other->text(QStringLiteral("明细"))) +
               cannot + QStringLiteral("，请先在收费窗口处理");
    return {};
}

} // namespace

QString WriteOffBlockedBy(const QList<qint64> &months)
{
    return writeOffBlockedBy(months, false);
}

QString WriteOffBlockedWhateverIsAnswered(const QList<qint64> &months)
{
    return writeOffBlockedBy(months, true);
}

QString OpenMattersRefusal(qint64 registrationId, bool refundsAsked)
{
    QList<open_matters::Matter> apart = open_matters::Of(registrationId);
    apart.removeIf([](const open_matters::Matter &m) { return m.overDueMonth && !m.refund; });
    if (apart.isEmpty() ||
        (refundsAsked && std::all_of(apart.cbegin(), apart.cend(), [](const open_matters::Matter &m) { return m.refund; })))
        return {};
    return QStringLiteral("该登记还有待处理的事项，结账不能进行：\n") + open_matters::Listed(apart) +
           QStringLiteral("\n请先在收费窗口选择该登记处理这些事项（退还款项、核实结果、冲红或作废票据、记录退票），再结账");
}

bool RequestOnItsWayOver(const QList<qint64> &months)
{
    if (months.isEmpty())
        return false;
    QVariantList binds;
    const QString marks = db::keyMarks(months, binds);
    return db::first(QStringLiteral("SELECT h.ID FROM 待核实事项应收 a JOIN 待核实事项 h ON h.ID = a.事项ID WHERE a.ZJ_ID IN (") + marks +
                         QStringLiteral(") AND h.核实时间 IS NULL AND ") + collection::OnItsWayCondition(QStringLiteral("h")),
                     binds)
        .has_value();
}

QString UnreadExportOver(const QList<qint64> &months)
{
    for (const collection::Hold &h : collection::PrintedBillsOver(months)) {
        if (!IsUnreadExport(h))
            continue;
        const QString cannot = QStringLiteral("结账不能为这些月份开票、调整或删除这些月份");
        // Its dialog still waits at the desk that exported it: the answer is
        // that desk's to read, and nobody can act on it here or at the front
        // desk meanwhile.
        if (h.onItsWay)
            return QStringLiteral("%1 的%2，%3。").arg(h.月份, collection::OnItsWayText(h), cannot) +
                   collection::OnItsWayAdvice(h, QStringLiteral("在导出它的工作站收到开票结果之前不能结账，请稍后再试"));
        return QStringLiteral("%1 已导出增值税发票（单据号 %2），还没有读取开票软件的结果（它可能已打印发票），%3。"
                              "请先在收费窗口读取它的开票结果（为这些月份打印增值税发票时接续该单据）")
            .arg(h.月份, h.导出单据号, cannot);
    }
    return {};
}

QStringList LoadGarageItems(const QString &office)
{
    QStringList out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT 车库编号, 车库名 FROM 车库名 WHERE 管理处 = ? AND Sc = 0 "
                                                      "ORDER BY LENGTH(车库编号), 车库编号"),
                                       {office}))
        out << QStringLiteral("[%1] %2").arg(r.text(0).trimmed(), r.text(1));
    return out;
}

QStringList LoadSpaces(const QString &office, const QString &garage)
{
    QStringList out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT 车位编号 FROM 车位说明表 WHERE 车库编号 = ? AND 管理处 = ? "
                                                      "AND Sc = 0 ORDER BY LENGTH(车位编号), 车位编号"),
                                       {garage, office}))
        out << r.text(0);
    return out;
}

std::optional<Registration> LoadActiveRegistrationOfSpace(const QString &office, const QString &garage,
                                                          const QString &space)
{
    const auto r = db::first(kRegistrationColumns
                                 + QStringLiteral("WHERE 车库编号 = ? AND 车位编号 = ? AND 注销日期 IS NULL AND 管理处 = ? "
                                                  "ORDER BY 登记ID"),
                             {garage, space, office});
    if (!r)
        return std::nullopt;
    return registrationOf(*r);
}

std::optional<Registration> LoadRegistration(qint64 id)
{
    const auto r = db::first(kRegistrationColumns + QStringLiteral("WHERE 登记ID = ?"), {id});
    if (!r)
        return std::nullopt;
    return registrationOf(*r);
}

QList<LedgerRow> LoadLedger(qint64 registrationId, bool ownItemsOnly)
{
    const QString sql = ownItemsOnly
        ? kLedgerSelect + QStringLiteral("WHERE WYZJ.DJ_ID = ? AND WYZJ.ZJ_LX IN (SELECT 项目代号 FROM 车位收费项目表 "
                                         "WHERE 登记ID = ?) ORDER BY WYZJ.ZJ_LX, WYZJ.ZJ_CNY, WYZJ.ZJ_ID")
        : kLedgerSelect + QStringLiteral("WHERE WYZJ.DJ_ID = ? ORDER BY WYZJ.ZJ_LX, WYZJ.ZJ_CNY, WYZJ.ZJ_JE, WYZJ.ZJ_ID");
    QVariantList binds{registrationId};
    if (ownItemsOnly)
        binds << registrationId;
    QList<LedgerRow> out;
    for (const db::Row &r : db::select(sql, binds)) {
        LedgerRow l;
        l.id = r.toInt(QStringLiteral("ZJ_ID"));
        l.month = r.text(QStringLiteral("ZJ_CNY"));
        l.amount = r.money(QStringLiteral("ZJ_JE"));
        l.itemCode = r.text(QStringLiteral("ZJ_LX"));
        l.collectedOn = r.date(QStringLiteral("ZJ_SKRQ"));
        l.settled = !r.isNull(QStringLiteral("ZJ_Jzrq"));
        l.itemName = r.text(QStringLiteral("XM"));
        l.account = r.text(QStringLiteral("对应科目"));
        l.refundVoucher = r.text(QStringLiteral("退款凭证编号")).trimmed();
        out << l;
    }
    return out;
}

std::optional<Registration> SearchRegistration(const QString &department, const QString &owner, const QString &plate)
{
    QString sql = kRegistrationColumns
        + QStringLiteral("WHERE 管理处 IN (SELECT GYD_DH FROM 设置管理处 WHERE 对应部门代号 = ?)");
    QVariantList binds{department};
    if (!owner.isNull()) {
        sql += QStringLiteral(" AND 车主姓名 = ?");
        binds << owner;
    }
    if (!plate.isNull()) {
        sql += QStringLiteral(" AND 牌照号 = ?");
        binds << plate;
    }
    sql += QStringLiteral(" ORDER BY 登记ID");
    const auto r = db::first(sql, binds);
    if (!r)
        return std::nullopt;
    return registrationOf(*r);
}

QStringList LoadInvoiceBooks(const QString &department)
{
    const QString sql = QStringLiteral(
        "SELECT 票据领用清单.入库单编号, 票据类型.票据类型 FROM 票据领用记录 "
        "INNER JOIN 票据领用清单 ON 票据领用记录.票据领用记录编号 = 票据领用清单.领用记录编号 "
        "INNER JOIN 票据入库单 ON 票据领用清单.入库单编号 = 票据入库单.入库单编号 "
        "INNER JOIN 票据类型 ON 票据入库单.票据类型编号 = 票据类型.票据类型代号 "
        "WHERE 票据领用清单.核销日期 IS NULL AND 票据领用清单.归还日期 IS NULL AND 票据类型.定额 = 0 "
        "AND 票据领用记录.领用部门代号 = ? AND 票据类型.类别 = '发票' "
        "AND 票据类型.摘要 = 1 AND 票据类型.项目 = 1 AND 票据类型.单价 = 1 AND 票据类型.数量 = 1 "
        "ORDER BY 票据领用清单.入库单编号");
    QStringList departments{department};
    for (const db::Row &r : db::select(QStringLiteral("SELECT 领用部门编号 FROM 票据共用设置 WHERE 共用部门编号 = ? "
                                                      "ORDER BY 领用部门编号"),
                                       {department}))
        departments << r.text(0).trimmed();
    QStringList out;
    for (const QString &d : departments)
        for (const db::Row &r : db::select(sql, {d}))
            out << r.text(0).trimmed() + u' ' + r.text(1);
    return out;
}

QList<QPair<QString, qint64>> LoadPaymentMethods()
{
    QList<QPair<QString, qint64>> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 收款方式 FROM 收款方式列表 ORDER BY ID")))
        out.append({r.text(1), r.toInt(QStringLiteral("ID"))});
    return out;
}

namespace {

collection::CollectionRecording recordingOf(const BillRecord &bill)
{
    using namespace collection;
    CollectionRecording rec;
    BillIssue issue;
    issue.bill.入库单编号 = bill.batch;
    issue.bill.票据编号 = bill.number;
    issue.bill.ID = bill.billId;
    issue.开票部门编号 = bill.department;
    issue.DJ_ID = bill.shown.registrationId;
    issue.开票日期 = bill.billedOn.isValid() ? bill.billedOn : bill.collectedOn;
    issue.付款人 = text(bill.payer).toString();
    issue.开票人 = text(bill.issuer).toString();
    issue.金额 = bill.total;
    issue.收款日期 = bill.collectedOn;
    issue.收款人 = text(bill.payee).toString();
    issue.收款方式 = text(bill.paymentMethod).toString();
    issue.recordedWithoutPrinting = bill.paper;
    rec.issue = issue;

    WriteBackInput wb;
    for (const RecordedLine &l : bill.lines) {
        BillLineRecord line;
        line.项目 = l.item;
        line.摘要 = l.summary;
        line.数量 = l.quantity;
        line.单价 = l.price;
        line.金额 = l.amount;
        line.科目代号 = l.account;
        line.收费项目代号 = l.itemCode;
        rec.lines << line;
        InvoiceLine il;
        il.项目 = l.item;
        il.数量 = l.quantity;
        il.单价 = l.price;
        il.金额 = l.amount;
        il.对应科目 = l.account;
        il.收费项目代号 = l.itemCode;
        wb.lines << il;
    }
    // Each collected month goes on the line of its item and monthly amount.
    for (qint64 id : bill.collectedIds) {
        const LedgerRow shown = bill.shown.rows.value(id);
        ReceivableRow r;
        r.ZJ_ID = id;
        r.金额 = shown.amount;
        r.收费项目 = shown.itemName;
        r.ZJ_LX = shown.itemCode;
        r.年月 = shown.month;
        r.tick = Tick::Selected;
        r.onLine = true;
        wb.receivables << r;
    }
    wb.无需打印票据 = bill.paper;
    wb.book = bill.batch;
    wb.number = bill.number;
    wb.issuedBatch = bill.batch;
    wb.issuedNumber = bill.number;
    wb.collectionDate = bill.collectedOn;
    wb.paymentMethod = bill.paymentMethod;
    wb.userName = bill.payee;
    wb.today = clock_::today();
    // The closed period was checked before the steps; a period closed at
    // another workstation meanwhile refuses the write itself.
    wb.openPeriodOf = bill.officeDepartment;
    wb.bySettlement = true;
    const WriteBackResult out = 处理WYZJ数据(wb);
    if (!out.ok())
        throw StepRefused(out.message);
    rec.ledger = out.statements;
    // The bill kept for this very print is recorded now, and the kept bills
    // and bills issued in advance the user chose to bill over go with it:
    // settled in the recording's transaction, so a refusal leaves them.
    const QString another = bill.paper ? kAnotherBillRecorded : kAnotherBillPrinted;
    if (bill.keptBill > 0)
        rec.settles.printed << KeptBillAnswer{bill.keptBill, printed_answer::recorded()};
    for (qint64 id : bill.anotherOver)
        if (id != bill.keptBill)
            rec.settles.printed << KeptBillAnswer{id, another};
    for (AdvanceBillVoid a : bill.advanceOver) {
        if (a.reason.isEmpty())
            a.reason = another;
        rec.settles.advance << a;
    }
    rec.settles.by = bill.user;
    return rec;
}

// The rows of the registration in the listing's scope, as an SQL condition
// on WYZJ with its binds.
QString listingScope(const ShownState &shown, QVariantList &binds)
{
    binds << shown.registrationId;
    if (!shown.ownItemsOnly)
        return QStringLiteral("WYZJ.DJ_ID = ?");
    binds << shown.registrationId;
    return QStringLiteral("WYZJ.DJ_ID = ? AND WYZJ.ZJ_LX IN (SELECT 项目代号 FROM 车位收费项目表 WHERE 登记ID = ?)");
}

// Every row of the registration is still as listed, but for what the earlier
// steps of this settlement did: the bill collected its months (collected),
// the voucher was filed for the refunded ones (filed). A row added since (a
// discount's difference row, a month generated) or changed otherwise refuses
// the step: a bill, a refund or a clearing would act on a registration whose
// receivables are no longer those shown, and a credit added to a month being
// refunded would be paid out a second time.
void checkListingUnchanged(const ShownState &shown, const QList<qint64> &collected, const QList<qint64> &filed)
{
    QVariantList binds;
    const QString scope = listingScope(shown, binds);
    const db::WaitingFor waiting(lockwait::kMonths);
    const db::Rows rows = db::select(QStringLiteral("SELECT ZJ_ID, ZJ_CNY, ZJ_JE, ZJ_SKRQ, ZJ_Jzrq, 退款凭证编号 FROM WYZJ WHERE %1 ORDER BY ZJ_ID%2")
                                         .arg(scope, db::dialect::forUpdate()),
                                     binds);
    // What changed, told with the refusal (the months added or changed).
    QStringList changed;
    for (const db::Row &r : rows) {
        const qint64 id = r.toInt(QStringLiteral("ZJ_ID"));
        if (!shown.rows.contains(id)) {
            changed << QStringLiteral("%1 新增（%2 元）").arg(r.text(QStringLiteral("ZJ_CNY")), r.money(QStringLiteral("ZJ_JE")).toString(2));
            continue;
        }
        const LedgerRow &was = shown.rows[id];
        const bool paid = !r.isNull(QStringLiteral("ZJ_SKRQ"));
        const QString voucher = r.text(QStringLiteral("退款凭证编号")).trimmed();
        const bool collectedNow = !was.collectedOn.isValid() && paid && collected.contains(id);
        const bool filedNow = was.refundVoucher.isEmpty() && !voucher.isEmpty() && filed.contains(id);
        const bool same = r.money(QStringLiteral("ZJ_JE")) == was.amount
                          && was.settled == !r.isNull(QStringLiteral("ZJ_Jzrq"))
                          && (was.collectedOn.isValid() == paid || collectedNow)
                          && (was.refundVoucher == voucher || filedNow);
        if (!same)
            changed << QStringLiteral("%1 已改变（金额、收款、结账或退款凭证）").arg(r.text(QStringLiteral("ZJ_CNY")));
    }
    if (!changed.isEmpty())
        throw StepRefused(kRowsChanged, changed.join(QStringLiteral("；")));
}

// Every month a step checks or writes (the registration's listed rows and
// the given ones) locked together, in key order and in a statement of their
// own, before any is checked: a desk collecting some of them takes them in
// that order too, so the two wait for each other one way, never crosswise
// (as a step taking its own months first and the rest of the listing after
// them would).
void lockMonthsOfStep(const ShownState &shown, const QList<qint64> &ids)
{
    QVariantList binds;
    QString which = listingScope(shown, binds);
    if (!ids.isEmpty())
        which = QStringLiteral("(%1) OR WYZJ.ZJ_ID IN (%2)").arg(which, db::keyMarks(ids, binds));
    const db::WaitingFor waiting(lockwait::kMonths);
    db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE %1 ORDER BY ZJ_ID%2").arg(which, db::dialect::forUpdate()), binds);
}

} // namespace

namespace {

// What every bill check holds, under the registration's lock: the months
// and the listing as shown, the dates, the collection date in no closed
// period of the office's department, and no month paid by a scan, held by
// a request of unknown outcome, or (unless `beforeAsking`) billed in advance
// or covered by a bill kept as printed and not recorded that the user did
// not choose to bill over.
void checkBill(const BillRecord &bill, bool beforeAsking = false)
{
    LockRegistration(bill.shown);
    lockMonthsOfStep(bill.shown, bill.collectedIds);
    checkRows(bill.shown, bill.collectedIds, Expect::Unpaid);
    checkListingUnchanged(bill.shown, {}, {});
    // A month paid by a scan not yet confirmed, or held by a request of
    // unknown outcome, is settled at the front desk first: nothing printed.
    if (const QString why = collection::CollectionBlockedBy(bill.collectedIds); !why.isEmpty())
        throw StepRefused(why + (RequestOnItsWayOver(bill.collectedIds) ? QString() : QStringLiteral("，请先在收费窗口处理")));
    // Nor over a VAT export whose answer is unread: it is never settled by
    // an answer here (the number its program printed would stay free).
    if (const QString why = UnreadExportOver(bill.collectedIds); !why.isEmpty())
        throw StepRefused(why);
    // Nor is anything billed for a settlement whose clearing would refuse
    // the months it writes off or removes.
    if (const QString why = WriteOffBlockedBy(bill.shown.writtenOff); !why.isEmpty())
        throw StepRefused(why);
    // Nor for a registration with a matter nothing here would ask about.
    if (const QString why = OpenMattersRefusal(bill.shown.registrationId); !why.isEmpty())
        throw StepRefused(why);
    // A period closed at another workstation since the confirmation's check:
    // nothing is printed that its recording would refuse.
    if (collection::IsPeriodClosed(bill.officeDepartment, bill.collectedOn))
        throw StepRefused(kPeriodClosed);
    if (beforeAsking)
        return;
    for (const collection::AdvanceBill &a : collection::AdvanceBillsOver(bill.collectedIds)) {
        bool chosen = false;
        for (const collection::AdvanceBillVoid &v : bill.advanceOver)
            chosen = chosen || (v.batch == a.batch && v.number == a.number);
        if (!chosen)
            throw StepRefused(collection::ReceivableBilledInAdvance(0, a.batch, a.number).message()
                              + QStringLiteral("，请先在收费窗口处理该预开票据"));
    }
    // An e-invoice issued by the service is never billed over: it stays
    // issued at the tax service until red-reversed, and is settled only by
    // the cashier saying so, before anything is printed or recorded.
    for (const collection::Hold &h : collection::PrintedBillsOver(bill.collectedIds))
        if (h.ID != bill.keptBill && (!bill.anotherOver.contains(h.ID) || collection::IsKeptEInvoice(h)))
            throw StepRefused(KeptBillRefusal(h));
}

// Locks the stock's rows of the numbers the kept bills `s` settles name,
// in key order.
void lockKeptBillNumbers(const collection::BillsOutSettled &s)
{
    QList<qint64> holds;
    for (const collection::KeptBillAnswer &k : s.printed)
        holds << k.hold;
    if (holds.isEmpty())
        return;
    std::sort(holds.begin(), holds.end());
    QVariantList binds;
    const QString marks = db::keyMarks(holds, binds);
    const db::WaitingFor waiting(lockwait::kBill);
    db::select(QStringLiteral("SELECT ID FROM 票据 WHERE EXISTS (SELECT 1 FROM 待核实事项 h WHERE h.ID IN (") + marks +
                   QStringLiteral(") AND h.票据入库单编号 = 票据.入库单编号 AND h.票据编号 = 票据.票据编号) "
                                  "ORDER BY 入库单编号, 票据编号") +
                   db::dialect::forUpdate(),
               binds);
}

} // namespace

QString KeptEInvoiceNotRedReversed(const collection::Hold &h)
{
    return QStringLiteral("电子发票 %1 已在电子发票平台开出，还没有冲红，没有打印或记录票据。"
                          "请先在电子发票平台冲红这张发票，然后再继续")
        .arg(collection::PrintedBillText(h));
}

QString KeptBillRefusal(const collection::Hold &h)
{
    if (collection::IsKeptEInvoice(h))
        return KeptEInvoiceNotRedReversed(h);
    return QStringLiteral("所选月份已打印过票据 %1，但收款没有记录（该票据应作废）。"
                          "请重新按“确定”，回答是否另开票据后再继续")
        .arg(collection::PrintedBillText(h));
}

void CheckBillBeforeAsking(const BillRecord &bill)
{
    db::Transaction t;
    // A close of the period being committed is waited for and seen.
    const collection::PeriodLock period;
    checkBill(bill, true);
    t.commit();
}

void LockForBill(const BillRecord &bill)
{
    LockRegistration(bill.shown);
    if (!bill.number.trimmed().isEmpty()) {
        const db::WaitingFor waiting(lockwait::kBill);
        db::first(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?") + db::dialect::forUpdate(),
                  {bill.batch.trimmed(), bill.number.trimmed()});
    }
    lockMonthsOfStep(bill.shown, bill.collectedIds + bill.shown.writtenOff);
}

void CheckBillAsRecorded(const BillRecord &bill)
{
    checkBill(bill);
}

void CheckBillBeforePrinting(const BillRecord &bill)
{
    db::Transaction t;
    const collection::PeriodLock period;
    checkBill(bill);
    t.commit();
}

bool SettlementBillStands(const BillRecord &bill)
{
    if (bill.collectedIds.isEmpty() || bill.number.isEmpty())
        return false;
    try {
        QVariantList binds;
        const QString which = db::keyIn(QStringLiteral("ZJ_ID"), bill.collectedIds, binds);
        binds << bill.number << bill.batch;
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ") + which +
                              QStringLiteral(" AND ZJ_SKRQ IS NOT NULL AND 发票号码 = ? AND 票据入库单编号 = ?"),
                          binds)
                   .toInt() == bill.collectedIds.size();
    } catch (const db::Error &) {
        return false;
    }
}

void RecordSettlementBill(const BillRecord &bill)
{
    const collection::CollectionRecording rec = recordingOf(bill);
    db::Transaction t;
    // The period's lock first: a close of the bill's period waits for the
    // recording, or the recording for the close (and then refuses the date).
    const collection::PeriodLock period;
    try {
        // The registration, then what is out over the months and the bill
        // row, then the ledger rows the checks lock: the order in which the
        // front desk and the other steps take them, so that a kept bill
        // settled at another workstation meanwhile is waited for and told,
        // never met crosswise.
        LockRegistration(bill.shown);
        collection::LockBillsOut(rec.settles);
        // The numbers of the kept bills it settles, which it voids, are bill
        // rows too: taken here, in key order, before the months, as a print
        // being kept at another workstation takes its number before them.
        // Taken only when voided after the months, a print naming one of
        // them and waiting for the months would meet the recording crosswise.
        lockKeptBillNumbers(rec.settles);
        {
            const db::WaitingFor waiting(lockwait::kBill);
            db::first(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?") + db::dialect::forUpdate(),
                      {bill.batch, bill.number});
        }
        checkBill(bill);
        collection::票据最终处理(rec);
    } catch (const collection::PrintedBillSettled &e) {
        throw StepRefused(e.message() + QStringLiteral("，请重新结账处理"));
    } catch (const collection::AdvanceBillChanged &e) {
        throw StepRefused(QStringLiteral("预开票据 %1（入库单 %2）已在其他地方收款、作废或更改，请重新结账处理").arg(e.number, e.book));
    } catch (const collection::BillNumberTaken &) {
        throw StepRefused(QStringLiteral("票据编号%1已被使用或作废，请另选票据编号").arg(bill.number));
    } catch (const collection::ReceivablePaidByScan &e) {
        throw StepRefused(e.message() + QStringLiteral("，请先在收费窗口收费确认这笔收款"));
    } catch (const collection::ReceivableOnHold &e) {
        throw StepRefused(e.refusal(QStringLiteral("，请先在收费窗口核实")));
    } catch (const collection::ReceivableBilledInAdvance &e) {
        throw StepRefused(e.message() + QStringLiteral("，请先在收费窗口处理该预开票据"));
    } catch (const collection::ReceivableBillKept &e) {
        throw StepRefused(e.message() + QStringLiteral("。请重新按“确定”，回答是否另开票据后再继续"));
    } catch (const collection::ReceivableSettlementInvoiceKept &e) {
        throw StepRefused(e.message());
    } catch (const collection::PeriodClosed &) {
        throw StepRefused(kPeriodClosed);
    } catch (const collection::ReceivableChanged &) {
        throw StepRefused(kRowsChanged);
    }
    t.commit();
}

QString VoucherNumber(int year, const QString &department, int serial)
{
    return QStringLiteral("%1-%2-%3").arg(year, 4, 10, QLatin1Char('0')).arg(department).arg(serial, 6, 10, QLatin1Char('0'));
}

namespace {

VoucherOutcome fileVoucher(const VoucherInput &in)
{
    db::Transaction t;
    LockRegistration(in.shown);
    lockMonthsOfStep(in.shown, in.refundedIds);
    checkRows(in.shown, in.refundedIds, Expect::PaidWithoutVoucher);
    checkListingUnchanged(in.shown, in.collectedByBill, {});
    // No voucher is filed for a settlement whose clearing would refuse the
    // months it writes off or removes.
    if (const QString why = WriteOffBlockedBy(in.shown.writtenOff); !why.isEmpty())
        throw StepRefused(why);
    if (const QString why = OpenMattersRefusal(in.shown.registrationId); !why.isEmpty())
        throw StepRefused(why);
    VoucherOutcome out;
    // The voucher's clock is the server's, one moment for every
    // workstation whatever time zone its database session reads, shown as
    // this workstation reads the time.
    const QDateTime clock = db::serverTime();
    const QDate day = clock.date();
    const QVariant now = db::dateTimeValue(clock_::now());
    out.serial = int(db::scalar(QStringLiteral("SELECT COALESCE(MAX(流水号), 0) FROM 报销单表")).toLongLong()) + 1;
    out.number = VoucherNumber(day.year(), in.department, out.serial);
    while (db::first(QStringLiteral("SELECT 报销单ID FROM 报销单表 WHERE 报销单编号 = ?"), {out.number})) {
        ++out.serial;
        out.number = VoucherNumber(day.year(), in.department, out.serial);
    }
    const QString kind = QStringLiteral("结账退款");
    out.id = db::insert(
        QStringLiteral("INSERT INTO 报销单表 (报销单编号, 部门类别编号, 部门代号, 流水号, 报销费用类别, 报销类型, 报销日期, 付款方式, "
                       "报销单类型, 制单人, 报销人, 备注, CzyDH, updatedate) VALUES (?, ?, ?, ?, ?, ?, ?, '现金', ?, ?, ?, '', ?, ?)"),
        {out.number, text(in.categoryCode), text(in.department), out.serial, kind,
         in.budget ? QStringLiteral("预算") : QStringLiteral("非预算"), db::dateValue(day), kind, text(in.maker),
         text(in.reimbursee), text(in.userId), now},
        QStringLiteral("报销单ID"));
    for (int k = 0; k < in.lines.size(); ++k) {
        const VoucherLine &l = in.lines.at(k);
        const qint64 lineId = db::insert(
            QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 摘要, 科目代号, 金额, CzyDH, updatedate) VALUES (?, ?, ?, ?, ?, ?)"),
            {out.id, in.summaries.value(k), text(l.account), l.amount.toVariant(), text(in.userId), now},
            QStringLiteral("ID"));
        db::exec(QStringLiteral("INSERT INTO 报销附件 (报销单明细ID, 附件类型, 项目, 金额, 附件数量, CzyDH, updatedate) "
                                "VALUES (?, ?, ?, ?, 1, ?, ?)"),
                 {lineId, l.itemName + kind, text(l.itemName), l.amount.toVariant(), text(in.userId), now});
    }
    // The months are claimed with the number: a month filed meanwhile (a
    // second run, another workstation) makes the count short.
    execAll(QStringLiteral("UPDATE WYZJ SET 退款凭证编号 = ? WHERE ZJ_ID IN (%1) AND ZJ_SKRQ IS NOT NULL "
                           "AND ZJ_Jzrq IS NULL AND (退款凭证编号 IS NULL OR 退款凭证编号 = '')"),
            {out.number}, in.refundedIds);

    const auto path = db::first(QStringLiteral("SELECT 审批路径代号, 本部门主管审批, ID FROM 报销审批路径设置 "
                                               "WHERE 报销部门类别代号 = ? AND 报销类别 = ? ORDER BY ID"),
                                {text(in.categoryCode), kind});
    if (!path) {
        out.message = QStringLiteral("因未设置%1的结账退款凭证的审批路径。\r\n\r\n默认采用直接审批通过。").arg(in.categoryName);
        db::exec(QStringLiteral("UPDATE 报销单表 SET 报批日期 = ?, 审批日期 = ?, 审批通过 = 1, CzyDH = ?, updatedate = ? "
                                "WHERE 报销单ID = ?"),
                 {db::dateValue(day), db::dateValue(day), text(in.userId), now, out.id});
        t.commit();
        return out;
    }
    QString dept, post, step;
    if (path->toInt(QStringLiteral("本部门主管审批")) == 0) {
        const auto first = db::first(QStringLiteral("SELECT 部门代号, 岗位代号 FROM 报销审批路径 WHERE 报销审批ID = ? "
                                                    "AND 审批环节序号 = '1' ORDER BY ID"),
                                     {path->toInt(QStringLiteral("ID"))});
        dept = first ? first->text(0).trimmed() : QString(QLatin1String(""));
        post = first ? first->text(1).trimmed() : QString(QLatin1String(""));
        step = QStringLiteral("1");
    } else {
        const auto head = db::first(
            QStringLiteral("SELECT 岗位代号 FROM 岗位信息new WHERE 职能部门代号 = ? AND 部门主管 = 1 AND 起始日期 <= ? "
                           "AND (终止日期 IS NULL OR 终止日期 > ?) ORDER BY 岗位代号"),
            {text(in.department), db::dateValue(day), db::dateValue(day)});
        if (!head) {
            out.message = QStringLiteral("未设置%1的审批岗位，请核对。\r\n\r\n本退款凭证不能自动提交审批。").arg(in.departmentName);
            t.commit();
            return out;
        }
        dept = in.department;
        post = head->text(0).trimmed();
        step = QStringLiteral("0");
    }
    db::exec(QStringLiteral("INSERT INTO 报销单审批 (报销单ID, 部门代号, 岗位代号, 同意, 审批环节序号, CzyDH, updatedate) "
                            "VALUES (?, ?, ?, 0, ?, ?, ?)"),
             {out.id, text(dept), text(post), step, text(in.userId), now});
    db::exec(QStringLiteral("UPDATE 报销单表 SET 审批路径编号 = ?, 报批日期 = ?, 审批环节序号 = ?, 审批通过 = 0, CzyDH = ?, "
                            "updatedate = ? WHERE 报销单ID = ?"),
             {path->text(0), db::dateValue(day), step, text(in.userId), now, out.id});
    t.commit();
    return out;
}

} // namespace

VoucherOutcome SaveRefundVoucher(const VoucherInput &in)
{
    // Two workstations may take the same serial at once: the unique indexes
    // refuse the second, which then takes the next one.
    for (int attempt = 0;; ++attempt) {
        try {
            return fileVoucher(in);
        } catch (const db::Error &e) {
            if (!e.isUniqueViolation() || attempt >= 4 || db::inTransaction())
                throw;
        }
    }
}

QString SettlementDateProblem(const QDate &settledOn, const QDate &registeredOn, const QDate &lastSettledOn,
                              const QDate &cancelledOn)
{
    if (registeredOn.isValid() && settledOn < registeredOn)
        return QStringLiteral("结账日期不能早于登记日期（%1），请核对").arg(registeredOn.toString(QStringLiteral("yyyy-MM-dd")));
    if (lastSettledOn.isValid() && settledOn < lastSettledOn)
        return QStringLiteral("结账日期不能早于该登记上次的结账日期（%1），请核对")
            .arg(lastSettledOn.toString(QStringLiteral("yyyy-MM-dd")));
    if (cancelledOn.isValid() && settledOn > cancelledOn)
        return QStringLiteral("结账日期不能晚于该登记的注销日期（%1），请核对")
            .arg(cancelledOn.toString(QStringLiteral("yyyy-MM-dd")));
    return {};
}

void ClearLedger(const ClearInput &in)
{
    db::Transaction t;
    // The clearing settles as of its own date: the one rule of the dates
    // holds for it under the lock, as for the earlier steps.
    ShownState asOf = in.shown;
    asOf.settlingAsOf = in.settledOn;
    LockRegistration(asOf);
    lockMonthsOfStep(in.shown, in.adjust + in.remove + in.refund);
    checkRows(in.shown, in.adjust + in.remove, Expect::Unpaid);
    checkRows(in.shown, in.refund, Expect::PaidWithVoucher);
    checkListingUnchanged(in.shown, in.collect, in.refund);
    // A month paid by a scan not yet confirmed, held by a request, billed in
    // advance or under a bill kept as printed is neither written off nor
    // removed: the customer's money or bill would go with it. It is settled
    // at the front desk first. The statements below leave such a month
    // alone too, so the step is refused whole.
    if (const QString why = WriteOffBlockedBy(in.adjust + in.remove); !why.isEmpty())
        throw StepRefused(why);
    // Nor is a registration marked settled with a matter nothing here asked
    // about (a matter born since "结账确定").
    if (const QString why = OpenMattersRefusal(in.registrationId); !why.isEmpty())
        throw StepRefused(why);
    // The statements carry the same rules, so a payment, a request or a bill
    // reaching a month at another workstation meanwhile is seen by the write.
    const QString untouched = QStringLiteral(" AND COALESCE(发票号码, '') = '' AND ") +
                              ledger::monthFreeOfPayments(QStringLiteral("WYZJ")) + QStringLiteral(" AND NOT ") +
                              ledger::heldByKeptBill(QStringLiteral("WYZJ"));
    const QVariant now = db::dateTimeValue(clock_::now());
    execAll(QStringLiteral("UPDATE WYZJ SET ZJ_Jzrq = ?, ZJ_Tzrq = ?, updatedate = ? WHERE ZJ_ID IN (%1) "
                           "AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL") + untouched,
            {db::dateValue(in.settledOn), db::dateValue(in.adjustedOn), now}, in.adjust);
    execAll(QStringLiteral("DELETE FROM WYZJ WHERE ZJ_ID IN (%1) AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL") + untouched,
            {}, in.remove);
    execAll(QStringLiteral("UPDATE WYZJ SET ZJ_Jzrq = ?, ZJ_Tzrq = ?, ZJ_Tkrq = ?, updatedate = ? WHERE ZJ_ID IN (%1) "
                           "AND ZJ_SKRQ IS NOT NULL AND ZJ_Jzrq IS NULL AND 退款凭证编号 IS NOT NULL"),
            {db::dateValue(in.settledOn), db::dateValue(in.adjustedOn), db::dateValue(in.today), now}, in.refund);
    // The registration is held locked since the start of the step, with the
    // settlement date it was listed with; a registration settled before is
    // settled again as of the new date, never an earlier one. The statement
    // itself refuses a registration that holds a row the listing did not.
    QVariantList binds{db::dateValue(in.settledOn), now, text(in.userId), in.shown.registrationId,
                       db::dateValue(in.settledOn), db::dateValue(in.settledOn), db::dateValue(in.settledOn)};
    QString unlisted = listingScope(in.shown, binds);
    QList<qint64> listed = in.shown.rows.keys();
    std::sort(listed.begin(), listed.end());
    if (!listed.isEmpty()) {
        unlisted += QStringLiteral(" AND WYZJ.ZJ_ID NOT IN (%1)").arg(placeholders(listed.size()));
        binds += keys(listed);
    }
    // Nor one that leaves a month outside the listing still to be settled
    // (an item changed at another desk since the step's check).
    QString leftOut = QStringLiteral("0 = 1");
    if (in.shown.ownItemsOnly)
        leftOut = leftOutOfListing(QStringLiteral("lo_w"), in.registrationId, in.settledOn.toString(QStringLiteral("yyyyMM")), binds);
    const int n = db::exec(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = ?, updatedate = ?, CZY_ID = ? WHERE 登记ID = ? "
                                          "AND (登记日期 IS NULL OR 登记日期 <= ?) AND (结账日期 IS NULL OR 结账日期 <= ?) "
                                          "AND (注销日期 IS NULL OR 注销日期 >= ?) "
                                          "AND NOT EXISTS (SELECT 1 FROM WYZJ WHERE %1) "
                                          "AND NOT EXISTS (SELECT 1 FROM WYZJ lo_w WHERE %2)")
                               .arg(unlisted, leftOut),
                           binds);
    if (n != 1)
        throw StepRefused(kRowsChanged);
    t.commit();
}

} // namespace settlement
