// Registering and the charge items at the store: all or nothing, the space
// link only while the space is free, one current row per item.
#include "registration_fixture.h"

#include "common/db.h"
#include "registration/registration_store.h"

using namespace registration;

class RegistrationStoreTest : public RegistrationTest
{
protected:
    RegistrationInput input(const QString &number, qint64 space)
    {
        RegistrationInput in;
        in.office = "01";
        in.garage = "1";
        in.spaceNumber = number;
        in.spaceId = space;
        in.vehicleType = "小型车";
        in.owner = "林涛";
        in.registered = QDate(2026, 12, 1);
        in.userType = "本管理处客户";
        in.ownerKey = "K9";
        in.operatorId = "1001";
        return in;
    }
    const QDateTime now{QDate(2026, 12, 14), QTime(9, 0)};
};

TEST_P(RegistrationStoreTest, RegisteringIsAllOrNothing)
{
    const qint64 registrations = count("车位申请登记表");
    const qint64 items = count("车位收费项目表");
    const ChargeRowInput charge{"P01", Money::fromYuan(300)};
    // The insert, the link and the charge row: a failure at any of them leaves nothing.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        db::failStatementAfter(n);
        EXPECT_THROW(registerUser(input("001", m_free), charge, now, now.date()), db::Error);
        db::failStatementAfter(0);
        EXPECT_EQ(count("车位申请登记表"), registrations);
        EXPECT_EQ(count("车位收费项目表"), items);
        EXPECT_EQ(count("车位说明表", "ID = ? AND DJ_ID IS NULL", {m_free}), 1);
    }
    const Registered r = registerUser(input("001", m_free), charge, now, now.date());
    EXPECT_EQ(db::scalar("SELECT DJ_ID FROM 车位说明表 WHERE ID = ?", {m_free}).toLongLong(), r.登记ID);
    ASSERT_TRUE(r.chargeRowId);
    const auto row = db::first("SELECT 客户编号, ZL_ID, 登记日期, updatedate FROM 车位申请登记表 WHERE 登记ID = ?", {r.登记ID});
    EXPECT_EQ(row->text("客户编号"), "K9");
    EXPECT_TRUE(row->isNull("ZL_ID"));
    EXPECT_EQ(row->date("登记日期"), QDate(2026, 12, 1));
    EXPECT_EQ(row->dateTime("updatedate"), now);

    // The same space again: refused, nothing stored.
    EXPECT_THROW(registerUser(input("001", m_free), charge, now, now.date()), SpaceTaken);
    EXPECT_EQ(count("车位申请登记表"), registrations + 1);
    EXPECT_EQ(count("车位收费项目表"), items + 1);
}

// A registration never names a garage or vehicle type another workstation
// has deleted: the rows are held while it is stored (on PostgreSQL a delete
// waits and then finds them in use), and one already gone is refused.
TEST_P(RegistrationStoreTest, AGarageOrVehicleTypeDeletedMeanwhileIsRefused)
{
    const auto registrations = [] { return db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表")).toInt(); };
    const int before = registrations();
    sql(QStringLiteral("DELETE FROM 车型 WHERE 车型 = '小型车'"));
    try {
        registerUser(input("001", m_free), std::nullopt, now, now.date());
        ADD_FAILURE() << "registered";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.text(), "车型“小型车”已被其他工作站删除或改名，请重新选择车型");
    }
    RegistrationInput other = input("001", m_free);
    other.vehicleType = QStringLiteral("中型车");
    other.garage = QStringLiteral("9");
    EXPECT_THROW(registerUser(other, std::nullopt, now, now.date()), db::Error);
    EXPECT_EQ(registrations(), before);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 车位说明表 WHERE ID = ? AND DJ_ID IS NOT NULL"), {m_free}).toInt(), 0);
}

TEST_P(RegistrationStoreTest, OneCurrentRowPerItem)
{
    EXPECT_THROW(saveChargeItemRow(m_registration, std::nullopt, {"P02", Money::fromYuan(9)}, QDate(2026, 12, 14)),
                 DuplicateItem);
    // Also when a second workstation writes past the check: the index refuses it.
    EXPECT_THROW(sql("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额) VALUES (?, 'P02', 9)", {m_registration}),
                 db::Error);
    // An ended item may start again.
    const qint64 p02 = db::scalar("SELECT ID FROM 车位收费项目表 WHERE 登记ID = ? AND 项目代号 = 'P02'", {m_registration}).toLongLong();
    EXPECT_EQ(endChargeItem(p02, QDate(2026, 12, 31)), EndOutcome::Ended);
    EXPECT_EQ(endChargeItem(p02, QDate(2026, 12, 31)), EndOutcome::AlreadyEnded);
    EXPECT_GT(saveChargeItemRow(m_registration, std::nullopt, {"P02", Money::fromYuan(9)}, QDate(2026, 12, 14)), 0);
    // A row ended meanwhile is not rewritten.
    EXPECT_THROW(saveChargeItemRow(m_registration, p02, {"P03", Money::fromYuan(10)}, QDate(2026, 12, 14)),
                 ChargeRowChanged);
}

TEST_P(RegistrationStoreTest, ACopyIsAllOrNothing)
{
    const QList<qint64> targets = {m_secondRegistration, m_nonFixed};
    const QList<ChargeRowInput> items = {{"P02", Money::fromYuan(50)}, {"P03", Money::fromYuan(20)}};
    const qint64 before = count("车位收费项目表");
    db::failStatementAfter(5);
    EXPECT_THROW(copyChargeItems(targets, items, true, QDate(2026, 12, 14)), db::Error);
    db::failStatementAfter(0);
    EXPECT_EQ(count("车位收费项目表"), before);
    EXPECT_EQ(count("车位收费项目表", "终止日期 IS NOT NULL"), 0);
    EXPECT_EQ(copyChargeItems(targets, items, false, QDate(2026, 12, 14)), 2);
    EXPECT_EQ(count("车位收费项目表"), before + 4);
}

// A standard stored beyond what an amount holds (by another program) presets
// nothing: the office's garages are still listed (choosing the office showed
// an error and left the garage list empty).
TEST_P(RegistrationStoreTest, AStandardNoAmountHoldsLeavesTheGarageListWhole)
{
    db::exec("UPDATE 车库名 SET 无固定车位收费标准 = 922337203685478 WHERE 管理处 = '01' AND 车库编号 = '1'");
    const QList<GarageEntry> garages = loadGarages("01");
    ASSERT_EQ(garages.size(), 3);
    EXPECT_EQ(garages[0].车库编号, "1");
    EXPECT_EQ(garages[0].无固定车位收费标准, Money());
    EXPECT_EQ(garages[1].车库编号, "2");
    EXPECT_EQ(garages[2].车库编号, "10");
}

VT_DB_TESTS(RegistrationStoreTest);
