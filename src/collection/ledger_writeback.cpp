#include "collection/ledger_writeback.h"

#include "collection/bill_stock.h"
#include "collection/collection_holds.h"
#include "collection/invoice_lines.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "common/ledger_guards.h"
#include "common/lock_waits.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace collection {

namespace {

// The collection columns of one update, by what the panel chose.
QString setClauseOf(const WriteBackInput &in, bool withBill)
{
    QString sql = QStringLiteral("UPDATE WYZJ SET ");
    if (!in.预开票据)
        sql += QStringLiteral("ZJ_SKRQ = ?, 收款方式 = ?, 收款人 = ?, ");
    if (withBill)
        sql += QStringLiteral("发票号码 = ?, 票据入库单编号 = ?, ");
    return sql;
}

// The conditions of a month's payments and bills out, the same in the
// update of one month and in the update over many.
QString paymentAndBillGuardsOf(const WriteBackInput &in)
{
    // A confirmation of a scan payment collects only months that still carry
    // that payment's order number (one released at another workstation
    // meanwhile carries none any more); any other collection only months
    // that carry none. Neither collects a month held by a request whose
    // outcome is not known. In this statement, so that a scan stamping or a
    // release at another workstation meanwhile is seen.
    QString sql = QStringLiteral(" AND ") +
                  (in.scanOrder.trimmed().isEmpty() ? ledger::monthFreeOfPayments(QStringLiteral("WYZJ"))
                                                    : ledger::monthOfScanPayment(QStringLiteral("WYZJ")));
    // Nor a month of a registration whose settlement's tax-control invoice
    // is kept (printing, or printed and not recorded): the settlement's
    // recording re-checks every month of it. Also in a trial before a scan:
    // the customer is not charged for such a month. A recording that settles
    // that invoice first (the cashier said it is voided) is not held back.
    sql += QStringLiteral(" AND NOT ") + ledger::settlementInvoiceKept(QStringLiteral("WYZJ.DJ_ID"));
    // Nor a month of a registration that has left the front desk (settled
    // or cancelled, perhaps at another desk since its payer was chosen):
    // only the settlement's own bill still collects its months.
    if (!in.bySettlement)
        sql += QStringLiteral(" AND ") + ledger::registrationLive(QStringLiteral("WYZJ.DJ_ID"));
    if (in.trialIgnoresBillsOut)
        return sql;
    // A month billed in advance (unpaid, carrying a bill's number) is
    // collected under that bill; under another one (or none) only once the
    // recording has voided it and released its months, earlier in the same
    // transaction: two valid bills for one month never go unasked.
    sql += QStringLiteral(" AND (COALESCE(发票号码, '') = '' OR (发票号码 = ? AND COALESCE(票据入库单编号, '') = ?))");
    // Nor a month held by a bill printed and not recorded, unless the
    // recording settled that bill first.
    sql += QStringLiteral(" AND NOT ") + ledger::heldByKeptBill(QStringLiteral("WYZJ"));
    return sql;
}

// The collection date in no closed period of the department, when asked.
QString periodGuardOf(const WriteBackInput &in)
{
    return in.openPeriodOf ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM 封帐 WHERE 职能部门代号 = ? AND 封帐日期 >= ?)")
                           : QString();
}

// The update of one month.
QString updateOf(const WriteBackInput &in, bool withBill)
{
    // Only a row still unpaid and as it was listed is collected: one paid,
    // discounted, moved to another month or item meanwhile makes the update
    // touch nothing. The amount is compared as a number on both engines.
    // A month a settlement wrote off (ZJ_Jzrq) is no longer due.
    QString sql = setClauseOf(in, withBill) +
                  QStringLiteral("updatedate = ?, 收入 = ? WHERE ZJ_ID = ? AND ZJ_SKRQ IS NULL AND ZJ_Jzrq IS NULL "
                                 "AND ") + db::moneyIs(QStringLiteral("COALESCE(ZJ_JE, 0)")) +
                  QStringLiteral(" AND COALESCE(ZJ_CNY, '') = ? AND COALESCE(ZJ_LX, '') = ?");
    if (in.登记ID > 0)
        sql += QStringLiteral(" AND DJ_ID = ?");
    return sql + paymentAndBillGuardsOf(in) + periodGuardOf(in);
}

