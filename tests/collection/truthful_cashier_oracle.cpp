// The truthful cashier's oracle of what was issued: each request is stamped
// with what the cashier sent it for (the payer, the months ticked, the day
// the money was taken, the way of payment) as it reaches its fake service,
// whose record keeps the lines the request spelled; what the cashier does by
// hand (a bill written from the book or numbered by the program, a bill in
// advance, no bill, the settlement's bill) is the model's own record, kept
// once the program says it is recorded. At the end each bill and payment
// the ledger records is compared with that record: which months, which
// payer and wallet, which lines, tax and amount, which date and way of
// payment, and every paper the cashier handed out or took back; and each
// month the ledger says collected with the record it names.
#include "truthful_cashier.h"

#include "collection/frm停车费收费.h"
#include "collection/invoice_lines.h"
#include "common/charge_periods.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/money.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>

namespace model {

namespace {

// The department's own custom bill format the cashier chooses now and then.
const QString kCustomFormat = QStringLiteral("BJTC");

// The settlement's action of a month it collects (its grid's "处理").
const QString kSettlementCollects = QStringLiteral("补收");

QString monthsText(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    QStringList out;
    for (qint64 id : ids)
        out << QString::number(id);
    return out.isEmpty() ? QStringLiteral("none") : out.join(u',');
}

QString firstWord(const QString &text) { return text.section(u' ', 0, 0).trimmed(); }

// Two amounts as texts: equal as money (a text that is no amount equals
// nothing but the same text).
bool sameMoney(const QString &a, const QString &b)
{
    const std::optional<Money> x = Money::parse(a.trimmed()), y = Money::parse(b.trimmed());
    return x && y ? *x == *y : a.trimmed() == b.trimmed();
}

QString moneyText(const db::Row &r, const QString &column)
{
    return r.isNull(column) ? QString() : r.money(column).toString(4);
}

// How the ledger keeps a bill's lines against how they were sent or written.
enum class LinesAs {
    EInvoice,     // the e-invoice request: amounts and unit price with tax, rate, tax
    Paper,        // the VAT import file: months shortened, amounts and unit price without tax, rate
    Panel,        // the fee window's lines as the cashier wrote them on the bill
    Settlement,   // the settlement's bill lines: item, summary, unit, months, unit price, amount
};

// The first difference between a stored line and the line sent, empty when
// none.
QString lineDifference(LinesAs as, const db::Row &r, const outside::SentLine &l)
{
    QStringList d;
    const auto differs = [&](const char *field, const QString &stored, const QString &sent, bool money) {
        if (money ? !sameMoney(stored, sent) : stored != sent)
            d << QStringLiteral("%1 %2 where %3 was %4").arg(QString::fromUtf8(field), stored.isEmpty() ? QStringLiteral("(none)") : stored,
                                                             sent.isEmpty() ? QStringLiteral("(none)") : sent,
                                                             as == LinesAs::Panel || as == LinesAs::Settlement ? QStringLiteral("written")
                                                                                                              : QStringLiteral("sent"));
    };
    differs("项目", r.text(QStringLiteral("项目")), l.item, false);
    differs("数量", r.text(QStringLiteral("数量")), l.quantity, true);
    switch (as) {
    case LinesAs::EInvoice:
    case LinesAs::Panel:
        differs("摘要", r.text(QStringLiteral("摘要")), l.summary, false);
        differs("单位", r.text(QStringLiteral("单位")), l.unit, false);
        differs("单价", moneyText(r, QStringLiteral("单价")), l.price, true);
        differs("金额", moneyText(r, QStringLiteral("金额")), l.amount, true);
        differs("税率", moneyText(r, QStringLiteral("税率")), l.rate, true);
        differs("税额", moneyText(r, QStringLiteral("税额")), l.tax, true);
        break;
    case LinesAs::Paper: {
        differs("规格型号", collection::规格型号处理(r.text(QStringLiteral("摘要"))), l.summary, false);
        differs("单位", r.text(QStringLiteral("单位")), l.unit, false);
        const qint64 stored = qRound64(r.value(QStringLiteral("不含税单价")).toDouble() * 1e6);
        const std::optional<qint64> sent = collection::MicrosOfText(l.price);
        if (!sent || *sent != stored)
            d << QStringLiteral("不含税单价 %1 where %2 was sent").arg(collection::SixDecimalsText(stored), l.price);
        differs("不含税金额", moneyText(r, QStringLiteral("不含税金额")), l.amount, true);
        differs("税率", moneyText(r, QStringLiteral("税率")), l.rate, true);
        break;
    }
    case LinesAs::Settlement:
        differs("摘要", r.text(QStringLiteral("摘要")), l.summary, false);
        differs("单位", r.text(QStringLiteral("单位")), l.unit, false);
        differs("单价", moneyText(r, QStringLiteral("单价")), l.price, true);
        differs("金额", moneyText(r, QStringLiteral("金额")), l.amount, true);
        break;
    }
    return d.join(QStringLiteral(", "));
}

// A bill of the stock with what the record says it was issued for.
struct Expected
{
    QString named;                 // how the finding names it
    QString book, number;
    outside::Meant meant;
    LinesAs linesAs = LinesAs::Panel;
    QList<outside::SentLine> lines;
    bool compareLines = true;
    bool compareDay = true;        // collected on the day the money was taken
    bool compareIssued = true;     // issued on the day it was made
    bool laterAwaitingFix = false; // dated later than that: a fault awaiting its fix
    QString buyer;                 // the payer's name as sent (empty: not compared)
    QString total, taxTotal;       // as sent (empty: not compared)
    // How far the stored amount may be from `total`: the invoicing program
    // adds the tax to the amounts without it the import file spelled, each
    // of which was rounded to the cent (ten-thousandths).
    qint64 totalWithin = 0;
    // Its months were collected as it was issued, by the way of payment
    // chosen then (a bill in advance takes none; one recorded under a bill
    // out names the collection's way).
    bool compareMethod = true;
};

// The way of payment as chosen and as stored.
QString methodText(const QString &m) { return m.trimmed(); }

// A paper bill's total with tax as the VAT invoicing program prints it from
// the import file's lines (amounts without tax and rates), and how far the
// program's own total may be from it: each amount without tax was rounded
// to the cent from the amount with tax.
std::optional<std::pair<Money, qint64>> paperTotal(const QList<outside::SentLine> &lines)
{
    qint64 units = 0;
    for (const outside::SentLine &l : lines) {
        const std::optional<Money> amount = Money::parse(l.amount.trimmed()), rate = Money::parse(l.rate.trimmed());
        if (!amount || !rate)
            return std::nullopt;
        units += amount->units() + amount->units() * rate->units() / 10000;
    }
    // Half a cent of each line's amount without tax, at its rate with tax
    // (under 30 per cent), and a unit of the tax's truncation.
    return std::pair{Money::fromUnits(units), qint64(lines.size()) * 66};
}

} // namespace

outside::Meant CashierModel::meantHere(Desk &d)
{
    const collection::FeeCollectionState &st = d.window->state();
    outside::Meant m;
    m.desk = d.name;
    m.step = m_step;
    m.registration = shownPayer(d);
    m.months = st.selectedIds();
    if (auto *method = d.window->findChild<QComboBox *>(QStringLiteral("Combo3")))
        m.method = method->currentText();
    m.day = clock_::today();
    m.issuedOn = m.day;
    // The confirmation of a scan payment: the money was taken the day the
    // customer paid it, for the months it stamped (those another desk took
    // meanwhile are owed back, not collected here).
    if (!st.scanPaidReceivables.isEmpty()) {
        m.scanOrder = st.scanPaid交易单号;
        m.months = st.scanPaidReceivables;
        if (const outside::ScanAttempt *a = m_scan->paymentOf(m.scanOrder); a && a->meant.day.isValid())
            m.day = a->meant.day;
    }
    return m;
}

void CashierModel::confirmByHand(Desk &d, Kind kind)
{
    frm停车费收费 *w = d.window;
    Handed h;
    h.meant = meantHere(d);
    h.kind = QString::fromLatin1(kindName(kind));
    h.advance = kind == Kind::Advance;
    if (kind != Kind::NoBill) {
        // The number the cashier writes on the bill: the book's next, or a
        // custom number the program makes as it records (the one after the
        // last of its format, read once it is made).
        const QString type = firstWord(w->findChild<QComboBox *>(QStringLiteral("Combo4"))->currentText());
        if (type == kCustomFormat) {
            h.book = type;
            h.customAfter = db::scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM 票据 WHERE 入库单编号 = ?"), {type}).toLongLong();
        } else {
            if (auto *book = w->findChild<QComboBox *>(QStringLiteral("Combo5")))
                h.book = firstWord(book->currentText());
            if (auto *number = w->findChild<QComboBox *>(QStringLiteral("Combo8")))
                h.number = number->currentText();
        }
        if (auto *payer = w->findChild<QLineEdit *>(QStringLiteral("Text5(0)")))
            h.buyer = payer->text();
        for (const collection::InvoiceLine &l : w->state().lines)
            h.lines << outside::SentLine{l.项目,
                                         l.摘要,
                                         l.单位,
                                         QString::number(l.数量),
                                         l.单价.toString(4),
                                         l.金额.toString(4),
                                         l.税率.toString(4),
                                         l.税额.toString(4)};
    }
    m_confirming.insert(d.name, h);
    press(w, QStringLiteral("Command12"));
    m_confirming.remove(d.name);
}

void CashierModel::expectSettlementBill(Desk &d, QWidget *w, qint64 registration)
{
    auto *panel = w->findChild<QWidget *>(QStringLiteral("Picture1(0)"));
    if (!panel || !panel->isVisibleTo(w))
        return;
    Handed h;
    h.kind = QStringLiteral("settlement's bill");
    h.meant.desk = d.name;
    h.meant.step = m_step;
    h.meant.registration = registration;
    h.meant.day = clock_::today();
    h.meant.issuedOn = h.meant.day;
    if (auto *method = w->findChild<QComboBox *>(QStringLiteral("Combo6")))
        h.meant.method = method->currentText();
    // The months the settlement collects, as its grid shows them (the key
    // in the last, hidden column).
    if (auto *grid = w->findChild<FlexGrid *>(QStringLiteral("MSFlexGrid1")))
        for (int row = 1; row < grid->rows(); ++row)
            if (grid->textMatrix(row, 5) == kSettlementCollects)
                h.meant.months << grid->textMatrix(row, grid->cols() - 1).toLongLong();
    if (auto *lines = w->findChild<FlexGrid *>(QStringLiteral("MSFlexGrid2")))
        for (int row = 1; row < lines->rows(); ++row)
            if (!lines->textMatrix(row, 0).trimmed().isEmpty())
                h.lines << outside::SentLine{lines->textMatrix(row, 0), lines->textMatrix(row, 1), lines->textMatrix(row, 2),
                                             lines->textMatrix(row, 3), lines->textMatrix(row, 4), lines->textMatrix(row, 5),
                                             {}, {}};
    auto *byHand = w->findChild<QCheckBox *>(QStringLiteral("Check4"));
    if (byHand && byHand->isChecked()) {
        if (auto *book = w->findChild<QComboBox *>(QStringLiteral("Combo4")))
            h.book = firstWord(book->currentText());
        if (auto *number = w->findChild<QComboBox *>(QStringLiteral("Combo5")))
            h.number = number->currentText();
    }
    // Printed instead: the export is stamped with what it bills.
    m_meant = h.meant;
    m_confirming.insert(d.name, h);
}

void CashierModel::handedOver()
{
    Desk *d = current();
    if (!d || !m_confirming.contains(d->name))
        return;
    Handed h = m_confirming.take(d->name);
    if (!h.underEarlier.isEmpty()) {
        // No new bill: the one out over the months is the collection's.
        h.book = firstWord(h.underEarlier);
        h.number = h.underEarlier.section(u' ', 1, 1);
        h.lines.clear();
    } else if (h.book == kCustomFormat) {
        // The custom number made for it (the first made since, that no other
        // collection wrote).
        QSet<QString> written;
        for (const Handed &o : std::as_const(m_handed))
            if (o.book == kCustomFormat)
                written.insert(o.number);
        for (const db::Row &r : db::select(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE 入库单编号 = ? AND ID > ? ORDER BY ID"),
                                           {kCustomFormat, h.customAfter}))
            if (!written.contains(r.text(0))) {
                h.number = r.text(0);
                break;
            }
    }
    note(QStringLiteral("    (recorded by hand at desk %1: %2 %3 over months %4 of payer %5 on %6)")
             .arg(d->name, h.kind, h.number.isEmpty() ? QStringLiteral("-") : h.book + u' ' + h.number, monthsText(h.meant.months))
             .arg(h.meant.registration)
             .arg(h.meant.day.toString(Qt::ISODate)));
    m_handed << h;
}

void CashierModel::recordedUnder(const QString &bill)
{
    Desk *d = current();
    if (d && m_confirming.contains(d->name))
        m_confirming[d->name].underEarlier = paperKey(bill);
}

QString CashierModel::paperKey(const QString &bill) const
{
    // A VAT export named by its document: the number the program printed.
    const QString document = QRegularExpression(QStringLiteral("单据号 (\\d+)")).match(bill).captured(1);
    if (!document.isEmpty()) {
        const outside::VatDocument *doc = m_vat->document(document);
        return doc && !doc->printed.isEmpty() ? printerBook() + u' ' + doc->printed : QStringLiteral("document ") + document;
    }
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^\\s*(\\S+) (\\d+)")).match(bill);
    if (m.hasMatch())
        return m.captured(1) + u' ' + m.captured(2);
    // A number alone is one the VAT invoicing program printed.
    if (QRegularExpression(QStringLiteral("^\\d+$")).match(bill.trimmed()).hasMatch())
        return printerBook() + u' ' + bill.trimmed();
    return bill.trimmed();
}

QStringList CashierModel::compareAgain()
{
    m_failures.clear();
    compareWithOutsideRecord();
    return m_failures;
}

void CashierModel::noteLedgerAtStart()
{
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL")))
        m_collectedAtStart.insert(r.toInt(QStringLiteral("ZJ_ID")));
    monthsOffTheirCharge(&m_offChargeAtStart);
}

QStringList CashierModel::monthsOffTheirCharge(QSet<QString> *keys)
{
    // A month a settlement took (written off, or on its refund voucher) is
    // settled there; a month no charge row covers is not compared.
    QHash<QString, QList<ChargeRow>> charges;   // registration|item
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 登记ID, 项目代号, 实收金额, 开始日期, 终止日期 FROM 车位收费项目表 ORDER BY ID")))
        charges[r.text(QStringLiteral("登记ID")) + u'|' + r.text(QStringLiteral("项目代号"))]
            << ChargeRow{r.date(QStringLiteral("开始日期")), r.date(QStringLiteral("终止日期")), r.money(QStringLiteral("实收金额")),
                         r.toInt(QStringLiteral("ID"))};
    QStringList out;
    for (const db::Row &m : db::select(
             QStringLiteral("SELECT DJ_ID, ZJ_LX, ZJ_CNY, SUM(ROUND(ZJ_JE, 4)) AS total, COUNT(*) AS n FROM WYZJ WHERE DJ_ID IS NOT NULL "
                            "GROUP BY DJ_ID, ZJ_LX, ZJ_CNY HAVING SUM(CASE WHEN ZJ_Jzrq IS NOT NULL OR TRIM(COALESCE(退款凭证编号, '')) <> '' "
                            "THEN 1 ELSE 0 END) = 0 ORDER BY DJ_ID, ZJ_LX, ZJ_CNY"))) {
        const QString key = m.text(QStringLiteral("DJ_ID")) + u'|' + m.text(QStringLiteral("ZJ_LX"));
        const QString month = m.text(QStringLiteral("ZJ_CNY"));
        const std::optional<Money> due = AmountCoveringMonth(charges.value(key), month);
        const Money total = m.isNull(QStringLiteral("total")) ? Money() : m.money(QStringLiteral("total"));
        if (!due || total == *due || m_offChargeAtStart.contains(key + u'|' + month))
            continue;
        if (keys)
            keys->insert(key + u'|' + month);
        out << QStringLiteral("month %1 of item %2 of payer %3 is billed %4 (%5 rows), but its charge for that month is %6")
                   .arg(month, m.text(QStringLiteral("ZJ_LX")), m.text(QStringLiteral("DJ_ID")), total.toString(2),
                        m.text(QStringLiteral("n")), due->toString(2));
    }
    return out;
}

void CashierModel::compareWhatWasIssued()
{
    // Each valid bill of the record against the ledger: its payer, the
    // months that carry it, the day they were collected on, its lines and
    // totals. `seen` names each bill compared, so that every valid bill of
    // the books in play is one of the record.
    QSet<QString> seen;
    const auto compare = [&](const Expected &e) {
        const QString key = e.book + u' ' + e.number;
        const std::optional<db::Row> bill = db::first(
            QStringLiteral("SELECT ID, 开票日期, 作废日期, 预开, DJ_ID, 金额, 税额, 收款日期, 付款人, 收款方式 FROM 票据 WHERE 入库单编号 = ? "
                           "AND 票据编号 = ?"),
            {e.book, e.number});
        if (!bill || bill->isNull(QStringLiteral("开票日期")) || !bill->isNull(QStringLiteral("作废日期")))
            return;   // not a valid bill: its paper is compared below
        seen.insert(key);
        const QString named = e.named + QStringLiteral(" (step %1, desk %2)").arg(e.meant.step).arg(e.meant.desk);
        const auto otherDay = [&](const QDate &stored, const QDate &meant) {
            return stored != meant && !(e.laterAwaitingFix && stored > meant);
        };
        if (bill->toInt(QStringLiteral("DJ_ID")) != e.meant.registration)
            fail(named + QStringLiteral(" is recorded for payer %1, but was issued to payer %2")
                             .arg(bill->text(QStringLiteral("DJ_ID")))
                             .arg(e.meant.registration));
        QList<qint64> months;
        QStringList otherDays, otherPayers, uncollected, otherMethods;
        const bool inAdvance = bill->toInt(QStringLiteral("预开")) == 1;
        for (const db::Row &m : db::select(QStringLiteral("SELECT ZJ_ID, DJ_ID, ZJ_SKRQ, 收款方式 FROM WYZJ WHERE 票据入库单编号 = ? "
                                                          "AND 发票号码 = ? ORDER BY ZJ_ID"),
                                           {e.book, e.number})) {
            const qint64 id = m.toInt(QStringLiteral("ZJ_ID"));
            months << id;
            // A bill issued for money taken: each month that carries it is
            // collected (only a bill in advance waits for its money).
            if (!inAdvance && m.isNull(QStringLiteral("ZJ_SKRQ")))
                uncollected << m.text(QStringLiteral("ZJ_ID"));
            if (e.compareMethod && !m.isNull(QStringLiteral("ZJ_SKRQ")) && e.meant.months.contains(id) &&
                methodText(m.text(QStringLiteral("收款方式"))) != methodText(e.meant.method))
                otherMethods << QStringLiteral("%1 by \"%2\"").arg(m.text(QStringLiteral("ZJ_ID")), m.text(QStringLiteral("收款方式")));
            if (m.toInt(QStringLiteral("DJ_ID")) != e.meant.registration)
                otherPayers << QStringLiteral("%1 of payer %2").arg(m.text(QStringLiteral("ZJ_ID")), m.text(QStringLiteral("DJ_ID")));
            if (e.compareDay && !m.isNull(QStringLiteral("ZJ_SKRQ")) && otherDay(m.date(QStringLiteral("ZJ_SKRQ")), e.meant.day))
                otherDays << QStringLiteral("%1 on %2").arg(m.text(QStringLiteral("ZJ_ID")), m.date(QStringLiteral("ZJ_SKRQ")).toString(Qt::ISODate));
        }
        QList<qint64> meant = e.meant.months;
        std::sort(months.begin(), months.end());
        std::sort(meant.begin(), meant.end());
        if (months != meant)
            fail(named + QStringLiteral(" is carried by months %1, but was issued for months %2").arg(monthsText(months), monthsText(meant)));
        if (e.compareDay && bill->toInt(QStringLiteral("预开")) != 1 && otherDay(bill->date(QStringLiteral("收款日期")), e.meant.day))
            fail(named + QStringLiteral(" is dated %1, but the money was taken on %2")
                             .arg(bill->date(QStringLiteral("收款日期")).toString(Qt::ISODate), e.meant.day.toString(Qt::ISODate)));
        if (e.compareIssued && otherDay(bill->date(QStringLiteral("开票日期")), e.meant.issuedOn))
            fail(named + QStringLiteral(" is recorded as issued on %1, but was made on %2")
                             .arg(bill->date(QStringLiteral("开票日期")).toString(Qt::ISODate), e.meant.issuedOn.toString(Qt::ISODate)));
        if (!otherPayers.isEmpty())
            fail(named + QStringLiteral(": months of another payer than %1 carry it (%2)")
                             .arg(e.meant.registration)
                             .arg(otherPayers.join(QStringLiteral(", "))));
        if (!otherDays.isEmpty())
            fail(named + QStringLiteral(": its months were collected on another day than %1 (%2)")
                             .arg(e.meant.day.toString(Qt::ISODate), otherDays.join(QStringLiteral(", "))));
        if (!uncollected.isEmpty())
            fail(named + QStringLiteral(" is issued for money taken, but months %1 that carry it are not collected")
                             .arg(uncollected.join(u',')));
        if (e.compareMethod && !inAdvance && methodText(bill->text(QStringLiteral("收款方式"))) != methodText(e.meant.method))
            fail(named + QStringLiteral(" is recorded as paid by \"%1\", but the money was taken by \"%2\"")
                             .arg(bill->text(QStringLiteral("收款方式")), methodText(e.meant.method)));
        if (!otherMethods.isEmpty())
            fail(named + QStringLiteral(": its months were collected another way than \"%1\" (%2)")
                             .arg(methodText(e.meant.method), otherMethods.join(QStringLiteral(", "))));
        if (!e.buyer.isEmpty() && bill->text(QStringLiteral("付款人")) != e.buyer)
            fail(named + QStringLiteral(" names payer \"%1\", but was issued to \"%2\"").arg(bill->text(QStringLiteral("付款人")), e.buyer));
        if (!e.total.isEmpty()) {
            const std::optional<Money> stored = Money::parse(moneyText(*bill, QStringLiteral("金额"))), sent = Money::parse(e.total);
            const bool same = stored && sent ? (stored->units() - sent->units() <= e.totalWithin && sent->units() - stored->units() <= e.totalWithin)
                                             : sameMoney(moneyText(*bill, QStringLiteral("金额")), e.total);
            if (!same)
                fail(named + QStringLiteral(" is of %1, but was issued for %2").arg(moneyText(*bill, QStringLiteral("金额")), e.total));
        }
        if (!e.taxTotal.isEmpty() && !sameMoney(moneyText(*bill, QStringLiteral("税额")), e.taxTotal))
            fail(named + QStringLiteral(" carries tax %1, but was issued with tax %2").arg(moneyText(*bill, QStringLiteral("税额")), e.taxTotal));
        if (!e.compareLines)
            return;
        const db::Rows lines = db::select(QStringLiteral("SELECT 项目, 摘要, 单位, 数量, 单价, 金额, 税率, 税额, 不含税单价, 不含税金额 "
                                                         "FROM 票据开票数据 WHERE 票据ID = ? ORDER BY ID"),
                                          {bill->toInt(QStringLiteral("ID"))});
        if (lines.size() != e.lines.size()) {
            fail(named + QStringLiteral(" has %1 lines, but was issued with %2").arg(lines.size()).arg(e.lines.size()));
            return;
        }
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (const QString d = lineDifference(e.linesAs, lines.at(i), e.lines.at(i)); !d.isEmpty())
                fail(named + QStringLiteral(", line %1: %2").arg(i + 1).arg(d));
    };

    // The e-invoices issued and not red-reversed.
    for (const outside::EInvoiceRequestRecord &q : m_einvoice->requests()) {
        if (!q.issued || q.redReversed)
            continue;
        Expected e;
        e.named = QStringLiteral("e-invoice %1 %2 (%3)").arg(q.code, q.number, q.remark);
        e.book = q.code;
        e.number = q.number;
        e.meant = q.meant;
        e.linesAs = LinesAs::EInvoice;
        e.lines = q.lines;
        e.buyer = q.payer;
        e.total = q.total;
        e.taxTotal = q.taxTotal;
        // (the day of a found e-invoice is compared above, while its fault
        // is not awaiting its fix)
        e.compareDay = fixed(kFoundEInvoiceDatedWhenFound);
        compare(e);
    }
    // The paper numbers the VAT invoicing program printed (each document
    // printed once: the first take that printed it).
    for (const outside::VatDocument &doc : m_vat->documents()) {
        if (doc.printed.isEmpty() || doc.reprinted)
            continue;
        Expected e;
        e.named = QStringLiteral("paper bill %1 %2 (document %3)").arg(printerBook(), doc.printed, doc.document);
        e.book = printerBook();
        e.number = doc.printed;
        e.meant = doc.meant;
        e.linesAs = LinesAs::Paper;
        e.lines = doc.lines;
        e.buyer = doc.buyer;
        // Resumed, it is recorded as the resuming window has it.
        if (!fixed(kResumedExportRebuilt) && doc.plan.delivery != outside::Delivery::OnTime) {
            e.compareLines = false;
            e.laterAwaitingFix = true;
        }
        if (const auto total = paperTotal(doc.lines); total && e.compareLines) {
            e.total = total->first.toString(4);
            e.totalWithin = total->second;
        }
        compare(e);
    }
    // What the cashier did by hand.
    for (const Handed &h : std::as_const(m_handed)) {
        if (h.number.isEmpty())
            continue;
        Expected e;
        e.named = QStringLiteral("%1 %2 %3").arg(h.kind, h.book, h.number);
        e.book = h.book;
        e.number = h.number;
        e.meant = h.meant;
        e.lines = h.lines;
        e.linesAs = h.kind == QStringLiteral("settlement's bill") ? LinesAs::Settlement : LinesAs::Panel;
        // Recorded under a bill out, its lines are that bill's, and it was
        // issued when that bill was made (compared where that bill is); a
        // bill in advance is collected on a later day.
        e.compareLines = h.underEarlier.isEmpty();
        e.compareIssued = h.underEarlier.isEmpty();
        e.compareDay = !h.advance && h.underEarlier.isEmpty();
        // ... and it was issued when that bill was made (compared as that
        // bill's own record).
        e.compareIssued = h.underEarlier.isEmpty();
        // Written by the cashier: its amount is its lines', its payer the
        // one written on it; a bill in advance is paid by no way yet.
        if (e.compareLines) {
            Money total;
            for (const outside::SentLine &l : std::as_const(h.lines))
                if (const std::optional<Money> a = Money::parse(l.amount.trimmed()))
                    total = total + *a;
            e.total = total.toString(4);
            e.buyer = h.buyer;
        }
        e.compareMethod = !h.advance;
        compare(e);
    }
    // Every valid bill of the books in play is one of the record.
    for (const db::Row &r : db::select(QStringLiteral("SELECT 入库单编号, 票据编号 FROM 票据 WHERE 入库单编号 IN (?, ?, ?, ?) "
                                                      "AND 开票日期 IS NOT NULL AND 作废日期 IS NULL ORDER BY 入库单编号, 票据编号"),
                                       {printerBook(), handBook(), outside::FakeEInvoiceService::invoiceCode(), kCustomFormat})) {
        const QString key = r.text(0) + u' ' + r.text(1);
        if (!seen.contains(key))
            fail(QStringLiteral("bill %1 is valid in the ledger, but nothing the cashier did or any service issued is that bill").arg(key));
    }

    // Each payment taken: recorded for the payer it was taken from, by its
    // wallet; its months collected those it was taken for, on the day it
    // was taken.
    for (const outside::ScanAttempt &a : m_scan->attempts()) {
        if (!a.paid)
            continue;
        const QString named = QStringLiteral("scan payment %1 (code %2, step %3, desk %4)").arg(a.交易单号, a.code).arg(a.meant.step).arg(a.meant.desk);
        const std::optional<db::Row> p =
            db::first(QStringLiteral("SELECT DJ_ID, 渠道 FROM 微信交易记录 WHERE 交易单号 = ?"), {a.交易单号});
        if (!p)
            continue;   // compared above
        if (p->toInt(QStringLiteral("DJ_ID")) != a.meant.registration)
            fail(named + QStringLiteral(" is recorded for payer %1, but was taken from payer %2")
                             .arg(p->text(QStringLiteral("DJ_ID")))
                             .arg(a.meant.registration));
        if (p->text(QStringLiteral("渠道")) != a.wallet)
            fail(named + QStringLiteral(" is recorded as paid by %1, but was paid by %2").arg(p->text(QStringLiteral("渠道")), a.wallet));
        QList<qint64> collected;
        QStringList wrong;
        for (const db::Row &m : db::select(QStringLiteral("SELECT ZJ_ID, ZJ_SKRQ, 收款方式 FROM WYZJ WHERE 交易订单号 = ? "
                                                          "AND ZJ_SKRQ IS NOT NULL ORDER BY ZJ_ID"),
                                           {a.交易单号})) {
            collected << m.toInt(QStringLiteral("ZJ_ID"));
            if (m.date(QStringLiteral("ZJ_SKRQ")) != a.meant.day)
                wrong << QStringLiteral("month %1 collected on %2").arg(m.text(QStringLiteral("ZJ_ID")), m.date(QStringLiteral("ZJ_SKRQ")).toString(Qt::ISODate));
            if (!m.text(QStringLiteral("收款方式")).contains(a.wallet))
                wrong << QStringLiteral("month %1 collected by %2").arg(m.text(QStringLiteral("ZJ_ID")), m.text(QStringLiteral("收款方式")));
        }
        if (!wrong.isEmpty())
            fail(named + QStringLiteral(", taken by %1 on %2: %3").arg(a.wallet, a.meant.day.toString(Qt::ISODate), wrong.join(QStringLiteral(", "))));
        QList<qint64> meant = a.meant.months;
        std::sort(meant.begin(), meant.end());
        QList<qint64> outside;
        for (qint64 id : std::as_const(collected))
            if (!meant.contains(id))
                outside << id;
        if (!outside.isEmpty())
            fail(named + QStringLiteral(" collected months %1, but was taken for months %2").arg(monthsText(collected), monthsText(meant)));
        // Months it was taken for and does not carry: lost to another desk
        // (the rest is owed back as an overcharge) or released whole.
        const bool paidBackAny =
            db::scalar(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录 WHERE 交易单号 = ?"), {a.交易单号}).toInt() > 0 ||
            db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '扫码多收' AND 交易单号 = ?"), {a.交易单号}).toInt() > 0;
        if (!paidBackAny && collected != meant)
            fail(named + QStringLiteral(" collected months %1, but was taken for months %2 and nothing of it is owed back")
                             .arg(monthsText(collected), monthsText(meant)));
    }

    // What was collected without a bill: its months on the day, by the way
    // chosen.
    for (const Handed &h : std::as_const(m_handed)) {
        if (!h.number.isEmpty() || h.kind == QStringLiteral("settlement's bill"))
            continue;
        if (h.meant.months.isEmpty())
            continue;
        QStringList wrong;
        QVariantList binds;
        const QString which = db::keyIn(QStringLiteral("ZJ_ID"), h.meant.months, binds);
        for (const db::Row &m :
             db::select(QStringLiteral("SELECT ZJ_ID, DJ_ID, ZJ_SKRQ, 收款方式, 发票号码 FROM WYZJ WHERE ") + which, binds)) {
            const QString month = m.text(QStringLiteral("ZJ_ID"));
            if (m.isNull(QStringLiteral("ZJ_SKRQ")))
                wrong << QStringLiteral("month %1 is not collected").arg(month);
            else if (m.date(QStringLiteral("ZJ_SKRQ")) != h.meant.day)
                wrong << QStringLiteral("month %1 collected on %2").arg(month, m.date(QStringLiteral("ZJ_SKRQ")).toString(Qt::ISODate));
            else if (methodText(m.text(QStringLiteral("收款方式"))) != methodText(h.meant.method))
                wrong << QStringLiteral("month %1 collected by \"%2\", not \"%3\"").arg(month, m.text(QStringLiteral("收款方式")), methodText(h.meant.method));
            if (!m.text(QStringLiteral("发票号码")).isEmpty())
                wrong << QStringLiteral("month %1 carries bill %2").arg(month, m.text(QStringLiteral("发票号码")));
            if (m.toInt(QStringLiteral("DJ_ID")) != h.meant.registration)
                wrong << QStringLiteral("month %1 is of payer %2").arg(month, m.text(QStringLiteral("DJ_ID")));
        }
        if (!wrong.isEmpty())
            fail(QStringLiteral("a collection without a bill of payer %1 over months %2 on %3 (step %4, desk %5): %6")
                     .arg(h.meant.registration)
                     .arg(monthsText(h.meant.months), h.meant.day.toString(Qt::ISODate))
                     .arg(h.meant.step)
                     .arg(h.meant.desk, wrong.join(QStringLiteral(", "))));
    }
}

void CashierModel::compareMonthsCollected()
{
    // Every month collected during the run is one the cashier collected:
    // a month a payment taken, an invoice issued or a collection by hand
    // was for.
    QSet<qint64> paidFor;
    for (const outside::ScanAttempt &a : m_scan->attempts())
        if (a.paid)
            paidFor.unite(QSet<qint64>(a.meant.months.begin(), a.meant.months.end()));
    for (const outside::EInvoiceRequestRecord &q : m_einvoice->requests())
        if (q.issued && !q.redReversed)
            paidFor.unite(QSet<qint64>(q.meant.months.begin(), q.meant.months.end()));
    for (const outside::VatDocument &doc : m_vat->documents())
        if (!doc.printed.isEmpty())
            paidFor.unite(QSet<qint64>(doc.meant.months.begin(), doc.meant.months.end()));
    for (const Handed &h : std::as_const(m_handed))
        paidFor.unite(QSet<qint64>(h.meant.months.begin(), h.meant.months.end()));
    // ... and collected as the ledger says, by the record it names: a month
    // under a bill is one that bill was issued or written for; a month with
    // neither a bill nor a scan payment is one the cashier collected without
    // a bill (the scan payments' months are compared with each payment).
    QHash<QString, QSet<qint64>> billedFor;   // "book number" -> months
    QSet<qint64> withoutBill, settled;
    const auto billed = [&](const QString &key, const QList<qint64> &months) { billedFor[key].unite(QSet<qint64>(months.begin(), months.end())); };
    for (const outside::EInvoiceRequestRecord &q : m_einvoice->requests())
        if (q.issued && !q.redReversed)
            billed(q.code + u' ' + q.number, q.meant.months);
    for (const outside::VatDocument &doc : m_vat->documents())
        if (!doc.printed.isEmpty())
            billed(printerBook() + u' ' + doc.printed, doc.meant.months);
    for (const Handed &h : std::as_const(m_handed)) {
        if (h.kind == QStringLiteral("settlement's bill"))
            settled.unite(QSet<qint64>(h.meant.months.begin(), h.meant.months.end()));
        if (!h.number.isEmpty())
            billed(h.book + u' ' + h.number, h.meant.months);
        else if (h.kind != QStringLiteral("settlement's bill"))
            withoutBill.unite(QSet<qint64>(h.meant.months.begin(), h.meant.months.end()));
    }
    const QSet<QString> books{printerBook(), handBook(), outside::FakeEInvoiceService::invoiceCode(), kCustomFormat};
    QStringList otherRecord;
    QStringList unpaid;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID, DJ_ID, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式, 票据入库单编号, 发票号码, 交易订单号 "
                                                      "FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL ORDER BY ZJ_ID"))) {
        const qint64 id = r.toInt(QStringLiteral("ZJ_ID"));
        if (m_collectedAtStart.contains(id))
            continue;
        if (paidFor.contains(id)) {
            const QString book = r.text(QStringLiteral("票据入库单编号")), number = r.text(QStringLiteral("发票号码")).trimmed();
            const QString key = book + u' ' + number;
            const QString month = QStringLiteral("month %1 (ZJ_ID %2) of payer %3").arg(r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_ID")),
                                                                                         r.text(QStringLiteral("DJ_ID")));
            // (a bill of the tax-control program is compared with what it
            // printed; a settlement's months with its own bill)
            if (!number.isEmpty() && books.contains(book) && !billedFor.value(key).contains(id))
                otherRecord << month + (billedFor.contains(key) ? QStringLiteral(" is collected under bill %1, which was issued for months %2")
                                                                      .arg(key, monthsText(billedFor.value(key).values()))
                                                                : QStringLiteral(" is collected under bill %1, which nothing the cashier did or "
                                                                                 "any service issued is")
                                                                      .arg(key));
            else if (number.isEmpty() && r.text(QStringLiteral("交易订单号")).isEmpty() && !withoutBill.contains(id) && !settled.contains(id)) {
                QStringList under;
                for (auto b = billedFor.cbegin(); b != billedFor.cend(); ++b)
                    if (b.value().contains(id))
                        under << b.key();
                under.sort();
                otherRecord << month + QStringLiteral(" is collected without a bill, but the cashier collected it only %1")
                                           .arg(under.isEmpty() ? QStringLiteral("by a scan payment")
                                                                : QStringLiteral("under bill ") + under.join(QStringLiteral(", ")));
            }
            continue;
        }
        unpaid << QStringLiteral("month %1 (ZJ_ID %2) of payer %3, %4, collected on %5 by %6 under bill \"%7 %8\" scan \"%9\"")
                      .arg(r.text(QStringLiteral("ZJ_CNY")), r.text(QStringLiteral("ZJ_ID")), r.text(QStringLiteral("DJ_ID")),
                           r.money(QStringLiteral("ZJ_JE")).toString(2), r.date(QStringLiteral("ZJ_SKRQ")).toString(Qt::ISODate),
                           r.text(QStringLiteral("收款方式")), r.text(QStringLiteral("票据入库单编号")), r.text(QStringLiteral("发票号码")),
                           r.text(QStringLiteral("交易订单号")));
    }
    if (!unpaid.isEmpty())
        fail(QStringLiteral("months are collected that the cashier collected nowhere:\n  ") + unpaid.join(QStringLiteral("\n  ")));
    if (!otherRecord.isEmpty())
        fail(QStringLiteral("months are collected otherwise than the cashier collected them:\n  ") + otherRecord.join(QStringLiteral("\n  ")));
    // Every month is billed at the charge that covers it: created ahead at
    // the amount of the charge row of its own month, and brought by a
    // discount to the new amount from the month it starts, never before.
    if (const QStringList off = monthsOffTheirCharge(); !off.isEmpty())
        fail(QStringLiteral("months are billed off their charge:\n  ") + off.join(QStringLiteral("\n  ")));
}

