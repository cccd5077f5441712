#include "reports/collection_detail.h"

#include "common/db.h"
#include "common/db_rows.h"
#include "common/grid.h"
#include "reports/report_cells.h"
#include "reports/report_sql.h"
#include "reports/work_stop.h"

#include <QFontMetrics>
#include <QHash>

namespace reports {
namespace {

QString methodCondition(const DetailSelection &s, QVariantList &binds)
{
    if (s.allMethods)
        return QStringLiteral(" AND w.收款方式 IN (SELECT 收款方式 FROM 收款方式列表)");
    bindAll(binds, s.methods);
    return QStringLiteral(" AND w.收款方式 IN (%1)").arg(placeholders(s.methods.size()));
}

// Collection dates as a half-open range of days, whatever time of day a
// date may carry.
QString dateCondition(const DetailSelection &s, QVariantList &binds)
{
    binds << db::dateValue(s.from) << db::dateValue(s.to.addDays(1));
    return QStringLiteral(" AND w.ZJ_SKRQ >= ? AND w.ZJ_SKRQ < ?");
}

// Columns of both queries by position: garage name, space name (fixed only),
// space or registration, address, owner, plate, item, first and last month,
// amount, collection date. Rows whose columns other than the months and the
// amount are equal (Null apart from empty, as a grouping would keep them)
// become one row: the first month of all, the last of all, the amounts
// summed, at the place of the first.
class DetailMerger
{
public:
    explicit DetailMerger(QList<DetailRow> &rows) : m_rows(rows) {}

    void add(const QVariantList &r, bool fixed)
    {
        const int descriptive = fixed ? 7 : 6;   // up to the item
        const int first = descriptive, last = first + 1, amount = first + 2, collected = first + 3;
        QString key = fixed ? QStringLiteral("F") : QStringLiteral("N");
        for (int i : {0, 1, 2, 3, 4, 5, 6, collected}) {
            if (i >= descriptive && i != collected)
                continue;
            const QVariant &v = r.at(i);
            key += QChar(0x1f);   // a separator no text holds
            key += v.isNull() ? u'0' : u'1';
            key += textOf(v);
        }
        const QString firstMonth = textOf(r.at(first));
        const QString lastMonth = textOf(r.at(last));
        const Money sum = Money::fromUnits(r.at(amount).toLongLong());
        const auto found = m_index.constFind(key);
        if (found != m_index.constEnd()) {
            Span &span = m_spans[*found];
            if (!firstMonth.isEmpty() && (span.first.isEmpty() || firstMonth < span.first))
                span.first = firstMonth;
            if (lastMonth > span.last)
                span.last = lastMonth;
            DetailRow &row = m_rows[*found];
            row.amount += sum;
            row.months = monthsText(span);
            return;
        }
        int i = 0;
        DetailRow d;
        d.garageName = textOf(r.at(i++));
        if (fixed) {
            d.spaceName = textOf(r.at(i++));
            d.space = textOf(r.at(i++));
        } else {
            d.space = QStringLiteral("非固定车位[") + textOf(r.at(i++)) + QStringLiteral("]");
        }
        d.address = textOf(r.at(i++));
        d.owner = textOf(r.at(i++));
        d.plate = textOf(r.at(i++));
        d.item = textOf(r.at(i++));
        const Span span{firstMonth, lastMonth};
        d.months = monthsText(span);
        d.amount = sum;
        const QVariant &when = r.at(collected);
        const QDate day = isoDate(when);
        d.collected = day.isValid() ? day.toString(Qt::ISODate) : textOf(when);
        m_index.insert(key, int(m_rows.size()));
        m_rows << d;
        m_spans << span;
    }

private:
    struct Span
    {
        QString first, last;
    };
    static QString monthsText(const Span &s)
    {
        return s.first.isEmpty() && s.last.isEmpty() ? QString() : s.first + QStringLiteral("-") + s.last;
    }

