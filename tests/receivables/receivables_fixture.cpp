/*
 * Seeds the receivable tests' database and reads back what the code under test writes to WYZJ.
 * seed first writes the lookup rows: offices, garages and charge items. It then adds spaces, whose
 * generated IDs the ownership rows take, and registrations, each followed by its charge items. It
 * returns the keys of the rows the tests name. count and monthsOf then query WYZJ, filtered by
 * those keys.
 */
#include "receivables_fixture.h"

#include "common/db.h"

namespace fixture {

namespace {
// Inserts one registration and returns its generated 登记ID. The address is the owner's name with a
// fixed suffix. The customer code, ZL_ID and ZH_ID default to empty QVariants. seed passes an
// empty space to make a registration without a fixed space.
qint64 registration(const QString &office, const QString &garage, const QVariant &space, const QString &type,
                    const QString &owner, const QVariant &since, const QVariant &until,
                    const QVariant &customer = {}, const QVariant &zl = {}, const QVariant &zh = {})
{
    return db::insert(QStringLiteral("INSERT INTO 车位申请登记表 (管理处, 车库编号, 车位编号, 车主姓名, 地址, 用户类型, "
                                     "登记日期, 注销日期, 客户编号, ZL_ID, ZH_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {office, garage, space, owner, owner + QStringLiteral("的地址"), type, since, until, customer, zl, zh},
                      QStringLiteral("登记ID"));
}

// Every item starts on 2023-01-01. An empty ended leaves the end date empty, while a date ends the
// item, as P03 of twoItems ends on 2024-01-31.
void item(qint64 registration, const QString &code, int amount, const QVariant &ended = {})
{
    db::exec(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (?, ?, ?, '2023-01-01', ?)"),
             {registration, code, amount, ended});
}

// Every space belongs to office 01 with Sc 0. The returned ID is what ownership rows refer to as
// 车位ID.
qint64 space(const QString &garage, const QString &number, const QVariant &name = {})
{
    return db::insert(QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车位名称, Sc) VALUES ('01', ?, ?, ?, 0)"),
                      {garage, number, name}, QStringLiteral("ID"));
}

// fee and item are QVariants, so a fractional fee such as 120.5 or an empty item can be stored.
qint64 ownership(qint64 space, const QVariant &item, const QVariant &fee, const QString &owner, const QVariant &from,
                 const QVariant &settled, const QVariant &zh = {})
{
    return db::insert(QStringLiteral("INSERT INTO 车位产权 (车位ID, 收费项目, 费用, 产权人, 计费日期, 结账日期, ZH_ID) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {space, item, fee, owner, from, settled, zh}, QStringLiteral("ID"));
}
} // namespace

Keys seed()
{
    // Office 02 is the only one with 商用物业 1. Office 01 has garages numbered 1, 2 and 10. All three
    // items share one 收费类别.
    const char *rows[] = {
        "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('01', '滨江花园', 'D01', 0)",
        "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('02', '商务中心', 'D01', 1)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('01', '1', '地下车库', 20, 0)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('01', '2', '地面车场', 20, 0)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('01', '10', '东区车库', 20, 0)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('02', '1', '商务车库', 20, 0)",
        "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P01', '车位管理费', '停车收费')",
        "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P02', '停车费', '停车收费')",
        "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P03', '月卡费', '停车收费')",
    };
    for (const char *s : rows)
        db::exec(QString::fromUtf8(s));
    Keys k;
    // Only the IDs of spaces 001 and 010 of garage 1 are kept, for the ownership rows below. Space
    // 002 and garage 2's space 001 only need to exist.
    const qint64 s001 = space(QStringLiteral("1"), QStringLiteral("001"), QStringLiteral("贵宾1"));
    space(QStringLiteral("1"), QStringLiteral("002"), QStringLiteral("普通2"));
    const qint64 s010 = space(QStringLiteral("1"), QStringLiteral("010"));
    space(QStringLiteral("2"), QStringLiteral("001"));
    const QString resident = QStringLiteral("本小区业户");
    k.twoItems = registration(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("002"), resident,
                              QStringLiteral("郑浩"), QDate(2024, 1, 15), {}, QStringLiteral("KH01"));
    item(k.twoItems, QStringLiteral("P01"), 300);
    item(k.twoItems, QStringLiteral("P02"), 50);
    item(k.twoItems, QStringLiteral("P03"), 80, QDate(2024, 1, 31));
    // fixedless has no space, no registration date and no cancellation date, but does carry ZL9 as
    // ZL_ID and ZH9 as ZH_ID.
    k.fixedless = registration(QStringLiteral("01"), QStringLiteral("1"), {}, resident, QStringLiteral("冯刚"), {}, {}, {},
                               QStringLiteral("ZL9"), QStringLiteral("ZH9"));
    item(k.fixedless, QStringLiteral("P01"), 200);
    k.cancelled = registration(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("001"), resident,
                               QStringLiteral("孙悦"), QDate(2023, 6, 1), QDate(2024, 3, 10));
    item(k.cancelled, QStringLiteral("P01"), 300);
    k.otherGarage = registration(QStringLiteral("01"), QStringLiteral("2"), QStringLiteral("001"), resident,
                                 QStringLiteral("钱程"), QDate(2024, 2, 1), {});
    item(k.otherGarage, QStringLiteral("P01"), 100);
    k.tenant = registration(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("010"), QStringLiteral("本小区租赁户"),
                            QStringLiteral("黄丽"), QDate(2024, 1, 1), {});
    item(k.tenant, QStringLiteral("P01"), 300);
    k.commercial = registration(QStringLiteral("02"), QStringLiteral("1"), {}, QStringLiteral("本管理处车主"),
                                QStringLiteral("蓝海贸易"), QDate(2024, 1, 1), {});
    item(k.commercial, QStringLiteral("P01"), 500);
    k.owned = ownership(s010, QStringLiteral("P02"), 280, QStringLiteral("林小红"), QDate(2023, 12, 1), {},
                        QStringLiteral("ZH10"));
    k.ownedSettled = ownership(s001, QStringLiteral("P02"), 120.5, QStringLiteral("陈建国"), QDate(2023, 1, 1),
                               QDate(2024, 2, 20));
    // Space 001 also gets one ownership with a fee of 0 and one without an item; neither is
    // returned in Keys.
    ownership(s001, QStringLiteral("P02"), 0, QStringLiteral("无费用"), QDate(2023, 1, 1), {});
    ownership(s001, {}, 100, QStringLiteral("无项目"), QDate(2023, 1, 1), {});
    return k;
}

// The condition is appended after " WHERE " only when it is non-empty, and binds fill its
// placeholders. For example, an empty where counts every WYZJ row.
qint64 count(const QString &where, const QVariantList &binds)
{
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ") + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                      binds)
        .toLongLong();
}

// keyColumn is pasted into the SQL text rather than bound, so it must be a WYZJ column name; key
// and item are bound. Ordering by ZJ_CNY as text is chronological, because month keys are six
// fixed-width digits.
QStringList monthsOf(const QString &keyColumn, qint64 key, const QString &item)
{
    QStringList out;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_CNY FROM WYZJ WHERE %1 = ? AND ZJ_LX = ? ORDER BY ZJ_CNY")
                                           .arg(keyColumn),
                                       {key, item}))
        out << r.text(QStringLiteral("ZJ_CNY"));
    return out;
}

} // namespace fixture
