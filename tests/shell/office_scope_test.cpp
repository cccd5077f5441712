// The office scope: the special-audit flag, the authorised offices and every
// variant of the office list, on both engines.
#include "common/login_state.h"
#include "common/office_scope.h"
#include "support/test_db.h"
#include "qt_print.h"

#include <QComboBox>

namespace {

class OfficeScopeTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The base fixture may have skipped the test or failed; the rows are inserted only when a
        // usable database is there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Offices cover the cases the rules tell apart: two of D01 (one commercial), a NULL name
        // ('04' shows as "04 "), commercial 1 and NULL, an empty department ('09'), and codes of
        // two lengths ('7', '10'). User 1001 has a current main post in D01, a current side post
        // in D02 and an ended one in D03.
        const char *fixture[] = {
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('01', '滨江花园', 'D01', 0)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('02', '滨江商务', 'D01', 1)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('03', '翠湖苑', 'D02', 0)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('04', NULL, 'D03', 0)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('05', '商业广场', 'D02', 1)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('06', '类型未知', 'D02', NULL)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('09', '无部门', '', 0)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('10', '远郊', 'D02', 0)",
            "INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业) VALUES ('7', '七号', 'D02', 0)",
            "INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('P101', '收费员', 'D01', 'C1')",
            "INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('P201', '收费员', 'D02', 'C1')",
            "INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('P301', '收费员', 'D03', 'C1')",
            "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1001', 'P101', 1, NULL)",
            "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1001', 'P201', 0, NULL)",
            "INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1001', 'P301', 0, '2024-01-31')",
            // Authorised: one of the own department (listed twice), commercial
            // ones (skipped, Null included), and codes of different lengths.
            "INSERT INTO 授权小区 (工号, 管理处代号) VALUES ('1001', '10')",
            "INSERT INTO 授权小区 (工号, 管理处代号) VALUES ('1001', '01')",
            "INSERT INTO 授权小区 (工号, 管理处代号) VALUES ('1001', '05')",
            "INSERT INTO 授权小区 (工号, 管理处代号) VALUES ('1001', '06')",
            "INSERT INTO 授权小区 (工号, 管理处代号) VALUES ('1001', '7')",
            "INSERT INTO 授权小区 (工号, 管理处代号) VALUES ('1001', '03')",
            "INSERT INTO 授权小区 (工号, 管理处代号) VALUES ('超级用户', '03')",
            "INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('Vantrel', 'D09', 'P901')",
            "INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('其它模块', 'D01', 'P101')",
            "INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('Vantrel', 'D01', 'P102')",
        };
        for (const char *s : fixture)
            sql(QString::fromUtf8(s));
        logInAs(QStringLiteral("1001"), QStringLiteral("D01"), QStringLiteral("P101"));
    }

    void logInAs(const QString &user, const QString &dept, const QString &post)
    {
        // Only the user, department and post are filled; every other login field stays empty.
        login_state::set({user, {}, dept, {}, post, {}, {}, {}, {}, {}});
    }

    QStringList list(OfficeListRule rule, bool flag)
    {
        // The loader reads this global, so each call sets it instead of keeping the previous
        // call's value.
        gHasSpecialAudit = flag;
        QComboBox box;
        // A stale item: since no expected list holds it, the load must clear the box, and it must
        // leave nothing selected.
        box.addItem(QStringLiteral("left over"));
        LoadOfficeList(&box, rule);
        EXPECT_EQ(box.currentIndex(), -1);
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items << box.itemText(i);
        return items;
    }

    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }

    // Ordered as text, so "10" comes before "7"; the NULL name leaves "04 " with its trailing
    // blank.
    const QStringList kAll = {"01 滨江花园", "02 滨江商务", "03 翠湖苑", "04 ", "05 商业广场",
                              "06 类型未知", "09 无部门", "10 远郊", "7 七号"};
    // Authorised for 1001, non-commercial, by length of the code, then the code.
    const QStringList kAuthorised = {"7 七号", "01 滨江花园", "03 翠湖苑", "10 远郊"};
    // The offices of D01 and D02, the departments of 1001's current posts. '04' (D03, ended post)
    // and '09' (no department) are left out.
    const QStringList kPostDepts = {"01 滨江花园", "02 滨江商务", "03 翠湖苑", "05 商业广场",
                                    "06 类型未知", "10 远郊", "7 七号"};
};

TEST_P(OfficeScopeTest, SpecialAuditFlagNeedsThisModulesRowForDepartmentAndPost)
{
    struct Case { QString dept, post; bool flag; };
    // Only a row of this module's type holding both the department and the post counts. D09/P101
    // mixes two rows and fails, and the quoted OR text must match nothing.
    const QList<Case> cases = {
        {"D09", "P901", true},
        {"D01", "P101", false},   // a right of another module
        {"D01", "P102", true},
        {"D09", "P101", false},
        {"D01' OR '1'='1", "P101", false},
        {"", "", false},
    };
    for (const Case &c : cases) {
        // Starting from the opposite value shows that the load writes the flag both ways.
        gHasSpecialAudit = !c.flag;
        logInAs(QStringLiteral("1001"), c.dept, c.post);
        LoadSpecialAuditFlag();
        EXPECT_EQ(gHasSpecialAudit, c.flag) << c.dept.toStdString() << "/" << c.post.toStdString();
    }
}

