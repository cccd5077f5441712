#pragma once
// A small office for the discount tests: one office with two garages, spaces
// with and without their own standard, registrations on a fixed space,
// without one and cancelled, and their charge items (one ended).
#include "common/db.h"
#include "common/login_state.h"
#include "common/office_scope.h"
#include "platform/clock.h"
#include "support/test_db.h"

#include <QDateTime>

class DiscountDbTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gUserId = QStringLiteral("1002");
        gUserName = QStringLiteral("李强");
        gDeptCode = QStringLiteral("D01");
        gHasSpecialAudit = true;
        clock_::setFixed(QDateTime(QDate(2026, 3, 5), QTime(9, 30, 0)));
        const char *fixture[] = {
            "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('D01', '滨江花园管理处')",
            "INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('D09', '财务部')",
            "INSERT INTO 员工档案 (工号, 姓名) VALUES ('1002', '李强')",
            "INSERT INTO 员工档案 (工号, 姓名) VALUES ('1005', '赵会计')",
            "INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号) VALUES ('P102', '管理处主任', 'D01')",
            "INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号) VALUES ('P901', '财务经理', 'D09')",
            "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1002', 'P102', 1, NULL)",
            "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1003', 'P901', 1, '2025-12-31')",
            "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1005', 'P901', 1, NULL)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('01', '滨江花园', 'D01', 0)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('02', '滨江商务', 'D01', 1)",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 收费项目, 无固定车位收费标准, 主管审批, Sc) VALUES ('01', '1', '地下车库', 'P01', 120, 0, 0)",
            "INSERT INTO 车库名 (管理处, 车库编号, 车库名, 收费项目, 无固定车位收费标准, 主管审批, Sc) VALUES ('01', '2', '地面车场', 'P01', 0, 1, 0)",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P01', '月租停车费', '停车收费')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别) VALUES ('P02', '车位管理费', '停车收费')",
            "INSERT INTO SETUPSFXM (DH, XM, 收费类别, 终止日期) VALUES ('P09', '旧停车费', '停车收费', '2020-12-31')",
            "INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车位名称, 收费标准, Sc) VALUES ('01', '1', '005', '贵宾5', 150, 0)",
            "INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 收费标准, Sc) VALUES ('01', '1', '006', 0, 0)",
            "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 牌照号, 车主姓名, 地址) VALUES (1, '01', '1', '005', '粤B00001', '张三', '1栋101')",
            "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 牌照号, 车主姓名) VALUES (2, '01', '1', NULL, '粤B00002', '李四')",
            "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 牌照号, 车主姓名, 注销日期) VALUES (3, '01', '1', '007', '粤B00003', '王五', '2025-12-31')",
            "INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 牌照号, 车主姓名) VALUES (4, '01', '1', '006', '粤B00004', '赵六')",
            "INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (1, 'P01', 120, '2025-01-01', NULL)",
            "INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (1, 'P09', 100, '2019-01-01', '2020-12-31')",
            "INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (2, 'P01', 100, '2025-01-01', NULL)",
            "INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (2, 'P02', 50, '2025-01-01', NULL)",
            "INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (4, 'P01', 130, '2025-01-01', NULL)",
        };
        for (const char *s : fixture)
            sql(QString::fromUtf8(s));
    }

    // A stored request in a state given by its time columns.
    void addRequest(const QString &number, qint64 serial, const QVariant &submitted = {}, const QVariant &decided = {},
                    const QVariant &approved = {}, const QVariant &applied = {}, const QVariant &voided = {},
                    const QString &office = QStringLiteral("01"))
    {
        sql(QStringLiteral("INSERT INTO 停车费优惠签报记录 (编号, 流水号, 日期, DJ_ID, 车库, 车位, 车牌号, 登记人, 事由, 收费项目, "
                           "收费标准, 当前收费标准, 实收金额, 调整幅度, 管理处, 签报人, 调整时间, 提交时间, 审批时间, 审批通过, "
                           "数据处理时间, 作废日期) VALUES (?, ?, '2026-01-10', 1, '1 地下车库', '005', '粤B00001', '张三', "
                           "'理由', 'P01', 150, 120, 100, 33.33, ?, '李强', '2026-02-01', ?, ?, ?, ?, ?)"),
            {number, serial, office, submitted, decided, approved, applied, voided});
    }
    qint64 count(const QString &table, const QString &where = {}, const QVariantList &binds = {})
    {
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                          binds)
            .toLongLong();
    }
};
