#include "collection/invoicing_items.h"

#include "common/db.h"
#include "common/money_input.h"

#include <QRegularExpression>

namespace collection {

QList<ChargeItemRow> LoadChargeItemsInUse()
{
    QList<ChargeItemRow> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT SETUPSFXM.DH, SETUPSFXM.XM, SETUPSFXM.显示名称, 财务科目.科目代号, 财务科目.科目名称 "
                                                      "FROM SETUPSFXM LEFT JOIN 财务科目 ON SETUPSFXM.应税科目 = 财务科目.科目代号 "
                                                      "WHERE SETUPSFXM.终止日期 IS NULL ORDER BY SETUPSFXM.DH")))
        out.append({r.text(0), r.text(1), r.text(2), r.text(3), r.text(4)});
    return out;
}

QList<TaxItemSetting> LoadTaxItemSettings(const QString &office)
{
    QList<TaxItemSetting> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT s.ID, s.DH, s.SKDH, s.SKXM, s.税率, s.应税科目, k.科目名称 "
                                                      "FROM 税控盘收费项目设置 s LEFT JOIN 财务科目 k ON s.应税科目 = k.科目代号 "
                                                      "WHERE s.管理处 = ? ORDER BY s.ID"),
                                       {office})) {
        TaxItemSetting t;
        t.ID = r.toInt(QStringLiteral("ID"));
        t.DH = r.text(QStringLiteral("DH"));
        t.SKDH = r.text(QStringLiteral("SKDH"));
        t.SKXM = r.text(QStringLiteral("SKXM"));
        const QString rate = r.text(QStringLiteral("税率"));
        const std::optional<Money> m = Money::parse(rate);
        QString plain = m ? m->toString(4) : rate;
        if (m) {
            while (plain.endsWith(u'0'))
                plain.chop(1);
            if (plain.endsWith(u'.'))
                plain.chop(1);
        }
        t.税率 = plain;
        t.rateNull = r.isNull(QStringLiteral("税率"));
        t.应税科目 = r.text(QStringLiteral("应税科目"));
        t.科目名称 = r.text(QStringLiteral("科目名称"));
        out << t;
    }
    return out;
}

bool IsValidTaxRate(const QString &text)
{
    // The column's four decimals at most: a fifth is refused, never rounded.
    const money_input::Checked m = money_input::figure(text, money_input::kFourDecimals);
    return m.ok() && m.value <= Money::fromUnits(100 * 10000);
}

static QVariant rateValue(const QString &text)
{
    const money_input::Checked m = money_input::figure(text, money_input::kFourDecimals);
    return m.ok() ? m.value.toVariant() : QVariant();
}

std::optional<QString> SaveTaxItemSettings(const QString &office, const QList<TaxItemEdit> &rows)
{
    for (const TaxItemEdit &e : rows)
        if (!IsValidTaxRate(e.税率))
            throw db::Error(QStringLiteral("税率必须在0到100之间"));
    db::Transaction t;
    for (const TaxItemEdit &e : rows) {
        if (e.ID) {
            // The row as the grid loaded it: a rate, number, name or subject
            // stored meanwhile at another workstation is never put back.
            const TaxItemSetting &was = e.loaded;
            QString sql = QStringLiteral("UPDATE 税控盘收费项目设置 SET 应税科目 = ?, SKDH = ?, SKXM = ?, 税率 = ? "
                                         "WHERE ID = ? AND 管理处 = ? AND DH = ? AND COALESCE(应税科目, '') = ? "
                                         "AND COALESCE(SKDH, '') = ? AND COALESCE(SKXM, '') = ? AND ");
            // A Null column is loaded as a null text, which would be bound
            // as Null and equal nothing: compared as the empty text.
            const auto asLoaded = [](const QString &t) { return t.isNull() ? QStringLiteral("") : t; };
            QVariantList binds{db::textOrNull(e.应税科目), e.SKDH, e.SKXM, rateValue(e.税率), e.ID, office, e.DH,
                               asLoaded(was.应税科目), asLoaded(was.SKDH), asLoaded(was.SKXM)};
            const std::optional<Money> rate = Money::parse(was.税率);
            if (was.rateNull) {
                sql += QStringLiteral("税率 IS NULL");
            } else if (rate) {
                sql += db::moneyIs(QStringLiteral("税率"));
                binds << db::moneyBind(*rate);
            } else {
                sql += QStringLiteral("CAST(税率 AS VARCHAR(40)) = ?");
                binds << was.税率;
            }
            if (e.loaded.ID != e.ID || db::exec(sql, binds) != 1)
                return e.DH;
        } else {
            // A row another workstation stored meanwhile is met by the unique
            // index of office and item.
            try {
                db::exec(QStringLiteral("INSERT INTO 税控盘收费项目设置 (管理处, DH, 应税科目, SKDH, SKXM, 税率) VALUES (?, ?, ?, ?, ?, ?)"),
                         {office, e.DH, db::textOrNull(e.应税科目), e.SKDH, e.SKXM, rateValue(e.税率)});
            } catch (const db::Error &error) {
                if (!error.isUniqueViolation())
                    throw;
                return e.DH;
            }
        }
    }
    t.commit();
    return std::nullopt;
}

