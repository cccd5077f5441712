/*
 * Prepares the completion tests' database and state, and offers helpers that read it back. SetUp
 * runs the base set-up, then sets the log-in globals and a fixed clock, then inserts the fixture
 * estate one statement at a time. value and text return a single result of a query,
 * registrationRow returns one registration column by column, and spaceLinks returns every space's
 * DJ_ID for comparing before and after. TearDown calls db::failStatementAfter(0) before the base
 * tear-down runs.
 */
#include "completion_fixture.h"

#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "platform/clock.h"

void CompletionTest::SetUp()
{
    DbTest::SetUp();
    // When the base set-up skipped the test or failed fatally, there is no database to seed, so
    // SetUp stops here.
    if (IsSkipped() || HasFatalFailure())
        return;
    // The log-in is user 1001 of department D1, the department that both offices A1 and B1 name in
    // 对应部门代号.
    gUserId = QStringLiteral("1001");
    gDeptCode = QStringLiteral("D1");
    gHasSpecialAudit = false;
    // The clock is fixed at 2024-08-20 10:15, so any date or time the code under test takes from
    // it is the same on every run.
    clock_::setFixed(QDateTime(QDate(2024, 8, 20), QTime(10, 15, 0)));
    // The registrations carry explicit 登记ID values so that the charge items inserted before them
    // (IDs 1 to 4) and the spaces' DJ_ID (1, 2 and 6) can point at them. Spaces 004 and 05 point
    // at none. Registration 4's owner name has blanks on both sides. C1 and C10 share one customer
    // name. Room 11 has a resident who left (Z-1) and a current one (Z-2), while room 10 has only
    // one who left.
    const char *fixture[] = {
        "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('A1', '花园小区', 'D1', 0)",
        "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('B1', '商务中心', 'D1', 1)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 收费项目, 无固定车位收费标准, Sc) VALUES ('A1', '1', '地下车库', 20, 'P1', 200, 0)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 收费项目, Sc) VALUES ('A1', '2', '地面车场', 10, 'P1', 0)",
        "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, 收费项目, Sc) VALUES ('B1', '1', '商务车库', 10, 'P1', 0)",
        "INSERT INTO 车型 (车型, 限停, Sc) VALUES ('小型车', '小型车, 中型车', 0)",
        "INSERT INTO 车型 (车型, 限停, Sc) VALUES ('中型车', NULL, 0)",
        "INSERT INTO 车型 (车型, 限停, Sc) VALUES ('大型车', NULL, 0)",
        "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P1', '车位管理费', '停车收费')",
        "INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (1, 'P1', 300, '2024-01-15')",
        "INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (2, 'P1', 300, '2024-02-01')",
        "INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (3, 'P1', 200, '2024-03-01')",
        "INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (4, 'P1', 200, '2024-04-01')",
        "INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, DJ_ID, Sc) VALUES ('A1', '1', '003', '小型车', '出租', 1, 0)",
        "INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, DJ_ID, Sc) VALUES ('A1', '1', '004', '小型车', '出租', NULL, 0)",
        "INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, DJ_ID, Sc) VALUES ('A1', '1', '012', '小型车', '出租', 2, 0)",
        "INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, DJ_ID, Sc) VALUES ('A1', '1', '05', '小型车', '出租', NULL, 0)",
        "INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, DJ_ID, Sc) VALUES ('A1', '2', '003', '小型车', '出租', 6, 0)",
        "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 结账日期, 用户类型, ZH_ID, ZL_ID, 客户编号, CZY_ID, Sc) "
        "VALUES (1, 'A1', '1', '003', '小型车', 'P-1', '粤B00001', '郑浩', '郑浩', '138', 'ID1', '花园3栋2', '老备注', '2024-01-15', '2024-06-30', '本小区业户', 'Z-2', 'L-9', NULL, '0999', NULL)",
        "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 牌照号, 车主姓名, 地址, 登记日期, 用户类型, ZH_ID) "
        "VALUES (2, 'A1', '1', '012', '小型车', '粤B00002', '黄丽', '花园12栋1', '2024-02-01', '本小区租赁户', NULL)",
        "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 牌照号, 车主姓名, 登记日期, 结账日期, 用户类型, 客户编号) "
        "VALUES (3, 'A1', '1', NULL, '中型车', '粤B00003', '蓝海贸易', '2024-03-01', '2024-07-31', '本管理处客户', 'C3')",
        "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 牌照号, 车主姓名, 登记日期, 用户类型) "
        "VALUES (4, 'A1', '1', NULL, '小型车', '粤B00004', ' 周涛 ', '2024-04-01', '非小区业户')",
        "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 牌照号, 车主姓名, 登记日期, 注销日期, 结账日期, 用户类型) "
        "VALUES (5, 'A1', '1', '05', '小型车', '粤B00005', '孙悦', '2023-01-01', '2024-05-31', '2024-05-31', '非小区业户')",
        "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 车主姓名, 登记日期, 结账日期, 用户类型) "
        "VALUES (6, 'A1', '2', '003', '小型车', '别的车库', '2024-01-01', '2024-06-30', '非小区业户')",
        "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 车主姓名, 登记日期, 用户类型) "
        "VALUES (7, 'B1', '1', '003', '小型车', '别的管理处', '2024-01-01', '非小区业户')",
        "INSERT INTO 客户信息 (客户编号, 客户名称) VALUES ('C10', 'Alpha公司')",
        "INSERT INTO 客户信息 (客户编号, 客户名称) VALUES ('C3', 'Beta贸易')",
        "INSERT INTO 客户信息 (客户编号, 客户名称) VALUES ('C2', 'Alpha')",
        "INSERT INTO 客户信息 (客户编号, 客户名称) VALUES ('C1', 'Alpha公司')",
        "INSERT INTO 车辆分组信息 (ID, 登记ID, 牌照, 上传, 取消日期) VALUES (1, 1, '粤B11111', 0, NULL)",
        "INSERT INTO 车辆分组信息 (ID, 登记ID, 牌照, 上传, 取消日期) VALUES (2, 1, '粤B22222', 1, NULL)",
        "INSERT INTO 车辆分组信息 (ID, 登记ID, 牌照, 上传, 取消日期) VALUES (3, 1, '粤B33333', 0, '2024-05-01')",
        "INSERT INTO 车辆分组信息 (ID, 登记ID, 牌照, 上传, 取消日期) VALUES (4, 1, NULL, 0, NULL)",
        "INSERT INTO 车辆分组信息 (ID, 登记ID, 牌照, 上传, 取消日期) VALUES (5, 2, '粤B55555', 0, NULL)",
        "INSERT INTO 楼表 (L_ID, 管理处, 地址1, 字1, 地址2, 字2) VALUES (2, 'A1', '花园', NULL, '12', '栋')",
        "INSERT INTO 楼表 (L_ID, 管理处, 地址1, 字1, 地址2, 字2) VALUES (1, 'A1', '花园', NULL, '3', '栋')",
        "INSERT INTO 楼表 (L_ID, 管理处, 地址1, 字1, 地址2, 字2) VALUES (3, 'B1', '别处', NULL, '1', '栋')",
        "INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (10, 1, '10')",
        "INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (11, 1, '2')",
        "INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (12, 2, '1')",
        "INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期) VALUES ('Z-10', 10, '王五', '迁出', '2010-01-01')",
        "INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期) VALUES ('Z-1', 11, '李四', '迁出', '2015-01-01')",
        "INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期) VALUES ('Z-2', 11, '张三', '新进户', '2020-01-01')",
    };
    // Each statement runs separately. FAIL records a fatal failure naming the database error and
    // the statement, then returns from SetUp, so no later statement runs.
    for (const char *s : fixture) {
        try {
            sql(QString::fromUtf8(s));
        } catch (const db::Error &e) {
            FAIL() << e.text().toStdString() << "\n" << s;
        }
    }
}