// Where the months' list stands in a statement over many months, replaced
// by the engine's JSON table function over one bound value when it runs.
QString monthsSource() { return QStringLiteral("@MONTHS@"); }

// The same update over a list of months, in one statement: the months
// travel as one bound JSON array of [key, amount listed, month, item,
// income], joined to their rows by key, and each row is taken only with its
// own amount, month and item as listed. Every other condition is the
// one-month update's, word for word; the statement returns the keys it
// updated.
QString setUpdateOf(const WriteBackInput &in, bool withBill)
{
    // The engine's JSON table function goes in when the statement runs.
    QString sql = setClauseOf(in, withBill) +
                  QStringLiteral("updatedate = ?, 收入 = v.inc FROM (SELECT CAST(j.value ->> 0 AS BIGINT) AS k, "
                                 "CAST(j.value ->> 1 AS NUMERIC) AS je, j.value ->> 2 AS cny, j.value ->> 3 AS lx, "
                                 "CAST(j.value ->> 4 AS NUMERIC) AS inc FROM ") +
                  monthsSource() +
                  QStringLiteral(" j) v WHERE WYZJ.ZJ_ID = v.k AND %1 IS NULL AND ZJ_Jzrq IS NULL "
                                 "AND %2 AND COALESCE(ZJ_CNY, '') = v.cny AND COALESCE(ZJ_LX, '') = v.lx")
                      .arg(db::dialect::unindexed(QStringLiteral("ZJ_SKRQ")),
                           db::sameMoney(QStringLiteral("COALESCE(ZJ_JE, 0)"), QStringLiteral("v.je")));
    // The months' keys drive the statement: neither the unpaid months nor
    // the registration's rows are read through an index of their own.
    if (in.登记ID > 0)
        sql += QStringLiteral(" AND %1 = ?").arg(db::dialect::unindexed(QStringLiteral("DJ_ID")));
    return sql + paymentAndBillGuardsOf(in) + periodGuardOf(in) + QStringLiteral(" RETURNING WYZJ.ZJ_ID");
}

// What every month of one build shares: its statements and the values
// bound before and after a month's own.
struct Build
{
    QString sql, setSql;
    QVariantList before, after;   // around a month's own values, in either statement
    bool withBill = false;
    QString batch, number, scanOrder;

    Build(const WriteBackInput &in, bool bill, const QString &b, const QString &n)
        : sql(updateOf(in, bill)), setSql(setUpdateOf(in, bill)), withBill(bill), batch(b), number(n),
          scanOrder(in.scanOrder.trimmed())
    {
        if (!in.预开票据)
            before << db::dateValue(in.collectionDate) << in.paymentMethod << in.userName.trimmed();
        if (bill)
            before << db::textOrNull(number) << db::textOrNull(batch);
        before << db::dateTimeValue(QDateTime(in.today, QTime(0, 0)));
        if (in.登记ID > 0)
            after << in.登记ID;
        if (!scanOrder.isEmpty())
            after << scanOrder;
        if (!in.trialIgnoresBillsOut)
            after << (bill ? number : QString()) << (bill ? batch : QString());
        if (in.openPeriodOf)
            after << (in.openPeriodOf->isNull() ? QStringLiteral("") : *in.openPeriodOf) << db::dateValue(in.collectionDate);
        period = in.openPeriodOf;
        collectionDate = in.collectionDate;
    }
    std::optional<QString> period;
    QDate collectionDate;
};

Statement statementOf(const WriteBackInput &in, const Build &b, const ReceivableRow &r, Money income)
{
    QVariantList binds = b.before;
    binds << income.toVariant() << r.ZJ_ID << db::moneyBind(r.金额) << r.年月 << r.ZJ_LX;
    binds += b.after;
    Statement s{b.sql, binds, r.ZJ_ID, b.scanOrder};
    if (b.withBill) {
        s.billBatch = b.batch;
        s.billNumber = b.number;
    }
    s.trialOnly = in.trialIgnoresBillsOut;
    s.bySettlement = in.bySettlement;
    // The same values for the statement over all the months.
    s.setSql = b.setSql;
    s.setBindsBefore = b.before;
    s.setBindsAfter = b.after;
    s.rowValues = {r.ZJ_ID, r.金额.toVariant(), r.年月, r.ZJ_LX, income.toVariant()};
    s.periodDepartment = b.period;
    s.collectionDate = b.collectionDate;
    return s;
}

} // namespace