void CashierModel::comparePapers()
{
    // Every paper the cashier took back is void in the stock; every paper
    // handed out and never taken back is issued, and never recorded as
    // taken back. It is voided while the customer keeps it only when a
    // bill or collection the cashier made with it or later, over its
    // months, replaced it, or its months went on to another one (the
    // program voids a bill out with the recording of the one that replaces
    // it, and tells the cashier to take it back): a void that sets its
    // months back to unpaid, by any reason, voided a bill the customer
    // holds.
    const auto stockOf = [](const QString &key) {
        return db::first(QStringLiteral("SELECT 开票日期, 作废日期, 作废原因 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"),
                         {key.section(u' ', 0, 0), key.section(u' ', 1, 1)});
    };
    const auto saidTakenBack = [&](const QString &key, const db::Row &r) {
        if (r.text(QStringLiteral("作废原因")) == QStringLiteral("预开票据已收回作废"))
            return true;
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据' AND 票据入库单编号 = ? AND 票据编号 = ? "
                                         "AND 核实结果 = '已作废'"),
                          {key.section(u' ', 0, 0), key.section(u' ', 1, 1)})
                   .toInt() > 0;
    };
    // Everything the record holds that was made for months: the bill it
    // made (empty: none), the months and the step.
    struct Made
    {
        QString bill;
        QList<qint64> months;
        int step = 0;
    };
    QList<Made> made;
    for (const Handed &h : std::as_const(m_handed))
        made << Made{h.number.isEmpty() ? QString() : h.book + u' ' + h.number, h.meant.months, h.meant.step};
    for (const outside::VatDocument &doc : m_vat->documents())
        if (!doc.printed.isEmpty())
            made << Made{printerBook() + u' ' + doc.printed, doc.meant.months, doc.meant.step};
    for (const outside::EInvoiceRequestRecord &q : m_einvoice->requests())
        if (q.issued)
            made << Made{q.code + u' ' + q.number, q.meant.months, q.meant.step};
    // (A scan payment replaces no bill: its confirmation does, which is in
    // the record as the bill or collection it confirmed with.)
    // A bill or collection the record holds over some of `months` made with
    // or after the paper `key` (at `step`): what replaced it.
    const auto replacedBy = [&](const QString &key, const QList<qint64> &months, int step) {
        for (const Made &m : std::as_const(made))
            if (m.bill != key && m.step >= step && std::any_of(m.months.cbegin(), m.months.cend(), [&](qint64 id) { return months.contains(id); }))
                return true;
        return false;
    };
    // The paper with the customer, with the months it was issued for and
    // the step it was made at (none known: a paper only asked about).
    struct Out
    {
        QList<qint64> months;
        int step = 0;
    };
    QHash<QString, Out> withCustomer;
    for (const Handed &h : std::as_const(m_handed))
        if (!h.number.isEmpty() && h.underEarlier.isEmpty()) {
            Out &o = withCustomer[h.book + u' ' + h.number];
            o.months << h.meant.months;
            o.step = std::max(o.step, h.meant.step);
        }
    for (const outside::VatDocument &doc : m_vat->documents())
        if (!doc.printed.isEmpty()) {
            Out &o = withCustomer[printerBook() + u' ' + doc.printed];
            o.months << doc.meant.months;
            o.step = std::max(o.step, doc.meant.step);
        }
    for (auto it = m_paper.cbegin(); it != m_paper.cend(); ++it) {
        if (!it.value()) {
            withCustomer[it.key()];
            continue;
        }
        const std::optional<db::Row> r = stockOf(it.key());
        if (!r)
            continue;   // not a number of the stock (a document never printed)
        if (r->isNull(QStringLiteral("作废日期")))
            fail(QStringLiteral("paper %1 the cashier took back is left %2 in the stock")
                     .arg(it.key(), r->isNull(QStringLiteral("开票日期")) ? QStringLiteral("free") : QStringLiteral("issued")));
    }
    for (auto it = withCustomer.cbegin(); it != withCustomer.cend(); ++it) {
        const QString &key = it.key();
        if (m_paper.value(key, false))
            continue;
        const std::optional<db::Row> r = stockOf(key);
        if (!r)
            continue;
        if (r->isNull(QStringLiteral("开票日期")) && r->isNull(QStringLiteral("作废日期"))) {
            fail(QStringLiteral("paper %1 is with the customer, but is left free in the stock").arg(key));
            continue;
        }
        if (r->isNull(QStringLiteral("作废日期")))
            continue;
        if (saidTakenBack(key, *r)) {
            fail(QStringLiteral("paper %1 is with the customer, but is recorded as taken back").arg(key));
            continue;
        }
        // Voided another way: by the bill or collection that replaced it
        // (a bill in advance another one replaced, itself taken back
        // later, leaves its months unpaid), or its months went on to
        // another bill or collection in the ledger (compared as that
        // one's); else it was voided and its months set back to unpaid.
        const QList<qint64> &issuedFor = it.value().months;
        if (issuedFor.isEmpty() || replacedBy(key, issuedFor, it.value().step))
            continue;
        QVariantList binds;
        const QString which = db::keyIn(QStringLiteral("ZJ_ID"), issuedFor, binds);
        binds << key.section(u' ', 0, 0) << key.section(u' ', 1, 1);
        QStringList left;
        bool movedOn = false;
        for (const db::Row &m : db::select(QStringLiteral("SELECT ZJ_ID, ZJ_SKRQ, ZJ_Jzrq, 票据入库单编号, 发票号码 FROM WYZJ WHERE ") + which +
                                               QStringLiteral(" AND NOT (COALESCE(票据入库单编号, '') = ? AND COALESCE(发票号码, '') = ?) "
                                                              "ORDER BY ZJ_ID"),
                                           binds)) {
            if (!m.isNull(QStringLiteral("ZJ_SKRQ")) || !m.text(QStringLiteral("发票号码")).isEmpty())
                movedOn = true;
            else
                left << m.text(QStringLiteral("ZJ_ID"));
        }
        if (!movedOn)
            fail(QStringLiteral("paper %1 is with the customer, but is voided in the stock (作废原因 \"%2\"): nothing the cashier did "
                                "replaced it, and none of the months it was issued for (%3) went on to another bill or collection%4")
                     .arg(key, r->text(QStringLiteral("作废原因")), monthsText(issuedFor),
                          left.isEmpty() ? QString() : QStringLiteral(": months %1 are unpaid with no bill").arg(left.join(u','))));
    }
}

} // namespace model