int ApplyTaxItemSettings(const QString &sourceOffice, const QStringList &targets)
{
    db::Transaction t;
    // Only settings of items still in use are copied: with none of those,
    // the targets keep what they have.
    if (!db::first(QStringLiteral("SELECT s.ID FROM 税控盘收费项目设置 s INNER JOIN SETUPSFXM f ON f.DH = s.DH "
                                  "WHERE s.管理处 = ? AND f.终止日期 IS NULL"),
                   {sourceOffice}))
        return 0;
    int changed = 0;
    for (const QString &target : targets) {
        if (target == sourceOffice)
            continue;
        db::exec(QStringLiteral("DELETE FROM 税控盘收费项目设置 WHERE 管理处 = ?"), {target});
        // The source's settings of items in use, copied in one statement.
        db::exec(QStringLiteral("INSERT INTO 税控盘收费项目设置 (管理处, DH, 应税科目, SKDH, SKXM, 税率) "
                                "SELECT ?, s.DH, s.应税科目, s.SKDH, s.SKXM, s.税率 FROM 税控盘收费项目设置 s "
                                "INNER JOIN SETUPSFXM f ON f.DH = s.DH WHERE s.管理处 = ? AND f.终止日期 IS NULL"),
                 {target, sourceOffice});
        ++changed;
    }
    t.commit();
    return changed;
}

QList<AccountSubject> LoadAccountSubjects()
{
    QList<AccountSubject> out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT 科目代号, 科目名称, 上级科目代号 FROM 财务科目 ORDER BY LENGTH(科目代号), 科目代号")))
        out.append({r.text(0), r.text(1), r.text(2)});
    return out;
}

ExportNumbering LoadExportNumbering(const QString &office)
{
    ExportNumbering n{QStringLiteral("888"), QStringLiteral("1")};
    if (const std::optional<db::Row> r =
            db::first(QStringLiteral("SELECT 编号字, 起始编号 FROM 设置管理处 WHERE GYD_DH = ?"), {office})) {
        n.prefixNull = r->isNull(QStringLiteral("编号字"));
        n.startNull = r->isNull(QStringLiteral("起始编号"));
        if (!n.prefixNull)
            n.编号字 = r->text(QStringLiteral("编号字"));
        if (!n.startNull)
            n.起始编号 = r->text(QStringLiteral("起始编号"));
    }
    return n;
}

namespace {

bool sameNumbering(const ExportNumbering &a, const ExportNumbering &b)
{
    return a.prefixNull == b.prefixNull && a.startNull == b.startNull && (a.prefixNull || a.编号字 == b.编号字)
        && (a.startNull || a.起始编号 == b.起始编号);
}

} // namespace

QString SaveExportNumbering(const QString &office, const QString &prefix, const QString &start,
                            const ExportNumbering &loaded)
{
    if (prefix.isEmpty() || start.isEmpty())
        return QStringLiteral("编号字和起始编号不能为空");
    // Both are whole numbers (pasted text included); the serial is stored in
    // an integer column and raised by one after each printed invoice.
    // The prefix is stored as the text typed, which must be the number it
    // stands for: one to three digits, the first not 0 ("012" was stored as
    // "12", and the export then numbered its files otherwise than shown).
    static const QRegularExpression prefixForm(QStringLiteral("^[1-9][0-9]{0,2}$"));
    bool startOk = false;
    const qint64 startNumber = start.toLongLong(&startOk);
    if (!prefixForm.match(prefix).hasMatch())
        return QStringLiteral("编号字必须是1到3位数字，第一位不能为0");
    // Under a prefix whose serials are used up no serial can follow: the
    // prefix must change.
    if (!loaded.prefixNull && !loaded.startNull && prefix == loaded.编号字
        && loaded.起始编号.toLongLong() > kMaxExportSerial)
        return QStringLiteral("编号字%1下的导出文件编号已经用完（起始编号最大为%2），请换一个编号字")
            .arg(prefix)
            .arg(kMaxExportSerial);
    if (!startOk || startNumber < 1 || startNumber > kMaxExportSerial)
        return QStringLiteral("起始编号必须是1到%1之间的整数").arg(kMaxExportSerial);
    // Confirming what was shown, when it is stored, writes nothing.
    if (!loaded.prefixNull && !loaded.startNull && prefix == loaded.编号字 && start == loaded.起始编号)
        return {};
    const QString taken = QStringLiteral("[") + prefix + QStringLiteral("]已经被其他项目使用，请设置另外的编号字");
    db::Transaction t;
    const qint64 typed = prefix.toLongLong();
    for (const db::Row &r : db::select(QStringLiteral("SELECT 编号字 FROM 设置管理处 WHERE GYD_DH <> ? AND 编号字 IS NOT NULL"), {office})) {
        bool numeric = false;
        const qint64 other = r.text(0).trimmed().toLongLong(&numeric);
        if (numeric && other == typed)
            return taken;
    }
    if (!sameNumbering(LoadExportNumbering(office), loaded))
        return kNumberingChanged;
    if (!loaded.prefixNull && loaded.编号字 == prefix && startNumber < loaded.起始编号.toLongLong())
        return QStringLiteral("起始编号必须大于等于") + loaded.起始编号;
    // The row is written only while it holds what the panel showed: an
    // export that took a number meanwhile (it locks the row until it has
    // raised the serial) leaves it changed, and the write then touches
    // nothing instead of setting the serial back.
    QString sql = QStringLiteral("UPDATE 设置管理处 SET 编号字 = ?, 起始编号 = ? WHERE GYD_DH = ? AND ");
    QVariantList binds{prefix, startNumber, office};
    if (loaded.prefixNull) {
        sql += QStringLiteral("编号字 IS NULL");
    } else {
        sql += QStringLiteral("编号字 = ?");
        binds << loaded.编号字;
    }
    if (loaded.startNull) {
        sql += QStringLiteral(" AND 起始编号 IS NULL");
    } else {
        sql += QStringLiteral(" AND 起始编号 = ?");
        binds << loaded.起始编号.toLongLong();
    }
    try {
        if (db::exec(sql, binds) != 1)
            return kNumberingChanged;
        t.commit();
    } catch (const db::Error &e) {
        if (e.isUniqueViolation())
            return taken;
        throw;
    }
    return {};
}

} // namespace collection