WriteBackResult 处理WYZJ数据(const WriteBackInput &in)
{
    WriteBackResult out;
    out.allocations.resize(in.lines.size());

    const bool withBill = !(in.无需打印票据 && in.book.trimmed().isEmpty());
    const QString batch = in.无需打印票据 ? in.book.trimmed() : in.issuedBatch;
    const QString number = in.无需打印票据 ? in.number : in.issuedNumber;
    const Build build(in, withBill, batch, number);

    if (in.withoutLines) {
        // Exactly the ticked receivables, each at its own amount.
        for (const ReceivableRow &r : in.receivables)
            if (r.tick == Tick::Selected)
                out.statements.append(statementOf(in, build, r, r.金额));
        return out;
    }

    for (int i = 0; i < in.receivables.size(); ++i) {
        const ReceivableRow &r = in.receivables.at(i);
        if (r.tick != Tick::Selected)
            continue;
        // A ticked row that no line counts (refused by the line limit) would be
        // collected without being billed.
        const int k = r.onLine ? 确定对应Row(in.lines, r.ZJ_LX, r.收费项目, r.amountText()) : 0;
        if (k == 0) {
            out.message = QStringLiteral("票据记录与所选择收费项目不符，请核对");
            out.statements.clear();
            return out;
        }
        out.allocations[k - 1].rows << i + 1;
        out.allocations[k - 1].keys << r.ZJ_ID;
    }

    for (int j = 0; j < in.lines.size(); ++j) {
        if (in.lines.at(j).rowData != 1)
            continue;
        LineAllocation &a = out.allocations[j];
        if (a.keys.isEmpty()) {
            out.message = QStringLiteral("您没有选择任何应收，不需要做收费！");
            out.statements.clear();
            return out;
        }
        a.shares = 税额分摊(in.lines.at(j).金额, int(a.keys.size()));
        for (int g = 0; g < a.keys.size(); ++g)
            out.statements.append(statementOf(in, build, in.receivables.at(a.rows.at(g) - 1), a.shares.at(g)));
    }
    return out;
}

ReceivableChanged::ReceivableChanged(qint64 zjId)
    : std::runtime_error("receivable changed meanwhile"), m_zjId(zjId)
{
}

ReceivablePaidByScan::ReceivablePaidByScan(qint64 zjId, QString order, QString merchantOrder, Money paid)
    : ReceivableChanged(zjId), 交易单号(std::move(order)), 商户订单号(std::move(merchantOrder)), amount(paid)
{
}

QString ReceivablePaidByScan::message() const
{
    return QStringLiteral("所选月份已扫码收款（交易单号 %1，商户订单号 %2，金额 %3 元），但还没有收费确认")
        .arg(交易单号, 商户订单号, amount.toString(2));
}

ReceivableScanReleased::ReceivableScanReleased(qint64 zjId, QString order, QString merchantOrder, QString by, QDateTime at,
                                               QString why)
    : ReceivableChanged(zjId), 交易单号(std::move(order)), 商户订单号(std::move(merchantOrder)), 解除人(std::move(by)),
      解除时间(std::move(at)), 原因(std::move(why))
{
}

QString ReceivableScanReleased::message() const
{
    return QStringLiteral("这笔扫码收款（交易单号 %1，商户订单号 %2）已由 %3 于 %4 在其他工作站解除（已在程序之外退还给顾客），"
                          "原因：%5")
        .arg(交易单号, 商户订单号, 解除人, 解除时间.toString(QStringLiteral("yyyy-MM-dd HH:mm")), 原因);
}

ReceivableOnHold::ReceivableOnHold(qint64 zjId, QString k, QString d)
    : ReceivableChanged(zjId), kind(std::move(k)), detail(std::move(d))
{
}

