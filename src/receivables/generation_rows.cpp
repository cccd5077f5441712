/*
 * Reads what the generation window lists: the owner types for an office's commercial flag, the
 * office's kind, its garages, and for one garage either registrations or ownership periods that
 * remain open at or after the month following the first month. Each database row becomes a display
 * row whose columns 4 to 6 differ by kind, plus a GenerationPayer with its key, ids, start and end
 * month keys, a label and a signature of the listed row. Rows come sorted by garage, space-number
 * length, space number and id, so shorter numbers such as 9 come before 10.
 */
#include "receivables/generation_rows.h"

#include "common/db.h"

namespace receivables {

namespace {

// Shown as the space number of a registration that has none.
const QString kFixedless = QStringLiteral("非固定车位");

// The amount as plain text: 300, 120.5.
QString plainAmount(const Money &m)
{
    // Four decimals, then trailing zeros and a bare point are removed: "120.5000" becomes "120.5"
    // and "300.0000" becomes "300".
    QString s = m.toString(4);
    // Only text with a point is trimmed, so zeros of an integer text such as "300" are kept.
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

// Rows cancelled or settled on the first day of the month after the first
// month or later: their month is after the first month.
QVariant afterFirstMonth(const QString &firstMonth)
{
    // Bound to the end-date test in both queries, where a null end date also keeps the row.
    return db::dateValue(FirstDayOf(NextMonth(firstMonth)));
}

} // namespace

QStringList OwnerTypesFor(const std::optional<int> &commercialFlag)
{
    // Only a flag of exactly 0 gives the four residential types; no value, −1 or any other value
    // gives the two commercial ones.
    if (commercialFlag && *commercialFlag == 0)
        return {QStringLiteral("本小区业户"), QStringLiteral("本小区租赁户"), QStringLiteral("非小区业户"),
                kOwnerTypeOwnership};
    // Registrations of a commercial office are of these two types.
    return {QStringLiteral("本管理处客户"), QStringLiteral("本管理处车主")};
}

bool IsRegistrationType(const QString &ownerType)
{
    // The ownership type is not in this list; callers test it separately.
    static const QStringList types{QStringLiteral("本小区业户"), QStringLiteral("本小区租赁户"),
                                   QStringLiteral("非小区业户"), QStringLiteral("本管理处客户"),
                                   QStringLiteral("本管理处车主")};
    return types.contains(ownerType);
}

std::optional<int> LoadOfficeKind(const QString &officeCode)
{
    const auto row = db::first(QStringLiteral("SELECT 商用物业 FROM 设置管理处 WHERE GYD_DH = ?"), {officeCode});
    if (!row)
        return std::nullopt;
    // A missing row gives no value, a null flag gives −1, and otherwise the stored integer is
    // returned.
    return row->isNull(QStringLiteral("商用物业")) ? -1 : int(row->toInt(QStringLiteral("商用物业")));
}

QList<GarageEntry> LoadGenerationGarages(const QString &officeCode)
{
    QList<GarageEntry> out;
    // The sort expression for the garage code comes from the database dialect helper.
    for (const db::Row &r : db::select(QStringLiteral("SELECT 车库编号, 车库名 FROM 车库名 WHERE 管理处 = ? ORDER BY ")
                                           + db::dialect::codeOrder(QStringLiteral("车库编号")),
                                       {officeCode}))
        out.append({r.text(QStringLiteral("车库编号")), r.text(QStringLiteral("车库名"))});
    return out;
}

QList<GenerationRow> LoadRegistrationRows(const QString &officeCode, const QString &garageCode,
                                          const QString &userType, const QString &firstMonth)
{
    // The left join keeps registrations that have no space description, leaving their space name
    // empty; null space numbers count as length 0 and sort first.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT r.登记ID, r.车库编号, r.车位编号, r.车主姓名, r.地址, r.登记日期, r.注销日期, r.结账日期, "
                       "r.ZH_ID, r.ZL_ID, r.客户编号, s.车位名称 "
                       "FROM 车位申请登记表 r LEFT JOIN 车位说明表 s ON r.车位编号 = s.车位编号 "
                       "AND r.车库编号 = s.车库编号 AND r.管理处 = s.管理处 "
                       "WHERE r.用户类型 = ? AND r.车库编号 = ? AND r.管理处 = ? "
                       "AND (r.注销日期 IS NULL OR r.注销日期 >= ?) "
                       "ORDER BY r.车库编号, COALESCE(LENGTH(r.车位编号), 0), COALESCE(r.车位编号, ''), r.登记ID"),
        {userType, garageCode, officeCode, afterFirstMonth(firstMonth)});
    QList<GenerationRow> out;
    for (const db::Row &r : rows) {
        GenerationRow g;
        g.garageCode = r.text(QStringLiteral("车库编号"));
        g.spaceNumber = r.isNull(QStringLiteral("车位编号")) ? kFixedless : r.text(QStringLiteral("车位编号"));
        g.column4 = r.text(QStringLiteral("车位名称"));
        g.column5 = r.text(QStringLiteral("车主姓名"));
        g.column6 = r.text(QStringLiteral("地址"));
        const QDate start = r.date(QStringLiteral("登记日期"));
        const QDate end = r.date(QStringLiteral("注销日期"));
        g.startDate = db::dateValue(start).toString();
        g.endDate = db::dateValue(end).toString();
        GenerationPayer &p = g.payer;
        p.kind = PayerKind::Registration;
        p.key = r.toInt(QStringLiteral("登记ID"));
        p.customerCode = r.text(QStringLiteral("客户编号"));
        p.zlId = r.text(QStringLiteral("ZL_ID"));
        p.zhId = r.text(QStringLiteral("ZH_ID"));
        p.startMonth = MonthKey(start);
        p.endMonth = MonthKey(end);
        // Trimming drops the trailing blank left by an empty owner name.
        p.label = QStringLiteral("[%1] %2 %3").arg(g.garageCode, g.spaceNumber, g.column5).trimmed();
        p.listedAs = PayerSignature(PayerKind::Registration, r);
        out << g;
    }
    return out;
}

