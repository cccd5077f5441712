/*
 * Fills the test database with a small hand-made parking ledger: two offices, three charge items
 * (two of them in the 停车收费 category), garages and spaces, five registrations, one ownership,
 * payment methods, and then receivable rows in WYZJ. `sql` passes a statement and its bound values
 * straight to `db::exec`. `receivable` turns text arguments into one WYZJ row: the amount goes
 * through `Money::parse`, the collection date is read as an ISO date, and a missing date or method
 * becomes a null value. The reference rows are inserted before the WYZJ rows that point at
 * registration and ownership IDs.
 */
#include "report_fixture.h"

namespace report_fixture {
namespace {
void sql(const QString &statement, const QVariantList &binds = {}) { db::exec(statement, binds); }

// Each call fills exactly one of `dj` (DJ_ID) and `cw` (CW_ID) and passes the null `none` for the
// other. A call without `collected` leaves ZJ_SKRQ null, and a call without `method` leaves 收款方式
// null.
void receivable(QVariant dj, QVariant cw, const char *item, const char *month, const char *amount,
                const char *collected = nullptr, const char *method = nullptr)
{
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ, 收款方式) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {dj, cw, QString::fromUtf8(item), QString::fromUtf8(month), Money::parse(QString::fromUtf8(amount))->toVariant(),
         collected ? db::dateValue(QDate::fromString(QString::fromUtf8(collected), Qt::ISODate)) : QVariant(),
         method ? QVariant(QString::fromUtf8(method)) : QVariant()});
}
} // namespace

void create()
{
    sql(QStringLiteral("INSERT INTO 设置管理处 (GYD_DH, GYD_Name) VALUES ('A1', '甲苑'), ('B2', '乙苑')"));
    sql(QStringLiteral("INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P1', '月租', '停车收费'), "
                       "('P2', '管理费', '停车收费'), ('Z9', '物业费', '物业收费')"));
    sql(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名) VALUES ('A1', 'G1', '一号库'), "
                       "('A1', 'G2', '二号库'), ('B2', 'G1', '他库')"));
    sql(QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车位名称) VALUES ('A1', 'G1', '9', '九号'), "
                       "('A1', 'G1', '10', '十号'), ('A1', 'G2', '1', '一号'), ('B2', 'G1', '9', '他九')"));
    sql(QStringLiteral(
        "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 地址, 车主姓名, 牌照号, 注销日期) VALUES "
        "(1, 'A1', 'G1', '10', '1栋101', '甲十', '粤A0010', NULL), "
        "(2, 'A1', 'G1', '9', '2栋202', '乙九', '粤A0009', '2024-02-29'), "
        "(3, 'A1', 'G1', NULL, '3栋303', '丙', '粤A0003', NULL), "
        "(4, 'A1', 'G1', '77', '4栋404', '丁', '粤A0077', NULL), "
        "(5, 'B2', 'G1', '9', '5栋505', '戊', '粤B0009', NULL)"));
    sql(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额) VALUES (1, 'P1', 300)"));
    sql(QStringLiteral("INSERT INTO 收款方式列表 (收款方式) VALUES ('现金'), ('银行转账'), ('刷卡')"));
    // The ownership takes the real ID of space 9 from a subquery instead of a fixed number. The
    // 管理处 filter is needed because office B2 also has a space '9' in a garage 'G1'.
    sql(QStringLiteral("INSERT INTO 车位产权 (ID, 车位ID, 产权人, 车牌号) SELECT 1, ID, '业主甲', '粤A9999' FROM 车位说明表 "
                       "WHERE 管理处 = 'A1' AND 车库编号 = 'G1' AND 车位编号 = '9'"));

    // A default QVariant is null, so it stands for the unused one of DJ_ID and CW_ID.
    const QVariant none;
    // Registration 1, space 10.
    receivable(1, none, "P1", "202401", "300", "2024-01-05", "现金");
    // February is collected on the same date as January, which is ahead of its own month.
    receivable(1, none, "P1", "202402", "300", "2024-01-05", "现金");
    // A fractional amount, so the money columns must keep two decimals.
    receivable(1, none, "P2", "202402", "50.5", "2024-02-06", "现金");
    receivable(1, none, "P1", "202403", "300");
    receivable(1, none, "P1", "202404", "300", "2024-04-02", "现金");
    // Z9 belongs to the 物业收费 category, so parking reports that list only 停车收费 items must leave it
    // out.
    receivable(1, none, "Z9", "202401", "777", "2024-01-05", "现金");
    // Registration 2, space 9 (cancelled, still reported).
    receivable(2, none, "P1", "202401", "200", "2024-03-01", "银行转账");
    receivable(2, none, "P1", "202402", "200");
    receivable(2, none, "P2", "202402", "100", "2024-03-02", "银行转账");
    // Registration 3 without a fixed space; a difference row of -30 in March.
    receivable(3, none, "P1", "202401", "150");
    // Collected, but with no payment method recorded.
    receivable(3, none, "P2", "202401", "10", "2024-01-31");
    receivable(3, none, "P1", "202402", "150", "2024-02-20", "刷卡");
    receivable(3, none, "P1", "202403", "150", "2024-03-10", "刷卡");
    // Written without the helper, because this row carries ZJ_Bdrq and has neither a collection
    // date nor a method.
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_Bdrq) VALUES (3, 'P1', '202403', -30, ?)"),
        {db::dateValue(QDate(2024, 3, 20))});
    // Registration 4: its space has no row; 5: another office.
    receivable(4, none, "P1", "202401", "999", "2024-01-05", "现金");
    // Office B2 row, collected in cash in January like registration 4.
    receivable(5, none, "P1", "202401", "888", "2024-01-05", "现金");
    // Ownership 1 of space 9.
    receivable(none, 1, "P2", "202401", "80", "2024-01-31");
    receivable(none, 1, "P2", "202402", "80");
}

} // namespace report_fixture