ReceivableBillKept::ReceivableBillKept(qint64 zjId, qint64 h, QString b, bool e)
    : ReceivableChanged(zjId), hold(h), bill(std::move(b)), eInvoice(e)
{
}

QString ReceivableBillKept::message() const
{
    if (eInvoice)
        return QStringLiteral("所选月份已开出电子发票 %1，但收款没有记录（该发票应在电子发票平台冲红）").arg(bill);
    return QStringLiteral("所选月份已打印过票据 %1，但收款没有记录（该票据应作废）").arg(bill);
}

ReceivableSettlementInvoiceKept::ReceivableSettlementInvoiceKept(qint64 zjId, QString t)
    : ReceivableChanged(zjId), told(std::move(t))
{
}

ReceivableRegistrationLeft::ReceivableRegistrationLeft(qint64 zjId, QString t)
    : ReceivableSettlementInvoiceKept(zjId, std::move(t))
{
}

ReceivableBilledInAdvance::ReceivableBilledInAdvance(qint64 zjId, QString b, QString n)
    : ReceivableChanged(zjId), batch(std::move(b)), number(std::move(n))
{
}

QString ReceivableBilledInAdvance::message() const
{
    return QStringLiteral("所选月份已预开票据（入库单 %1，票据号码 %2），但还没有收款").arg(batch, number);
}

QString ReceivableOnHold::message() const
{
    if (!onItsWay.isEmpty())
        return QStringLiteral("所选月份有一笔%1，%2").arg(
            onItsWay, advice.isEmpty() ? QStringLiteral("在发出它的工作站收到结果之前，这些月份不能收款、开票或核实，请稍后再试") : advice);
    return QStringLiteral("所选月份有一笔%1的结果未知（%2），还没有核实").arg(kind, detail);
}

namespace {

// The columns of a request of unknown outcome `h` that its refusal tells.
QString requestColumns()
{
    return QStringLiteral("h.ID AS 事项ID, h.类型, h.明细, h.经办人, h.发生时间, ") + WaitColumns(QStringLiteral("h"));
}

// The request of unknown outcome over month `zjId`, read with
// requestColumns(), as a refusal tells it: on its way when its desk still
// waits for the answer.
ReceivableOnHold onHold(qint64 zjId, const db::Row &r)
{
    ReceivableOnHold e(zjId, r.text(QStringLiteral("类型")), r.text(QStringLiteral("明细")));
    Hold h;
    h.ID = r.toInt(QStringLiteral("事项ID"));
    h.类型 = e.kind;
    h.明细 = e.detail;
    h.经办人 = r.text(QStringLiteral("经办人"));
    h.发生时间 = r.dateTime(QStringLiteral("发生时间"));
    ReadWait(h, r);
    if (h.onItsWay) {
        e.onItsWay = OnItsWayText(h);
        e.advice = OnItsWayAdvice(h, {});
    }
    return e;
}

} // namespace