QList<GenerationRow> LoadOwnershipRows(const QString &officeCode, const QString &garageCode, const QString &firstMonth)
{
    // Inner joins drop periods whose space or charge item has no matching row, and only positive
    // fees with a charge item are listed.
    const db::Rows rows = db::select(
        QStringLiteral("SELECT o.ID, o.收费项目, x.XM, o.费用, o.ZH_ID, o.产权人, o.计费日期, o.结账日期, "
                       "s.车库编号, s.车位编号 "
                       "FROM 车位产权 o INNER JOIN 车位说明表 s ON o.车位ID = s.ID "
                       "INNER JOIN SETUPSFXM x ON o.收费项目 = x.DH "
                       "WHERE (o.结账日期 IS NULL OR o.结账日期 >= ?) AND s.管理处 = ? AND s.车库编号 = ? "
                       "AND o.费用 > 0 AND o.收费项目 IS NOT NULL "
                       "ORDER BY s.车库编号, LENGTH(s.车位编号), s.车位编号, o.ID"),
        {afterFirstMonth(firstMonth), officeCode, garageCode});
    QList<GenerationRow> out;
    for (const db::Row &r : rows) {
        GenerationRow g;
        g.garageCode = r.text(QStringLiteral("车库编号"));
        g.spaceNumber = r.text(QStringLiteral("车位编号"));
        g.column4 = r.text(QStringLiteral("产权人"));
        // The charge-item code and its name, separated by a blank.
        g.column5 = r.text(QStringLiteral("收费项目")) + u' ' + r.text(QStringLiteral("XM"));
        const Money amount = r.money(QStringLiteral("费用"));
        g.column6 = plainAmount(amount);
        const QDate start = r.date(QStringLiteral("计费日期"));
        const QDate end = r.date(QStringLiteral("结账日期"));
        g.startDate = db::dateValue(start).toString();
        g.endDate = db::dateValue(end).toString();
        GenerationPayer &p = g.payer;
        p.kind = PayerKind::Ownership;
        p.key = r.toInt(QStringLiteral("ID"));
        p.zhId = r.text(QStringLiteral("ZH_ID"));
        p.item = r.text(QStringLiteral("收费项目"));
        // The fee is shown as plain text but kept unrounded as Money on the payer.
        p.amount = amount;
        p.startMonth = MonthKey(start);
        p.endMonth = MonthKey(end);
        // The label names the owner, column 4, where registrations use column 5.
        p.label = QStringLiteral("[%1] %2 %3").arg(g.garageCode, g.spaceNumber, g.column4).trimmed();
        p.listedAs = PayerSignature(PayerKind::Ownership, r);
        out << g;
    }
    return out;
}

} // namespace receivables