void CompletionTest::TearDown()
{
    db::failStatementAfter(0);
    DbTest::TearDown();
}

QVariant CompletionTest::value(const QString &sql, const QVariantList &binds)
{
    return db::scalar(sql, binds);
}

QString CompletionTest::text(const QString &sql, const QVariantList &binds)
{
    // The text "<no row>" stands for a missing row, so that a comparison shows it apart from an
    // empty first column.
    const auto r = db::first(sql, binds);
    return r ? r->text(0) : QStringLiteral("<no row>");
}

// Each column is written as its lower-cased name, '=', then its text, or NULL when the value is
// null, so a null and an empty string differ. A missing registration gives an empty list.
QStringList CompletionTest::registrationRow(qint64 id)
{
    const auto r = db::first(QStringLiteral("SELECT * FROM 车位申请登记表 WHERE 登记ID = ?"), {id});
    QStringList out;
    if (r)
        for (int i = 0; i < r->count(); ++i)
            out << r->columnName(i).toLower() + u'=' + (r->value(i).isNull() ? QStringLiteral("NULL") : r->text(i));
    return out;
}

// Lists every space of every office as office/garage/number=DJ_ID, sorted by those three columns,
// so a test can compare all links at once.
QStringList CompletionTest::spaceLinks()
{
    QStringList out;
    for (const db::Row &r : db::select(QStringLiteral(
             "SELECT 管理处, 车库编号, 车位编号, DJ_ID FROM 车位说明表 ORDER BY 管理处, 车库编号, 车位编号")))
        out << r.text(0) + u'/' + r.text(1) + u'/' + r.text(2) + u'=' + r.text(3);
    return out;
}