namespace {

// Why a statement touched nothing: a scan payment on the month, a request
// of unknown outcome holding it, or plainly changed.
[[noreturn]] void refuse(const Statement &s)
{
    if (s.periodDepartment && IsPeriodClosed(*s.periodDepartment, s.collectionDate))
        throw PeriodClosed(s.key);
    const auto row = db::first(QStringLiteral("SELECT ZJ_SKRQ, 交易订单号, 商户订单号, 发票号码, 票据入库单编号, DJ_ID, CASE WHEN ") +
                                   ledger::settlementInvoiceKept(QStringLiteral("WYZJ.DJ_ID")) +
                                   QStringLiteral(" THEN 1 ELSE 0 END AS 结账发票 FROM WYZJ WHERE ZJ_ID = ?"),
                               {s.key});
    // The registration's settlement invoice kept: told who prints it where.
    const auto settlementInvoice = [&] {
        if (row->toInt(QStringLiteral("结账发票")) == 0)
            return;
        const QString told = ledger::settlementInvoiceKeptRefusal(row->toInt(QStringLiteral("DJ_ID")), QStringLiteral("收款或开票"));
        if (!told.isEmpty())
            throw ReceivableSettlementInvoiceKept(s.key, told);
    };
    // The registration settled or cancelled meanwhile: told so, whatever
    // else became of the month.
    if (row && !s.bySettlement) {
        const QString left = ledger::registrationLeftRefusal(row->toInt(QStringLiteral("DJ_ID")),
                                                             s.scanOrder.isEmpty() ? QStringLiteral("收款或开票")
                                                                                   : QStringLiteral("收费确认这笔扫码收款"));
        if (!left.isEmpty())
            throw ReceivableRegistrationLeft(s.key, left);
    }
    if (row && row->value(QStringLiteral("ZJ_SKRQ")).isNull()) {
        const QString order = row->text(QStringLiteral("交易订单号")).trimmed();
        // The payment being confirmed no longer stamps the month: released
        // at another workstation meanwhile.
        if (!s.scanOrder.isEmpty() && order != s.scanOrder) {
            const auto released = db::first(QStringLiteral("SELECT 商户订单号, 解除人, 解除时间, 原因 FROM 扫码收款解除记录 "
                                                           "WHERE 交易单号 = ? ORDER BY ID DESC"),
                                             {s.scanOrder});
            if (released)
                throw ReceivableScanReleased(s.key, s.scanOrder, released->text(QStringLiteral("商户订单号")),
                                             released->text(QStringLiteral("解除人")),
                                             released->dateTime(QStringLiteral("解除时间")),
                                             released->text(QStringLiteral("原因")));
        }
        if (!order.isEmpty() && order != s.scanOrder) {
            const QString merchant = row->text(QStringLiteral("商户订单号"));
            const auto paid = db::first(QStringLiteral("SELECT 实收金额 FROM 微信交易记录 WHERE 交易单号 = ?"), {order});
            throw ReceivablePaidByScan(s.key, order, merchant,
                                       paid ? paid->money(QStringLiteral("实收金额")) : Money());
        }
        const auto held = db::first(QStringLiteral("SELECT ") + requestColumns() +
                                        QStringLiteral(" FROM 待核实事项 h JOIN 待核实事项应收 a "
                                                       "ON a.事项ID = h.ID WHERE a.ZJ_ID = ? AND h.核实时间 IS NULL "
                                                       "AND h.类型 IN ('扫码支付', '电子发票') ORDER BY h.ID"),
                                    {s.key});
        if (held)
            throw onHold(s.key, *held);
        if (s.trialOnly) {
            settlementInvoice();
            throw ReceivableChanged(s.key);
        }
        const auto kept = db::first(QStringLiteral("SELECT h.ID, h.明细, h.请求内容 FROM 待核实事项 h JOIN 待核实事项应收 a ON a.事项ID = h.ID "
                                                   "WHERE a.ZJ_ID = ? AND h.核实时间 IS NULL AND h.类型 = ? "
                                                   "AND COALESCE(h.票据用途, '') <> '退票' ORDER BY h.ID"),
                                    {s.key, ledger::keptBillHold()});
        if (kept)
            throw ReceivableBillKept(s.key, kept->toInt(QStringLiteral("ID")), kept->text(QStringLiteral("明细")),
                                     kept->text(QStringLiteral("请求内容")) == EInvoiceNotRecorded());
        settlementInvoice();
        const QString number = row->text(QStringLiteral("发票号码"));
        const QString batch = row->text(QStringLiteral("票据入库单编号"));
        if (!number.isEmpty() && !(number == s.billNumber && batch == s.billBatch))
            throw ReceivableBilledInAdvance(s.key, batch, number);
    }
    throw ReceivableChanged(s.key);
}

} // namespace