    QList<DetailRow> &m_rows;
    QList<Span> m_spans;
    QHash<QString, int> m_index;
};

// The ledger rows of the office's registrations collected in the range,
// summed per registration, item and collection date; the descriptive joins
// then run over these few rows only.
QString collectedPerPayer(const DetailSelection &s, bool fixed, QVariantList &binds)
{
    QString sql = QStringLiteral(
        "SELECT w.DJ_ID AS payer, w.ZJ_LX AS item_code, w.ZJ_SKRQ AS collected, MIN(%2) AS first_month, "
        "MAX(%2) AS last_month, SUM(%1) AS amount_units FROM WYZJ w WHERE 1 = 1")
                      .arg(moneyUnits(QStringLiteral("w.ZJ_JE")), bytewise(QStringLiteral("w.ZJ_CNY")));
    sql += dateCondition(s, binds);
    sql += QStringLiteral(" AND w.ZJ_LX IN (%1)").arg(placeholders(s.items.size()));
    bindAll(binds, s.items);
    sql += methodCondition(s, binds);
    // SQLite's planner is kept on the collection dates (a month of an office
    // is a small slice of the ledger) rather than on every receivable of each
    // registration. PostgreSQL plans from statistics and gets the column
    // itself: an expression there would leave it, on tables not analysed
    // yet, only a scan of the office's registrations for every ledger row.
    sql += QStringLiteral(" AND %3 IN (SELECT 登记ID FROM 车位申请登记表 WHERE 管理处 = ? AND 车库编号 IN (%1) "
                          "AND 车位编号 IS %2)")
               .arg(placeholders(s.garages.size()), fixed ? QStringLiteral("NOT NULL") : QStringLiteral("NULL"),
                    db::dialect::unindexed(QStringLiteral("w.DJ_ID")));
    binds << s.office;
    bindAll(binds, s.garages);
    sql += QStringLiteral(" GROUP BY w.DJ_ID, w.ZJ_LX, w.ZJ_SKRQ");
    return sql;
}
} // namespace

DetailResult LoadCollectionDetail(const DetailSelection &s, const std::atomic<bool> *stop)
{
    DetailResult result;
    // The rows per registration, item and date come in the report's order;
    // rows of equal descriptive columns, item and date are then summed here
    // into the first of them (a grouping in the statement would sort every
    // row by all its text columns once more).
    DetailMerger merged(result.rows);
    const QString sums = QStringLiteral(
        "x.XM AS item, a.first_month, a.last_month, a.amount_units, a.collected AS collected");

    // Registrations on a fixed space.
    {
        QVariantList binds;
        QString sql = QStringLiteral(
            "SELECT g.车库名 AS garage_name, s.车位名称 AS space_name, r.车位编号 AS space, r.地址 AS address, "
            "r.车主姓名 AS owner, r.牌照号 AS plate, ") + sums + QStringLiteral(" FROM (")
            + collectedPerPayer(s, true, binds) + QStringLiteral(") a"
            " INNER JOIN 车位申请登记表 r ON r.登记ID = a.payer"
            " INNER JOIN 车位说明表 s ON r.管理处 = s.管理处 AND r.车库编号 = s.车库编号 AND r.车位编号 = s.车位编号"
            " INNER JOIN SETUPSFXM x ON a.item_code = x.DH"
            " INNER JOIN 设置管理处 o ON s.管理处 = o.GYD_DH"
            " INNER JOIN 车库名 g ON r.管理处 = g.管理处 AND s.车库编号 = g.车库编号");
        switch (s.sort) {
        case DetailSort::BySpace:
            sql += QStringLiteral(" ORDER BY g.车库名, LENGTH(r.车位编号), r.车位编号, a.collected");
            break;
        case DetailSort::ByDate:
            sql += QStringLiteral(" ORDER BY g.车库名, a.collected");
            break;
        case DetailSort::None:
            sql += QStringLiteral(" ORDER BY g.车库名, LENGTH(r.车位编号), r.车位编号");
            break;
        }
        db::forEachRow(sql, binds, [&](const QVariantList &r) {
            ThrowIfStopped(stop);
            merged.add(r, true);
        });
    }
    // Registrations without a fixed space.
    {
        QVariantList binds;
        QString sql = QStringLiteral(
            "SELECT g.车库名 AS garage_name, r.登记ID AS payer, r.地址 AS address, "
            "r.车主姓名 AS owner, r.牌照号 AS plate, ") + sums + QStringLiteral(" FROM (")
            + collectedPerPayer(s, false, binds) + QStringLiteral(") a"
            " INNER JOIN 车位申请登记表 r ON r.登记ID = a.payer"
            " INNER JOIN SETUPSFXM x ON a.item_code = x.DH"
            " INNER JOIN 设置管理处 o ON r.管理处 = o.GYD_DH"
            " INNER JOIN 车库名 g ON r.管理处 = g.管理处 AND g.车库编号 = r.车库编号");
        switch (s.sort) {
        case DetailSort::BySpace:
            sql += QStringLiteral(" ORDER BY g.车库名, r.登记ID, a.collected");
            break;
        case DetailSort::ByDate:
            sql += QStringLiteral(" ORDER BY g.车库名, a.collected");
            break;
        case DetailSort::None:
            sql += QStringLiteral(" ORDER BY g.车库名, r.登记ID");
            break;
        }
        db::forEachRow(sql, binds, [&](const QVariantList &r) {
            ThrowIfStopped(stop);
            merged.add(r, false);
        });
    }
    // 合计 adds the amounts as the cells show them (two decimals), so that
    // an exported column agrees with its own total.
    for (const DetailRow &r : result.rows)
        result.total += r.amount.rounded(2);
    return result;
}

QString detailFormatString()
{
    return QStringLiteral("序号|^  车库名   |^车位名称 |^车位编号 |<地址                          |<用户姓名   |"
                          "<车牌号    |<收费项目    |<缴费年月         |>金额         |<收款日期    ");
}

QString formatDetailAmount(Money m)
{
    QString s = m.abs().toString(2);
    if (s.indexOf(u'.') < 2)
        s.prepend(QString(2 - s.indexOf(u'.'), u'0'));
    return m.rounded(2).isNegative() ? QStringLiteral("-") + s : s;
}

QString formatDetailTotal(Money m)
{
    QString s = m.abs().toString(2);
    if (s.startsWith(QStringLiteral("0.")))
        s.remove(0, 1);
    return m.rounded(2).isNegative() ? QStringLiteral("-") + s : s;
}

void PrepareDetailGrid(FlexGrid *grid, const QFont &font)
{
    grid->clearSpans();
    grid->setRows(1);
    grid->setFixedRows(1);
    grid->setFixedCols(1);
    grid->setCols(11);
    grid->setFormatString(detailFormatString());
    const QFontMetrics fm(font);
    const QStringList fields = detailFormatString().split(u'|');
    for (int c = 0; c < fields.size(); ++c) {
        QString f = fields.at(c);
        if (f.startsWith(u'<') || f.startsWith(u'^') || f.startsWith(u'>'))
            f.remove(0, 1);
        grid->setColWidth(c, FlexGrid::pixelsToTwips(fm.horizontalAdvance(f)) + 90);
        grid->setFixedAlignment(c, 4);
    }
}

void FillDetailGrid(FlexGrid *grid, const DetailResult &result)
{
    grid->clearSpans();
    const int n = int(result.rows.size());
    grid->setFixedCols(0);
    grid->setRows(1 + n + (n > 0 ? 1 : 0));
    // The row numbers' column is fixed; every column grows to its widest
    // text, so that no value (nor a row number of four digits) is cut off.
    GridFiller fill(grid, 1, grid->font());
    for (int i = 0; i < n; ++i) {
        const DetailRow &d = result.rows.at(i);
        const int r = i + 1;
        fill.put(r, 0, QString::number(r));
        const QString cells[10] = {d.garageName, d.spaceName, d.space, d.address, d.owner, d.plate,
                                   d.item, d.months, formatDetailAmount(d.amount), d.collected};
        for (int c = 0; c < 10; ++c)
            fill.put(r, c + 1, cells[c]);
    }
    if (n > 0) {
        fill.put(n + 1, 1, QStringLiteral("合计"));
        fill.put(n + 1, 9, formatDetailTotal(result.total));
    }
    fill.finish();
    if (n == 0)
        return;
    const int totalRow = n + 1;
    // Runs of equal garage names become one cell.
    int start = 1;
    for (int r = 2; r <= totalRow + 1; ++r) {
        if (r > totalRow || grid->textMatrix(r, 1) != grid->textMatrix(start, 1)) {
            grid->mergeCells(start, 1, r - start, 1);
            start = r;
        }
    }
}

} // namespace reports
