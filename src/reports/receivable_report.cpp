/*
 * Builds the receivables report. One SQL statement per payer kind (registrations with a fixed
 * space, registrations without one, space ownerships) groups the WYZJ ledger rows per payer and
 * folds that payer's receivables of the period into one entries text. LoadReceivableReport runs
 * the statements in that order, parses each row's entries into month cells, then sums the month
 * and period totals. PrepareReceivableGrid lays out the header row from the period's format text
 * and comes before FillReceivableGrid, which writes the payer rows and four summary rows. Bound
 * values are appended in the order their placeholders appear.
 */
#include "reports/receivable_report.h"

#include "common/db.h"
#include "common/db_rows.h"
#include "common/grid.h"
#include "reports/report_cells.h"
#include "reports/report_sql.h"
#include "reports/sqlite_month_entries.h"
#include "reports/work_stop.h"

#include <QFontMetrics>

namespace reports {
namespace {

// Length and first calendar month of each period, in the order of periodNames(): first half,
// second half, whole year, then the four quarters.
struct PeriodDef
{
    int months;
    int firstMonth;
};
constexpr PeriodDef kPeriods[7] = {{6, 1}, {6, 7}, {12, 1}, {3, 1}, {3, 4}, {3, 7}, {3, 10}};

// Leading columns of every row: key, garage or garage code, space, address
// (or owner), user, plate, item; then three per month.
constexpr int kLeading = 7;

// Each payer's receivables of the period as one text, "month units date"
// entries (the amount in ten-thousandths, the date empty while open) joined
// by ";". The ledger rows are read once; columns per month would test every
// month's condition on every row. The text is put together in the
// statement, one entry per receivable, or on SQLite, where that costs more
// than reading the rows, by an aggregate of the program's own that sums the
// months (sqlite_month_entries.h).
QString ledgerEntries(ReceivableQueryForm form)
{
    // On any engine but PostgreSQL the Native form uses the registered aggregate;
    // ReceivableStatements turns Native into Portable when that registration fails.
    const bool pg = db::engine() == db::Engine::PostgreSQL;
    if (!pg && form == ReceivableQueryForm::Native)
        return QStringLiteral("vt_month_entries(w.ZJ_CNY, w.ZJ_JE, w.ZJ_SKRQ)");
    // One entry per ledger row holds the month key, the amount in units (empty when NULL) and the
    // date's first ten characters (empty when uncollected), separated by single spaces. Examples
    // are "202403 3000000 2024-03-15", or "202403 3000000 " for an open receivable.
    const QString entry = QStringLiteral("w.ZJ_CNY || ' ' || COALESCE(CAST(%1 AS VARCHAR(24)), '') || ' ' || COALESCE(%2, '')")
                              .arg(moneyUnits(QStringLiteral("w.ZJ_JE")),
                                   pg ? QStringLiteral("to_char(w.ZJ_SKRQ, 'YYYY-MM-DD')")
                                      : QStringLiteral("SUBSTR(w.ZJ_SKRQ, 1, 10)"));
    // Entries are joined by ';', which addEntries splits on; their order inside the text does not
    // matter, as each one only adds to its month.
    return (pg ? QStringLiteral("string_agg(%1, ';')") : QStringLiteral("group_concat(%1, ';')")).arg(entry);
}

// The payer's first item: the least month key and item code together.
QString firstItem(ReceivableQueryForm form)
{
    if (db::engine() == db::Engine::SQLite && form == ReceivableQueryForm::Native)
        return QStringLiteral("vt_first_item(w.ZJ_CNY, w.ZJ_LX)");
    // The six-character month key leads, so the least value is the earliest month's item, with
    // ties going to the least code; the queries recover the code with SUBSTR(first_item, 7). From
    // "20240307" and "20240302", MIN keeps "20240302" and the code "02".
    return QStringLiteral("MIN(%1)").arg(bytewise(QStringLiteral("w.ZJ_CNY || w.ZJ_LX")));
}

// Whole ten-thousandths ("3000000", "-125000") as money; nullopt for
// anything else.
std::optional<Money> unitsOf(QStringView text)
{
    bool ok = false;
    // Text that is not a whole number fails toLongLong and yields nullopt, which addEntries turns
    // into an error.
    const qlonglong units = text.toLongLong(&ok);
    if (!ok || units < -Money::kMaxUnits)
        return std::nullopt;
    return Money::fromUnits(units);
}

// Adds a payer's receivables ("month units date;...") to its month cells.
// Months outside the period's keys add nothing. A receivable of the period
// without an amount (empty units) cannot be placed: it ends the run with an
// error that names the payer and the month, rather than a total that leaves
// it out.
void addEntries(PayerRow &row, QStringView entries, const Period &p)
{
    const QString year = p.firstKey.left(4);
    for (QStringView entry : entries.tokenize(u';')) {
        // a and b are the first two spaces. The date after b may be empty, but an entry with fewer
        // than two spaces cannot be read.
        const qsizetype a = entry.indexOf(u' ');
        const qsizetype b = a < 0 ? -1 : entry.indexOf(u' ', a + 1);
        if (b < 0)
            throw db::Error(QStringLiteral("应收款记录无法识别：") + entry.toString());
        const QStringView month = entry.first(a);
        const QStringView amountText = entry.sliced(a + 1, b - a - 1);
        const QStringView date = entry.sliced(b + 1);
        if (month.size() != 6 || !month.startsWith(year))
            continue;
        bool ok = false;
        // Month position from the calendar month: in the second half (firstMonth 7), "202409"
        // gives 9 - 7 + 1 = 3, which is months[2].
        const int k = month.sliced(4).toInt(&ok) - p.firstMonth + 1;
        if (!ok || k < 1 || k > p.months)
            continue;
        if (amountText.isEmpty())
            throw db::Error(QStringLiteral("应收款没有金额：%1 %2，月份 %3")
                                .arg(row.space, row.user.isEmpty() ? row.address : row.user, month.toString()));
        const auto amount = unitsOf(amountText);
        if (!amount)
            throw db::Error(QStringLiteral("应收款金额无法识别：") + entry.toString());
        MonthCell &cell = row.months[k - 1];
        // Every placed receivable counts as due; it counts as collected, with its whole amount,
        // only when it carries a date.
        cell.hasDue = true;
        cell.due += *amount;
        row.totalDue += *amount;
        if (date.isEmpty())
            continue;
        const QDate day = isoDate(date);
        cell.hasCollected = true;
        cell.collected += *amount;
        row.totalCollected += *amount;
        if (!cell.lastCollected.isValid() || day > cell.lastCollected)
            cell.lastCollected = day;
    }
}

PayerRow payerOf(const QVariantList &r, PayerKind kind, const Period &p)
{
    PayerRow row;
    row.kind = kind;
    row.key = r.at(0).toLongLong();
    // Column 1 is the garage name for registrations and the garage code for ownerships; column 6
    // is the name of the payer's first item.
    row.label = textOf(r.at(1)) + QStringLiteral("【") + textOf(r.at(6)) + QStringLiteral("】");
    switch (kind) {
    case PayerKind::Fixed:
        row.space = textOf(r.at(2));
        break;
    case PayerKind::NonFixed:
        row.space = QStringLiteral("非固定车位[") + QString::number(row.key) + QStringLiteral("]");
        break;
    case PayerKind::Ownership:
        row.space = textOf(r.at(2));
        break;
    }
    row.address = textOf(r.at(3));
    row.user = textOf(r.at(4));
    row.plate = textOf(r.at(5));
    // Sized to the period before the entries are added, because addEntries indexes months by
    // position.
    row.months.resize(p.months);
    addEntries(row, r.at(kLeading).toString(), p);
    return row;
}

// Receivables of registrations grouped per registration: with a fixed space
// (reported only while the space row exists) or without one.
QString registrationQuery(const ReceivableSelection &s, bool fixed, ReceivableQueryForm form, QVariantList &binds)
{
    const Period &p = s.period;
    QString sql = QStringLiteral(
        "SELECT a.payer, g.车库名, r.车位编号, r.地址, r.车主姓名, r.牌照号, x.XM, a.entries"
        " FROM (SELECT w.DJ_ID AS payer, ") + firstItem(form) + QStringLiteral(" AS first_item, ") + ledgerEntries(form)
        + QStringLiteral(" AS entries");
    // fixed picks registrations whose space number IS NOT NULL, otherwise those where it IS NULL.
    sql += QStringLiteral(
        " FROM WYZJ w"
        " WHERE w.DJ_ID IN (SELECT 登记ID FROM 车位申请登记表 WHERE 管理处 = ? AND 车库编号 IN (%1) AND 车位编号 IS %2)")
               .arg(placeholders(s.garages.size()), fixed ? QStringLiteral("NOT NULL") : QStringLiteral("NULL"));
    // Binds go in placeholder order: office, garages, items, then the first and last month key.
    binds << s.office;
    bindAll(binds, s.garages);
    // Only items that exist: the ticked codes are checked against the item
    // table once, not each ledger row joined to it.
    sql += QStringLiteral(" AND w.ZJ_LX IN (SELECT DH FROM SETUPSFXM WHERE DH IN (%1))"
                          " AND w.ZJ_CNY BETWEEN ? AND ? GROUP BY w.DJ_ID) a")
               .arg(placeholders(s.items.size()));
    // Month keys are zero-padded "YYYYMM", so BETWEEN on text keeps exactly the period's months.
    bindAll(binds, s.items);
    binds << p.firstKey << p.lastKey;
    // The inner joins drop a registration whose garage row is missing, and the office must exist
    // in 设置管理处.
    sql += QStringLiteral(
        " INNER JOIN 车位申请登记表 r ON r.登记ID = a.payer"
        " INNER JOIN 车库名 g ON r.管理处 = g.管理处 AND r.车库编号 = g.车库编号"
        " LEFT JOIN SETUPSFXM x ON x.DH = SUBSTR(a.first_item, 7)"
        " WHERE EXISTS (SELECT 1 FROM 设置管理处 o WHERE o.GYD_DH = r.管理处)");
    if (fixed)
        sql += QStringLiteral(
            " AND EXISTS (SELECT 1 FROM 车位说明表 s WHERE s.管理处 = r.管理处 AND s.车库编号 = r.车库编号"
            " AND s.车位编号 = r.车位编号)");
    // Space numbers sort by length first, so "9" comes before "10"; the payer key orders several
    // registrations of one space.
    sql += QStringLiteral(" ORDER BY r.车库编号, LENGTH(r.车位编号), r.车位编号, a.payer");
    return sql;
}

QString ownershipQuery(const ReceivableSelection &s, ReceivableQueryForm form, QVariantList &binds)
{
    const Period &p = s.period;
    // Same shape as registrationQuery but grouped per ownership (CW_ID). Column 1 is the garage
    // code, the owner's name fills the address column, and user and plate are NULL.
    QString sql = QStringLiteral(
        "SELECT a.payer, s.车库编号, s.车位编号, p.产权人, NULL AS user_name, NULL AS plate, x.XM, a.entries"
        " FROM (SELECT w.CW_ID AS payer, ") + firstItem(form) + QStringLiteral(" AS first_item, ") + ledgerEntries(form)
        + QStringLiteral(" AS entries");
    sql += QStringLiteral(
        " FROM WYZJ w"
        " WHERE w.CW_ID IN (SELECT cp.ID FROM 车位产权 cp INNER JOIN 车位说明表 cs ON cp.车位ID = cs.ID"
        " WHERE cs.管理处 = ? AND cs.车库编号 IN (%1))").arg(placeholders(s.garages.size()));
    binds << s.office;
    bindAll(binds, s.garages);
    sql += QStringLiteral(" AND w.ZJ_LX IN (SELECT DH FROM SETUPSFXM WHERE DH IN (%1))"
                          " AND w.ZJ_CNY BETWEEN ? AND ? GROUP BY w.CW_ID) a")
               .arg(placeholders(s.items.size()));
    bindAll(binds, s.items);
    binds << p.firstKey << p.lastKey;
    sql += QStringLiteral(
        " INNER JOIN 车位产权 p ON p.ID = a.payer"
        " INNER JOIN 车位说明表 s ON p.车位ID = s.ID"
        " LEFT JOIN SETUPSFXM x ON x.DH = SUBSTR(a.first_item, 7)"
        " WHERE EXISTS (SELECT 1 FROM 设置管理处 o WHERE o.GYD_DH = s.管理处)"
        " ORDER BY s.车库编号, LENGTH(s.车位编号), s.车位编号, a.payer");
    return sql;
}

// Hundredths of a percent, rounded half away from zero; "#0.00%".
QString percentText(__int128 numerator, __int128 denominator)
{
    if (denominator == 0)
        return QStringLiteral("-");
    // Numerator and denominator are 64-bit money units or counts; __int128 keeps the ×10000 and
    // the doubling below from overflowing.
    __int128 scaled = numerator * 10000;
    const bool negative = (scaled < 0) != (denominator < 0) && scaled != 0;
    if (scaled < 0)
        scaled = -scaled;
    if (denominator < 0)
        denominator = -denominator;
    // (2s + d) / 2d rounds s / d to the nearest, with halves upward, on magnitudes; the sign goes
    // back on afterwards. For 1 of 3, s = 10000 and q = 20003 / 6 = 3333, giving "33.33%". For 1
    // of 20000, q = 40000 / 40000 = 1, giving "0.01%".
    const __int128 q = (scaled * 2 + denominator) / (denominator * 2);
    const auto whole = qint64(q / 100);
    const auto cents = int(q % 100);
    return QStringLiteral("%1%2.%3%").arg(negative && q != 0 ? QStringLiteral("-") : QString())
        .arg(whole).arg(cents, 2, 10, QLatin1Char('0'));
}

QString amountText(Money m) { return m.toString(2); }

} // namespace

QStringList periodNames()
{
    return {QStringLiteral("上半年"), QStringLiteral("下半年"), QStringLiteral("全年"), QStringLiteral("第一季度"),
            QStringLiteral("第二季度"), QStringLiteral("第三季度"), QStringLiteral("第四季度")};
}

QString Period::key(int k) const
{
    return firstKey.left(4) + QStringLiteral("%1").arg(firstMonth + k - 1, 2, 10, QLatin1Char('0'));
}

std::optional<Period> periodOf(int index, int year)
{
    // The year is kept to four digits so every key has the six characters addEntries expects; year
    // 800 becomes "0800".
    if (index < 0 || index > 6 || year < 1 || year > 9999)
        return std::nullopt;
    Period p;
    p.index = index;
    p.months = kPeriods[index].months;
    p.firstMonth = kPeriods[index].firstMonth;
    const QString y = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    p.firstKey = y + QStringLiteral("%1").arg(p.firstMonth, 2, 10, QLatin1Char('0'));
    // lastKey is the last month's key and the upper bound of the statements' BETWEEN; index 1 of
    // 2024 gives "202407" to "202412".
    p.lastKey = p.key(p.months);
    return p;
}

QString receivableFormatString(int periodIndex)
{
    if (periodIndex < 0 || periodIndex > 6)
        return {};
    // Columns are separated by '|', and a leading '<' or '>' is a mark that PrepareReceivableGrid
    // strips before measuring; the spaces padding each header widen its measured column.
    QString s = QStringLiteral("<序  |<车库及收费项目  |<车位号 |<车位使用人地址    |车位使用人|<车牌号  |");
    const PeriodDef d = kPeriods[periodIndex];
    // Each month adds a due column headed, for example, ">7月" padded to six characters, and a
    // collected column headed 收款; a quarter gives 6 + 3×2 + 2 = 14 columns.
    for (int m = d.firstMonth; m < d.firstMonth + d.months; ++m)
        s += (QStringLiteral(">") + QString::number(m) + QStringLiteral("月")).leftJustified(6, u' ')
            + QStringLiteral("|收款      |");
    s += QStringLiteral(">合计应收|>合计已收");
    return s;
}

QList<std::pair<QString, QVariantList>> ReceivableStatements(const ReceivableSelection &s, ReceivableQueryForm form)
{
    // A Native statement needs the aggregate registered first; if registration fails, all three
    // statements are written in portable SQL.
    if (form == ReceivableQueryForm::Native && !RegisterSqliteMonthEntries())
        form = ReceivableQueryForm::Portable;
    QList<std::pair<QString, QVariantList>> out;
    // Kind 0 is fixed-space registrations, 1 registrations without a space, 2 ownerships;
    // LoadReceivableReport pairs them with its kinds in this order.
    for (int kind = 0; kind < 3; ++kind) {
        QVariantList binds;
        QString sql = kind == 2 ? ownershipQuery(s, form, binds) : registrationQuery(s, kind == 0, form, binds);
        out.append({sql, binds});
    }
    return out;
}

ReceivableReport LoadReceivableReport(const ReceivableSelection &s, ReceivableQueryForm form,
                                      const std::atomic<bool> *stop)
{
    ReceivableReport report;
    const Period &p = s.period;
    const PayerKind kinds[] = {PayerKind::Fixed, PayerKind::NonFixed, PayerKind::Ownership};
    const auto statements = ReceivableStatements(s, form);
    // Rows are appended statement by statement, so the report lists fixed-space payers, then those
    // without a space, then owners, each in its statement's order.
    for (int i = 0; i < 3; ++i) {
        const auto &[sql, binds] = statements.at(i);
        db::forEachRow(sql, binds, [&](const QVariantList &r) {
            // Checked before each row is parsed; the exception leaves LoadReceivableReport, so a
            // stopped run returns no partial report.
            ThrowIfStopped(stop);
            report.rows << payerOf(r, kinds[i], p);
        });
    }
    PeriodTotals &t = report.totals;
    // Totals are summed from the cells: position k gets month k and position 0 the whole period. A
    // payer with dues in three months adds 1 to payersDue at each of those positions and 3 at
    // position 0.
    for (const PayerRow &row : report.rows) {
        for (int k = 1; k <= p.months; ++k) {
            const MonthCell &c = row.months.at(k - 1);
            if (c.hasDue) {
                t.due[k] += c.due;
                t.due[0] += c.due;
                ++t.payersDue[k];
                ++t.payersDue[0];
            }
            if (c.hasCollected) {
                t.collected[k] += c.collected;
                t.collected[0] += c.collected;
                ++t.payersCollected[k];
                ++t.payersCollected[0];
            }
        }
    }
    return report;
}

QString collectedCellText(const MonthCell &cell, bool showDate)
{
    if (!cell.hasCollected)
        return {};
    // Exact Money equality decides "fully collected"; due 300.00 with 200.00 collected gives
    // "√(100.00)", the amount still open.
    if (cell.collected == cell.due)
        return showDate ? cell.lastCollected.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("√");
    return QStringLiteral("√(") + (cell.due - cell.collected).toString(2) + QStringLiteral(")");
}

QString rateText(Money numerator, Money denominator)
{
    return percentText(numerator.units(), denominator.units());
}

QString rateText(qint64 numerator, qint64 denominator) { return percentText(numerator, denominator); }

void PrepareReceivableGrid(FlexGrid *grid, int periodIndex, const QFont &font)
{
    grid->clearSpans();
    // Rows first: taking the fixed columns away restyles every row there is.
    grid->setRows(1);
    grid->setFixedCols(0);
    grid->setCols(3);
    // An index outside 0..6 gives an empty format, and the grid keeps three blank header cells.
    const QString format = receivableFormatString(periodIndex);
    if (!format.isEmpty()) {
        grid->setFormatString(format);
        const QFontMetrics fm(font);
        const QStringList fields = format.split(u'|');
        for (int c = 0; c < fields.size(); ++c) {
            QString f = fields.at(c);
            if (f.startsWith(u'<') || f.startsWith(u'>'))
                f.remove(0, 1);
            // Width in twips of the header text in the given font, plus 90 twips; the padding in
            // the format text counts toward it.
            grid->setColWidth(c, FlexGrid::pixelsToTwips(fm.horizontalAdvance(f)) + 90);
        }
    } else {
        for (int c = 0; c < 3; ++c)
            grid->setTextMatrix(0, c, QString());
    }
    for (int c = 0; c < grid->cols(); ++c)
        grid->setFixedAlignment(c, 4);
}

void FillReceivableGrid(FlexGrid *grid, const ReceivableReport &report, const Period &p, bool showDate,
                        const QFont &font)
{
    const int n = p.months;
    const int dataRows = int(report.rows.size());
    // Rows are added while the grid has no fixed columns; the filler then
    // makes the cells (see GridFiller).
    grid->setFixedCols(0);
    // One header row, one row per payer and four summary rows; for example, 25 payers give 30
    // rows.
    grid->setRows(1 + dataRows + 4);
    GridFiller fill(grid, 6, font);
    auto put = [&fill](int r, int c, const QString &text) { fill.put(r, c, text); };

    for (int i = 0; i < dataRows; ++i) {
        const PayerRow &row = report.rows.at(i);
        const int r = i + 1;
        put(r, 0, QString::number(r));
        put(r, 1, row.label);
        put(r, 2, row.space);
        put(r, 3, row.address);
        put(r, 4, row.user);
        put(r, 5, row.plate);
        // Month k's due cell is column 2k + 4 and its collected cell 2k + 5, so month 1 sits at 6
        // and 7, right after the six leading columns. The totals follow at 2n + 6 and 2n + 7.
        for (int k = 1; k <= n; ++k) {
            const MonthCell &c = row.months.at(k - 1);
            // A month without a receivable leaves its due cell empty rather than showing "0.00".
            if (c.hasDue)
                put(r, 2 * k + 4, amountText(c.due));
            put(r, 2 * k + 5, collectedCellText(c, showDate));
        }
        put(r, 2 * n + 6, amountText(row.totalDue));
        // The collected total stays empty only when the total is zero and no month has any
        // collection.
        if (row.totalCollected != Money() || std::any_of(row.months.cbegin(), row.months.cend(),
                                                         [](const MonthCell &c) { return c.hasCollected; }))
            put(r, 2 * n + 7, amountText(row.totalCollected));
    }

    const PeriodTotals &t = report.totals;
    int r = dataRows;
    const QString captions[4] = {QStringLiteral("按金额统计"), QStringLiteral("按金额统计收缴率"),
                                 QStringLiteral("按应缴户数统计"), QStringLiteral("按应缴户数统计收缴率")};
    for (int i = 0; i < 4; ++i) {
        ++r;
        put(r, 0, QString::number(r));
        put(r, 1, captions[i]);
        for (int k = 0; k <= n; ++k) {
            // Position 0, the whole period, is written into the two total columns.
            const int dueCol = k == 0 ? 2 * n + 6 : 2 * k + 4;
            const int collectedCol = k == 0 ? 2 * n + 7 : 2 * k + 5;
            switch (i) {
            case 0:
                put(r, dueCol, amountText(t.due[k]));
                put(r, collectedCol, amountText(t.collected[k]));
                break;
            // Rates go in the collected column only: this row divides collected by due amounts,
            // and the last row divides collected by due payer-months.
            case 1:
                put(r, collectedCol, rateText(t.collected[k], t.due[k]));
                break;
            case 2:
                put(r, dueCol, QString::number(t.payersDue[k]));
                put(r, collectedCol, QString::number(t.payersCollected[k]));
                break;
            case 3:
                put(r, collectedCol, rateText(t.payersCollected[k], t.payersDue[k]));
                break;
            }
        }
    }
    fill.finish();
}

} // namespace reports