namespace {

// What is on each of the months, read in one statement by their keys: paid
// or not, the scan order it carries, and the first open request of unknown
// outcome over it (requestColumns(); Null when none).
QHash<qint64, db::Row> monthsAsTheyStand(const QList<qint64> &zjIds)
{
    QVariantList binds;
    const QString marks = db::keyMarks(zjIds, binds);
    binds += QVariantList(binds);
    QHash<qint64, db::Row> out;
    for (const db::Row &r : db::select(
             QStringLiteral("SELECT w.ZJ_ID, w.ZJ_SKRQ, w.交易订单号, w.商户订单号, ") + requestColumns() +
                 QStringLiteral(" FROM WYZJ w "
                            "LEFT JOIN (SELECT a.ZJ_ID, MIN(a.事项ID) AS 事项ID FROM 待核实事项应收 a JOIN 待核实事项 o "
                            "ON o.ID = a.事项ID WHERE a.ZJ_ID IN (") +
                 marks +
                 QStringLiteral(") AND o.核实时间 IS NULL AND o.类型 IN ('扫码支付', '电子发票') GROUP BY a.ZJ_ID) f "
                                "ON f.ZJ_ID = w.ZJ_ID LEFT JOIN 待核实事项 h ON h.ID = f.事项ID WHERE w.ZJ_ID IN (") +
                 marks + u')',
             binds))
        out.insert(r.value(0).toLongLong(), r);
    return out;
}

// The release of scan payment `order` (the latest), when there is one.
std::optional<ReceivableScanReleased> releaseOf(qint64 zjId, const QString &order)
{
    const auto released = db::first(QStringLiteral("SELECT 商户订单号, 解除人, 解除时间, 原因 FROM 扫码收款解除记录 "
                                                   "WHERE 交易单号 = ? ORDER BY ID DESC"),
                                     {order});
    if (!released)
        return std::nullopt;
    return ReceivableScanReleased(zjId, order, released->text(QStringLiteral("商户订单号")),
                                  released->text(QStringLiteral("解除人")), released->dateTime(QStringLiteral("解除时间")),
                                  released->text(QStringLiteral("原因")));
}

} // namespace

QString CollectionBlockedBy(const QList<qint64> &zjIds, const QString &scanOrder)
{
    if (zjIds.isEmpty())
        return {};
    const QString order = scanOrder.trimmed();
    const QHash<qint64, db::Row> months = monthsAsTheyStand(zjIds);
    bool releaseRead = false;
    std::optional<ReceivableScanReleased> released;
    // Month by month as listed, each for the first reason that holds for it
    // (as the write-back tells it when it refuses the month): the payment
    // being confirmed released from it, another scan payment on it, a
    // request of unknown outcome over it. Bills out over a month are asked
    // about by the windows themselves (AdvanceBillsOver, PrintedBillsOver).
    for (qint64 id : zjIds) {
        const auto it = months.constFind(id);
        if (it == months.cend() || !it->isNull(QStringLiteral("ZJ_SKRQ")))
            continue;
        const QString carried = it->text(QStringLiteral("交易订单号")).trimmed();
        if (!order.isEmpty() && carried != order) {
            if (!releaseRead) {
                released = releaseOf(id, order);
                releaseRead = true;
            }
            if (released)
                return released->message();
        }
        if (!carried.isEmpty() && carried != order) {
            const auto paid = db::first(QStringLiteral("SELECT 实收金额 FROM 微信交易记录 WHERE 交易单号 = ?"), {carried});
            return ReceivablePaidByScan(id, carried, it->text(QStringLiteral("商户订单号")),
                                        paid ? paid->money(QStringLiteral("实收金额")) : Money())
                .message();
        }
        if (!it->isNull(QStringLiteral("类型")))
            return onHold(id, *it).message();
    }
    return {};
}

std::optional<ReceivableScanReleased> ScanPaymentReleased(const QList<qint64> &zjIds, const QString &scanOrder)
{
    const QString order = scanOrder.trimmed();
    if (order.isEmpty() || zjIds.isEmpty())
        return std::nullopt;
    // A month still unpaid that no longer carries the payment: released, when
    // the payment's release is recorded.
    QVariantList binds;
    const QString marks = db::keyMarks(zjIds, binds);
    QHash<qint64, bool> gone;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID, ZJ_SKRQ, 交易订单号 FROM WYZJ WHERE ZJ_ID IN (") + marks + u')',
                                       binds))
        if (r.isNull(QStringLiteral("ZJ_SKRQ")) && r.text(QStringLiteral("交易订单号")).trimmed() != order)
            gone.insert(r.value(0).toLongLong(), true);
    for (qint64 id : zjIds)
        if (gone.contains(id))
            return releaseOf(id, order);
    return std::nullopt;
}