TEST_P(OfficeScopeTest, AuthorisedOfficesComeByLengthThenCodeWithNullsHandled)
{
    LoadAuthorisedOffices(QStringLiteral("1001"));
    // Six codes authorised for 1001 plus the empty entry 0; the '03' row of 超级用户 is not mixed in.
    // By length then code, '7' comes first, then 01 to 10.
    ASSERT_EQ(gAuthorisedOffices.size(), 7);   // entry 0 stays empty
    EXPECT_TRUE(gAuthorisedOffices.at(0).管理处代号.isEmpty());
    QStringList codes;
    for (int i = 1; i < gAuthorisedOffices.size(); ++i)
        codes << gAuthorisedOffices.at(i).管理处代号;
    EXPECT_EQ(codes, (QStringList{"7", "01", "03", "05", "06", "10"}));
    // Index 4 is '05' (commercial 1) and index 5 is '06' (NULL).
    EXPECT_EQ(gAuthorisedOffices.at(4).商用物业, 1);
    EXPECT_EQ(gAuthorisedOffices.at(5).商用物业, 1);   // Null counts as commercial

    // An unknown user leaves only entry 0, so each load replaces the list instead of appending to
    // it.
    LoadAuthorisedOffices(QStringLiteral("nobody"));
    EXPECT_EQ(gAuthorisedOffices.size(), 1);
}

TEST_P(OfficeScopeTest, StandardRule)
{
    EXPECT_EQ(list(OfficeListRule::Standard, true), kAll);
    // Without the flag come the department's offices, then the non-commercial authorised ones.
    // '01' shows twice: being in the department does not remove it from the authorised part.
    EXPECT_EQ(list(OfficeListRule::Standard, false), QStringList({"01 滨江花园", "02 滨江商务"}) + kAuthorised);

    // No authorised office: exactly the department's.
    logInAs(QStringLiteral("1002"), QStringLiteral("D01"), QStringLiteral("P101"));
    EXPECT_EQ(list(OfficeListRule::Standard, false), QStringList({"01 滨江花园", "02 滨江商务"}));

    // The super user: offices without a department, plus those authorised for "超级用户".
    login_state::clear();
    gUserId = kSuperUserId;
    LoadSpecialAuditFlag();
    EXPECT_FALSE(gHasSpecialAudit);
    // '09' is the only office with an empty department, and '03' the only one authorised for 超级用户.
    EXPECT_EQ(list(OfficeListRule::Standard, false), QStringList({"09 无部门", "03 翠湖苑"}));
}

TEST_P(OfficeScopeTest, AllPostDepartmentsUsesTheCurrentPostsOfTheUser)
{
    // With the flag the whole table is listed. Without it come the offices of the departments of
    // current posts, then the authorised ones.
    EXPECT_EQ(list(OfficeListRule::AllPostDepartments, true), kAll);
    // D01 and D02; the ended post of D03 does not count.
    EXPECT_EQ(list(OfficeListRule::AllPostDepartments, false), kPostDepts + kAuthorised);
}

TEST_P(OfficeScopeTest, FeeCollectionAndDiscountRequestListTheDepartmentWhateverTheFlag)
{
    const QStringList dept = {"01 滨江花园", "02 滨江商务"};
    // The department's offices come in the database's order, so only their set is compared; the
    // flag adds nothing.
    QStringList fee = list(OfficeListRule::FeeCollection, true);
    EXPECT_EQ(sorted(fee), dept);
    fee = list(OfficeListRule::FeeCollection, false);
    // Two department offices plus the four non-commercial authorised ones.
    ASSERT_EQ(fee.size(), 6);
    EXPECT_EQ(sorted(fee.mid(0, 2)), dept);   // in the database's order
    EXPECT_EQ(fee.mid(2), kAuthorised);

    // Same offices as for fee collection but in a fixed order, so they are compared as they come.
    EXPECT_EQ(list(OfficeListRule::DiscountRequest, true), dept);
    EXPECT_EQ(list(OfficeListRule::DiscountRequest, false), dept + kAuthorised);
}

TEST_P(OfficeScopeTest, InvoicingItemsNeverAddAuthorisedOffices)
{
    // Both sides are sorted because the order is not fixed. Without the flag kAuthorised is never
    // appended; its offices appear only through D01 and D02.
    EXPECT_EQ(sorted(list(OfficeListRule::InvoicingItems, true)), kAll);
    EXPECT_EQ(sorted(list(OfficeListRule::InvoicingItems, false)), sorted(kPostDepts));
}

TEST_P(OfficeScopeTest, AllOfficesWhateverTheRights)
{
    EXPECT_EQ(list(OfficeListRule::AllOffices, false), kAll);
    EXPECT_EQ(list(OfficeListRule::AllOffices, true), kAll);
}

TEST(OfficeItem, CodeIsTheTextBeforeTheFirstBlank)
{
    // The text is code, blank, name, and the code reads back up to the first blank only. So a name
    // holding a blank, or no name at all ("04 "), still gives the bare code, and a text without a
    // blank is all code.
    EXPECT_EQ(OfficeItemText(QStringLiteral("01"), QStringLiteral("滨江 花园")), QStringLiteral("01 滨江 花园"));
    EXPECT_EQ(OfficeCodeOf(QStringLiteral("01 滨江 花园")), QStringLiteral("01"));
    EXPECT_EQ(OfficeCodeOf(QStringLiteral("04 ")), QStringLiteral("04"));
    EXPECT_EQ(OfficeCodeOf(QStringLiteral("05")), QStringLiteral("05"));
}

VT_DB_TESTS(OfficeScopeTest);

} // namespace