namespace {

bool sameBuild(const Statement &a, const Statement &b)
{
    return a.setSql == b.setSql && a.setBindsBefore == b.setBindsBefore && a.setBindsAfter == b.setBindsAfter &&
           a.scanOrder == b.scanOrder && a.billBatch == b.billBatch && a.billNumber == b.billNumber &&
           a.trialOnly == b.trialOnly && a.bySettlement == b.bySettlement;
}

// Writes the months of one build (in key order) in one statement; when it
// took fewer than it was given, the first month by key it did not take is
// refused with the reason it has now.
void writeTogether(const QList<const Statement *> &months)
{
    const Statement &first = *months.first();
    QJsonArray list;
    QSet<qint64> listed;
    for (const Statement *s : months) {
        if (listed.contains(s->key))
            continue;
        listed.insert(s->key);
        QJsonArray row;
        for (const QVariant &v : s->rowValues)
            row.append(v.toString());
        list.append(row);
    }
    QString sql = first.setSql;
    sql.replace(monthsSource(), db::engine() == db::Engine::PostgreSQL ? QStringLiteral("json_array_elements(CAST(? AS JSON))")
                                                                       : QStringLiteral("json_each(?)"));
    QVariantList binds = first.setBindsBefore;
    binds << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    binds += first.setBindsAfter;
    QSet<qint64> written;
    for (const db::Row &r : db::select(sql, binds))
        written.insert(r.value(0).toLongLong());
    if (written.size() == listed.size())
        return;
    for (const Statement *s : months)
        if (!written.contains(s->key))
            refuse(*s);
    throw ReceivableChanged(first.key);
}

} // namespace

void RunWriteBack(const QList<Statement> &statements, bool trial, bool monthsLocked)
{
    QList<const Statement *> ordered;
    for (const Statement &s : statements) {
        if (s.trialOnly && !trial)
            throw std::logic_error("a write-back built only to be tried");
        ordered << &s;
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Statement *a, const Statement *b) { return a->key < b->key; });
    // A month listed twice would be written twice (its second values over
    // its first, or dropped unseen): the collection is not what was listed.
    for (qsizetype i = 1; i < ordered.size(); ++i)
        if (ordered.at(i)->key == ordered.at(i - 1)->key)
            throw ReceivableChanged(ordered.at(i)->key);
    db::Transaction t;
    // A collection dated on a day holds the period's lock before its guard
    // (when its caller did not take it first).
    std::optional<PeriodLock> period;
    if (PeriodGuarded(statements))
        period.emplace();
    // The months are locked first, in key order and in a statement of their
    // own, as a desk keeping a bill printed over them locks them: one that
    // kept a bill over a month meanwhile has committed by the time the
    // update reads, and it sees its hold (an update that waited for the row
    // itself would still read without it).
    if (!monthsLocked && !ordered.isEmpty()) {
        QList<qint64> keys;
        for (const Statement *s : std::as_const(ordered))
            keys << s->key;
        LockMonths(keys);
    }
    // The months of one build are written together, in one statement that
    // must take every one of them; a statement made otherwise runs alone.
    QList<QList<const Statement *>> builds;
    for (const Statement *s : std::as_const(ordered)) {
        if (s->setSql.isEmpty()) {
            builds.append({s});
            continue;
        }
        auto same = std::find_if(builds.begin(), builds.end(), [s](const QList<const Statement *> &b) {
            return !b.first()->setSql.isEmpty() && sameBuild(*b.first(), *s);
        });
        if (same == builds.end())
            builds.append({s});
        else
            same->append(s);
    }
    for (const QList<const Statement *> &b : std::as_const(builds)) {
        if (b.first()->setSql.isEmpty()) {
            if (db::exec(b.first()->sql, b.first()->binds) != 1)
                refuse(*b.first());
        } else {
            writeTogether(b);
        }
    }
    t.commit();
}

QList<qint64> KeysOf(const QList<Statement> &statements)
{
    QList<qint64> keys;
    for (const Statement &s : statements)
        keys << s.key;
    return keys;
}

db::Rows LockMonths(const QList<qint64> &zjIds)
{
    if (zjIds.isEmpty())
        return {};
    QVariantList binds;
    const QString which = db::keyIn(QStringLiteral("ZJ_ID"), zjIds, binds);
    const db::WaitingFor waiting(lockwait::kMonths);
    return db::select(QStringLiteral("SELECT ZJ_ID, ZJ_SKRQ FROM WYZJ WHERE ") + which +
                          QStringLiteral(" ORDER BY ZJ_ID") + db::dialect::forUpdate(),
                      binds);
}

namespace {
thread_local int gPeriodLocks = 0;   // PeriodLock objects alive on this thread
} // namespace

PeriodLock::PeriodLock()
{
    if (!db::inTransaction())
        throw std::logic_error("the period's lock is taken inside a transaction");
    if (gPeriodLocks > 0) {
        ++gPeriodLocks;
        return;
    }
    try {
        const db::WaitingFor waiting(lockwait::kPeriodClose);
        if (db::engine() == db::Engine::PostgreSQL)
            db::exec(QStringLiteral("LOCK TABLE 封帐 IN SHARE MODE"));
        else
            db::exec(QStringLiteral("UPDATE 封帐 SET 封帐日期 = 封帐日期 WHERE 1 = 0"));
    } catch (const db::Error &e) {
        // Locking a table in this mode takes a right that reading it does
        // not (UPDATE on it, on PostgreSQL).
        if (e.nativeCode() == QLatin1String("42501"))
            throw db::Error(QStringLiteral("这个登录用户没有锁定封帐表的权限（需要该表的 UPDATE 权限），不能收款。"
                                           "请让数据库管理员授权后再试。"),
                            e.statement(), e.nativeCode(), e.databaseText());
        throw;
    }
    ++gPeriodLocks;
}

PeriodLock::~PeriodLock() { --gPeriodLocks; }

bool PeriodLock::held() { return gPeriodLocks > 0; }

bool PeriodGuarded(const QList<Statement> &statements)
{
    return std::any_of(statements.cbegin(), statements.cend(),
                       [](const Statement &s) { return s.periodDepartment.has_value(); });
}

bool LockMonthsFindingNothingOver(const QList<qint64> &zjIds, const CollectionDay &day)
{
    if (zjIds.isEmpty())
        return false;
    // The same parts as NothingStandsOver's: each month locked as it stands
    // once its lock is granted, and the open matters over any of them and
    // the closed period found once for all (from the months' keys, the index
    // of 待核实事项应收 by ZJ_ID).
    QVariantList binds;
    const QString held = db::keyIn(QStringLiteral("a.ZJ_ID"), zjIds, binds);
    binds << (day.department.isNull() ? QStringLiteral("") : day.department) << db::dateValue(day.date);
    const QString which = db::keyIn(QStringLiteral("w.ZJ_ID"), zjIds, binds);
    bool clear = true;
    const db::WaitingFor waiting(lockwait::kMonths);
    for (const db::Row &r : db::select(
             QStringLiteral("SELECT w.ZJ_ID, CASE WHEN COALESCE(w.交易订单号, '') <> '' OR COALESCE(w.发票号码, '') <> '' OR ") +
                 ledger::settlementInvoiceKept(QStringLiteral("w.DJ_ID")) +
                 QStringLiteral(" OR EXISTS (SELECT 1 FROM 待核实事项应收 a JOIN 待核实事项 h ON h.ID = a.事项ID WHERE ") +
                 held +
                 QStringLiteral(" AND h.核实时间 IS NULL) "
                                "OR EXISTS (SELECT 1 FROM 封帐 WHERE 职能部门代号 = ? AND 封帐日期 >= ?) THEN 1 ELSE 0 END AS 有事项 "
                                "FROM WYZJ w WHERE ") +
                 which + QStringLiteral(" ORDER BY w.ZJ_ID") + db::dialect::forUpdate(),
             binds))
        clear = clear && r.toInt(QStringLiteral("有事项")) == 0;
    return clear;
}

void TryWriteBack(const QList<Statement> &statements)
{
    db::Transaction trial;   // never committed: rolled back when it ends
    RunWriteBack(statements, true);
}

} // namespace collection
