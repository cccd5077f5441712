// Modifying and cancelling stored registrations, on both engines.
#include "completion_fixture.h"

#include "common/db.h"
#include "registration/registration_changes.h"
#include "registration/settlement_handover.h"
#include "common/login_state.h"
#include "resources/other_workstation.h"
#include "support/lock_holder.h"

#include <QElapsedTimer>

using namespace registration_changes;

namespace {

class RegistrationChangesTest : public CompletionTest
{
};

ModifyInput changedEntries(qint64 id, const QString &userType, const QString &ownerKey)
{
    ModifyInput in;
    in.登记ID = id;
    in.车型 = QStringLiteral("中型车");
    in.停车证编号 = QString();
    in.牌照号 = QStringLiteral("粤B99999");
    in.车主姓名 = QStringLiteral("新车主");
    in.联系人 = QStringLiteral("  ");
    in.联系电话 = QStringLiteral("139");
    in.身份证 = QString();
    in.地址 = QStringLiteral(" 花园3栋10 ");
    in.备注 = QString();
    in.用户类型 = userType;
    in.登记日期 = QDate(2024, 1, 20);
    in.ownerKey = ownerKey;
    in.ZH_ID = QStringLiteral("Z-7");
    // The panel loaded the registration as it is stored now.
    if (const auto loaded = LoadRegistration(id))
        in.loaded = *loaded;
    return in;
}

// The remark the panel loaded: the one stored now.
QString storedRemark(qint64 id)
{
    const auto r = LoadRegistration(id);
    return r ? r->备注 : QString();
}

// "修改" while another workstation holds the registration (a settlement
// step filing its voucher, left in the middle): the save waits a few
// seconds, not for good, and is refused saying what it waited for and to
// try again; nothing is written.
TEST_P(RegistrationChangesTest, AChangeWaitingForTheRegistrationHeldElsewhereIsToldAndWritesNothing)
{
    const QString before = text(QStringLiteral("SELECT 车主姓名 FROM 车位申请登记表 WHERE 登记ID = 1"));
    LockHolder settlement({{isPostgres() ? QStringLiteral("SELECT 登记ID FROM 车位申请登记表 WHERE 登记ID = 1 FOR UPDATE")
                                         : QStringLiteral("UPDATE 车位申请登记表 SET 登记ID = 登记ID WHERE 登记ID = 1"),
                            {}}});
    ASSERT_TRUE(settlement.holding());
    QString told;
    QElapsedTimer timer;
    timer.start();
    try {
        const ModifyOutcome out = ModifyRegistration(changedEntries(1, QStringLiteral("非小区业户"), QStringLiteral("L-1")));
        ADD_FAILURE() << "saved: " << out.refusal.toStdString();
    } catch (const db::Error &e) {
        told = e.text();
    }
    EXPECT_LT(timer.elapsed(), (isPostgres() ? 5 : 10) * 1000 + 4000);
    EXPECT_TRUE(settlement.holding()) << "the save waited until the other workstation gave up";
    EXPECT_TRUE(told.contains(isPostgres() ? QStringLiteral("这个登记正被另一台工作站或另一个程序修改、结账或生成应收")
                                           : QStringLiteral("数据库文件正被另一个程序写入")) &&
                told.endsWith(QStringLiteral("这次没有保存任何修改，请稍后再试。")))
        << told.toStdString();
    settlement.release();
    EXPECT_EQ(text(QStringLiteral("SELECT 车主姓名 FROM 车位申请登记表 WHERE 登记ID = 1")), before);
}

TEST_P(RegistrationChangesTest, ModifyRewritesTheEntriesInPlace)
{
    const ModifyOutcome out = ModifyRegistration(changedEntries(1, QStringLiteral("非小区业户"), QStringLiteral("L-1")));
    ASSERT_TRUE(out.refusal.isEmpty()) << out.refusal.toStdString();
    EXPECT_EQ(out.stored.登记ID, 1);
    EXPECT_EQ(out.stored.车主姓名, QStringLiteral("新车主"));
    EXPECT_EQ(text(QStringLiteral("SELECT 车型 || '|' || 牌照号 || '|' || 车主姓名 || '|' || 联系电话 || '|' || 地址 || '|' "
                                  "|| 用户类型 || '|' || ZH_ID || '|' || ZL_ID || '|' || CZY_ID "
                                  "FROM 车位申请登记表 WHERE 登记ID = 1")),
              QStringLiteral("中型车|粤B99999|新车主|139| 花园3栋10 |非小区业户|Z-7|L-1|1001"));
    // Empty boxes (or blanks only) are stored as Null; the key, space, dates of settlement and
    // the stamps are as expected.
    for (const char *column : {"停车证编号", "联系人", "身份证", "备注", "客户编号", "注销日期"})
        EXPECT_TRUE(value(QStringLiteral("SELECT %1 FROM 车位申请登记表 WHERE 登记ID = 1").arg(QString::fromUtf8(column))).isNull())
            << column;
    EXPECT_EQ(text(QStringLiteral("SELECT 登记日期 FROM 车位申请登记表 WHERE 登记ID = 1")), QStringLiteral("2024-01-20"));
    EXPECT_EQ(text(QStringLiteral("SELECT 结账日期 FROM 车位申请登记表 WHERE 登记ID = 1")), QStringLiteral("2024-06-30"));
    EXPECT_EQ(text(QStringLiteral("SELECT 车位编号 FROM 车位申请登记表 WHERE 登记ID = 1")), QStringLiteral("003"));
    EXPECT_EQ(text(QStringLiteral("SELECT updatedate FROM 车位申请登记表 WHERE 登记ID = 1")),
              QStringLiteral("2024-08-20 10:15:00"));
    EXPECT_EQ(value(QStringLiteral("SELECT interacted FROM 车位申请登记表 WHERE 登记ID = 1")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表")).toInt(), 7);
}

TEST_P(RegistrationChangesTest, TheOwnerKeyGoesToTheColumnOfTheUserTypeAndTheOtherIsEmptied)
{
    struct Case
    {
        qint64 id;
        const char *userType;
        const char *key;
        const char *客户编号;   // expected, "NULL" for Null
        const char *ZL_ID;
    };
    const Case cases[] = {
        {1, "本管理处客户", "C2", "C2", "NULL"},      // ZL_ID L-9 was set: emptied
        {3, "本管理处车主", "L-5", "NULL", "L-5"},     // 客户编号 C3 was set: emptied
        {3, "本管理处客户", "", "NULL", "NULL"},       // an empty key is Null
    };
    for (const Case &c : cases) {
        const ModifyOutcome out = ModifyRegistration(
            changedEntries(c.id, QString::fromUtf8(c.userType), QString::fromUtf8(c.key)));
        ASSERT_TRUE(out.refusal.isEmpty()) << c.userType;
        const auto r = db::first(QStringLiteral("SELECT 客户编号, ZL_ID FROM 车位申请登记表 WHERE 登记ID = ?"), {c.id});
        ASSERT_TRUE(r);
        auto shown = [&](const char *col) {
            return r->isNull(QString::fromUtf8(col)) ? QStringLiteral("NULL") : r->text(QString::fromUtf8(col));
        };
        EXPECT_EQ(shown("客户编号"), QString::fromUtf8(c.客户编号)) << c.userType << " " << c.key;
        EXPECT_EQ(shown("ZL_ID"), QString::fromUtf8(c.ZL_ID)) << c.userType << " " << c.key;
        EXPECT_EQ(c.userType == std::string("本管理处客户") ? out.stored.客户编号 : out.stored.ZL_ID,
                  QString::fromUtf8(c.key));
    }
}

// What the panel loaded decides whether the other owner column stays: the
// same kind of user with the same key leaves it, a new key or kind empties it.
TEST_P(RegistrationChangesTest, TheOtherOwnerColumnStaysWhileKeyAndKindStay)
{
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 客户编号 = 'C7' WHERE 登记ID = 1"));   // ZL_ID L-9 too
    struct Case
    {
        const char *userType;
        const char *key;
        const char *客户编号;
        const char *ZL_ID;
    };
    const Case cases[] = {
        {"本小区业户", "L-9", "C7", "L-9"},       // as loaded: 客户编号 stays
        {"本小区租赁户", "L-9", "C7", "L-9"},     // another type of the same kind
        {"本小区业户", "L-5", "NULL", "L-5"},     // a new key
        {"本管理处客户", "C7", "C7", "NULL"},     // another kind
    };
    for (const Case &c : cases) {
        sql(QStringLiteral("UPDATE 车位申请登记表 SET 用户类型 = '本小区业户', 客户编号 = 'C7', ZL_ID = 'L-9' WHERE 登记ID = 1"));
        ModifyInput in = changedEntries(1, QString::fromUtf8(c.userType), QString::fromUtf8(c.key));
        ASSERT_TRUE(ModifyRegistration(in).refusal.isEmpty());
        EXPECT_EQ(text(QStringLiteral("SELECT COALESCE(客户编号, 'NULL') FROM 车位申请登记表 WHERE 登记ID = 1")),
                  QString::fromUtf8(c.客户编号)) << c.userType << " " << c.key;
        EXPECT_EQ(text(QStringLiteral("SELECT COALESCE(ZL_ID, 'NULL') FROM 车位申请登记表 WHERE 登记ID = 1")),
                  QString::fromUtf8(c.ZL_ID)) << c.userType << " " << c.key;
    }
}

TEST_P(RegistrationChangesTest, ModifyRefusesARegistrationGoneOrCancelledMeanwhile)
{
    const QStringList cancelled = registrationRow(5);
    EXPECT_EQ(ModifyRegistration(changedEntries(5, QStringLiteral("非小区业户"), {})).refusal, kAlreadyCancelled);
    EXPECT_EQ(registrationRow(5), cancelled);
    EXPECT_EQ(ModifyRegistration(changedEntries(99, QStringLiteral("非小区业户"), {})).refusal, kRegistrationGone);
}

TEST_P(RegistrationChangesTest, CancellingASettledFixedRegistrationFreesItsSpace)
{
    const CancelOutcome out = CancelRegistration(1, QStringLiteral("2024/08/01"), QStringLiteral("退租"), storedRemark(1));
    ASSERT_EQ(out.status, CancelStatus::Cancelled) << out.message.toStdString();
    EXPECT_EQ(out.registration.车位编号, QStringLiteral("003"));
    EXPECT_EQ(text(QStringLiteral("SELECT 注销日期 FROM 车位申请登记表 WHERE 登记ID = 1")), QStringLiteral("2024-08-01"));
    EXPECT_EQ(text(QStringLiteral("SELECT 备注 || '|' || CZY_ID || '|' || Sc || '|' || interacted || '|' || updatedate "
                                  "FROM 车位申请登记表 WHERE 登记ID = 1")),
              QStringLiteral("退租|1001|0|0|2024-08-20 10:15:00"));
    EXPECT_EQ(spaceLinks(), (QStringList{QStringLiteral("A1/1/003="), QStringLiteral("A1/1/004="),
                                         QStringLiteral("A1/1/012=2"), QStringLiteral("A1/1/05="),
                                         QStringLiteral("A1/2/003=6")}));
    // Cancelled: a second cancellation is refused.
    EXPECT_EQ(CancelRegistration(1, QStringLiteral("2024/08/01"), {}, storedRemark(1)).message, kAlreadyCancelled);
}

TEST_P(RegistrationChangesTest, CancellingWithoutAFixedSpaceTouchesNoSpace)
{
    const QStringList before = spaceLinks();
    // Not before the settlement day; that day itself is a valid cancellation date.
    EXPECT_EQ(CancelRegistration(3, QStringLiteral("2024-03-01"), QString(), storedRemark(3)).message,
              kCancelDateBeforeSettlement.arg(QStringLiteral("2024-07-31")));
    const CancelOutcome out = CancelRegistration(3, QStringLiteral("2024-07-31"), QString(), storedRemark(3));
    ASSERT_EQ(out.status, CancelStatus::Cancelled) << out.message.toStdString();
    // An empty remark is Null.
    EXPECT_EQ(text(QStringLiteral("SELECT 注销日期 FROM 车位申请登记表 WHERE 登记ID = 3")), QStringLiteral("2024-07-31"));
    EXPECT_TRUE(value(QStringLiteral("SELECT 备注 FROM 车位申请登记表 WHERE 登记ID = 3")).isNull());
    EXPECT_EQ(spaceLinks(), before);
}

TEST_P(RegistrationChangesTest, ASpaceThatPointsElsewhereStaysLinked)
{
    sql(QStringLiteral("UPDATE 车位说明表 SET DJ_ID = 6 WHERE 管理处 = 'A1' AND 车库编号 = '1' AND 车位编号 = '003'"));
    const QStringList before = spaceLinks();
    ASSERT_EQ(CancelRegistration(1, QStringLiteral("2024-08-01"), {}, storedRemark(1)).status, CancelStatus::Cancelled);
    EXPECT_EQ(spaceLinks(), before);
}

TEST_P(RegistrationChangesTest, AnUnsettledRegistrationIsNotCancelled)
{
    for (qint64 id : {2, 4}) {
        const QStringList before = registrationRow(id);
        const QStringList links = spaceLinks();
        const CancelOutcome out = CancelRegistration(id, QStringLiteral("2024-08-01"), QStringLiteral("x"), storedRemark(id));
        EXPECT_EQ(out.status, CancelStatus::NotSettled);
        EXPECT_EQ(registrationRow(id), before);
        EXPECT_EQ(spaceLinks(), links);
        EXPECT_EQ(out.registration.登记ID, id);
    }
    // The owner named without surrounding blanks.
    EXPECT_EQ(CancelRegistration(4, {}, {}, storedRemark(4)).message, QStringLiteral("周涛还未结账，请先结账再办理注销"));
    EXPECT_EQ(CancelRegistration(2, {}, {}, storedRemark(2)).message, QStringLiteral("黄丽还未结账，请先结账再办理注销"));
}

TEST_P(RegistrationChangesTest, ABadCancellationDateStoresNothing)
{
    struct Case
    {
        const char *date;
        QString message;
    };
    const Case cases[] = {
        {"", kCancelDateEmpty},
        {"   ", kCancelDateEmpty},
        {"2024-02-30", kCancelDateInvalid.arg(QStringLiteral("2024-02-30"))},
        {"下月一号", kCancelDateInvalid.arg(QStringLiteral("下月一号"))},
        {"2024/01/14", kCancelDateEarly.arg(QStringLiteral("2024-01-15"))},
        {"2024/06/29", kCancelDateBeforeSettlement.arg(QStringLiteral("2024-06-30"))},
        {"2024-03-01", kCancelDateBeforeSettlement.arg(QStringLiteral("2024-06-30"))},
    };
    const QStringList before = registrationRow(1);
    const QStringList links = spaceLinks();
    for (const Case &c : cases) {
        const CancelOutcome out = CancelRegistration(1, QString::fromUtf8(c.date), QStringLiteral("x"), storedRemark(1));
        EXPECT_EQ(out.status, CancelStatus::Refused) << c.date;
        EXPECT_EQ(out.message, c.message) << c.date;
        EXPECT_TRUE(out.badDate) << c.date;
    }
    EXPECT_EQ(registrationRow(1), before);
    EXPECT_EQ(spaceLinks(), links);
    EXPECT_EQ(CancelRegistration(99, QStringLiteral("2024-08-01"), {}, storedRemark(99)).message, kRegistrationGone);
}

TEST_P(RegistrationChangesTest, AFailureAtAnyStatementLeavesRegistrationAndSpaceAsTheyWere)
{
    const QStringList before = registrationRow(1);
    const QStringList links = spaceLinks();
    const QString loadedRemark = storedRemark(1);
    bool done = false;
    for (int n = 1; n < 20 && !done; ++n) {
        db::failStatementAfter(n);
        try {
            const CancelOutcome out = CancelRegistration(1, QStringLiteral("2024-08-01"), QStringLiteral("退租"), loadedRemark);
            db::failStatementAfter(0);
            ASSERT_EQ(out.status, CancelStatus::Cancelled) << n;
            done = true;
            EXPECT_GE(n, 4) << "the cancellation and the space's release are separate statements";
        } catch (const db::Error &) {
            db::failStatementAfter(0);
            EXPECT_FALSE(db::inTransaction()) << n;
            EXPECT_EQ(registrationRow(1), before) << "failure at statement " << n;
            EXPECT_EQ(spaceLinks(), links) << "failure at statement " << n;
        }
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(text(QStringLiteral("SELECT DJ_ID FROM 车位说明表 WHERE 管理处 = 'A1' AND 车库编号 = '1' AND 车位编号 = '003'")),
              QString());
}

TEST_P(RegistrationChangesTest, ModifyIsOneStatementAndAFailureWritesNothing)
{
    const QStringList before = registrationRow(1);
    const ModifyInput in = changedEntries(1, QStringLiteral("非小区业户"), {});
    // The vehicle type's lock, the registration's lock, the write.
    for (int n = 1; n <= 3; ++n) {
        db::failStatementAfter(n);
        EXPECT_THROW(ModifyRegistration(in), db::Error) << n;
        db::failStatementAfter(0);
        EXPECT_EQ(registrationRow(1), before) << n;
    }
}

// Another workstation changed the row after the panel loaded it: "修改" puts
// none of its values back, whichever column it changed.
// "修改" with every entry as loaded (blanks standing for an empty column)
// writes nothing, not even the stamps, and says so.
TEST_P(RegistrationChangesTest, ModifyWithNothingChangedWritesNothing)
{
    ASSERT_TRUE(ModifyRegistration(changedEntries(1, QStringLiteral("本小区业户"), QStringLiteral("L-9"))).refusal.isEmpty());
    sql(QStringLiteral("UPDATE 车位申请登记表 SET updatedate = '2020-01-01 00:00:00', CZY_ID = 'X' WHERE 登记ID = 1"));
    const QStringList before = registrationRow(1);
    ModifyInput in = changedEntries(1, QStringLiteral("本小区业户"), QStringLiteral("L-9"));
    EXPECT_TRUE(ModifiesNothing(in));
    db::resetStatementCount();
    const ModifyOutcome out = ModifyRegistration(in);
    EXPECT_EQ(db::statementCount(), 0);
    EXPECT_EQ(out.refusal, kNothingChanged);
    EXPECT_EQ(registrationRow(1), before);
    EXPECT_EQ(text(QStringLiteral("SELECT CZY_ID FROM 车位申请登记表 WHERE 登记ID = 1")), QStringLiteral("X"));
    // Each entry changed is a change.
    in.联系人 = QStringLiteral("王五");
    EXPECT_FALSE(ModifiesNothing(in));
    in = changedEntries(1, QStringLiteral("本小区业户"), QStringLiteral("L-8"));
    EXPECT_FALSE(ModifiesNothing(in));
    in = changedEntries(1, QStringLiteral("本小区业户"), QStringLiteral("L-9"));
    in.登记日期 = in.登记日期.addDays(1);
    EXPECT_FALSE(ModifiesNothing(in));
}

TEST_P(RegistrationChangesTest, ModifyIsRefusedWhenTheStoredRowIsNoLongerTheLoadedOne)
{
    struct Case
    {
        const char *column;
        QVariant value;
    };
    const Case cases[] = {
        {"联系电话", QStringLiteral("13900000000")}, {"ZL_ID", QStringLiteral("L-10")},
        {"客户编号", QStringLiteral("C9")},          {"车主姓名", QStringLiteral("另一人")},
        {"牌照号", QVariant(QMetaType::fromType<QString>())}, {"备注", QStringLiteral("别处的备注")},
        {"用户类型", QStringLiteral("本小区租赁户")}, {"登记日期", db::dateValue(QDate(2024, 2, 1))},
        {"ZH_ID", QStringLiteral("Z-3")},            {"车型", QStringLiteral("大型车")},
        {"地址", QStringLiteral("花园3栋10")},        {"身份证", QStringLiteral("ID2")},
        {"停车证编号", QStringLiteral("P-2")},        {"联系人", QStringLiteral("别人")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        // The panel loads an owner the entries change (entries the same as
        // loaded write nothing at all).
        sql(QStringLiteral("UPDATE 车位申请登记表 SET 车主姓名 = '旧车主' WHERE 登记ID = 1"));
        const ModifyInput in = changedEntries(1, QStringLiteral("本小区业户"), QStringLiteral("L-9"));
        const QStringList loaded = registrationRow(1);
        sql(QStringLiteral("UPDATE 车位申请登记表 SET %1 = ? WHERE 登记ID = 1").arg(QString::fromUtf8(c.column)), {c.value});
        const QStringList changed = registrationRow(1);
        ASSERT_NE(changed, loaded);
        const ModifyOutcome out = ModifyRegistration(in);
        EXPECT_EQ(out.refusal, kChangedElsewhere);
        EXPECT_TRUE(out.changedElsewhere);
        EXPECT_EQ(registrationRow(1), changed);
        EXPECT_EQ(out.stored.登记ID, 1);   // the row as it stands, for the window to show
        // Loaded again, the same entries go through.
        EXPECT_TRUE(ModifyRegistration(changedEntries(1, QStringLiteral("本小区业户"), QStringLiteral("L-9"))).refusal.isEmpty());
        EXPECT_EQ(text(QStringLiteral("SELECT 车主姓名 FROM 车位申请登记表 WHERE 登记ID = 1")), QStringLiteral("新车主"));
    }
}

// A settled registration keeps its registration date no later than its
// settlement date: "修改" refuses a later one and writes nothing, also when
// the settlement was stored at another workstation after the panel loaded
// the registration. A settlement meanwhile that leaves the new date valid
// refuses nothing.
TEST_P(RegistrationChangesTest, ModifyKeepsTheRegistrationDateNoLaterThanTheSettlement)
{
    for (const bool settledMeanwhile : {false, true}) {
        SCOPED_TRACE(settledMeanwhile ? "settled meanwhile" : "settled when loaded");
        sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = NULL, 登记日期 = ? WHERE 登记ID = 1"),
            {db::dateValue(QDate(2024, 1, 1))});
        if (!settledMeanwhile)
            sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = ? WHERE 登记ID = 1"), {db::dateValue(QDate(2024, 1, 31))});
        ModifyInput in = changedEntries(1, QStringLiteral("本小区业户"), QStringLiteral("L-9"));
        if (settledMeanwhile)
            sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = ? WHERE 登记ID = 1"), {db::dateValue(QDate(2024, 1, 31))});
        in.登记日期 = QDate(2024, 2, 1);
        const QStringList before = registrationRow(1);
        const ModifyOutcome out = ModifyRegistration(in);
        EXPECT_EQ(out.refusal, QStringLiteral("登记日期不能晚于结账日期（2024-01-31）"));
        EXPECT_FALSE(out.changedElsewhere);
        EXPECT_EQ(registrationRow(1), before);
        in.登记日期 = QDate(2024, 1, 31);
        EXPECT_TRUE(ModifyRegistration(in).refusal.isEmpty());
    }
}

// A settlement under way that filed its refund voucher (step 2) and has not
// cleared yet bounds the registration date: a later settlement date is
// refused for the months on the voucher, an earlier one by the registration
// date. "修改" refuses a registration date in a month after the first month
// of the voucher, naming it, also when the voucher was filed at another
// workstation after the panel loaded the registration; nothing is written.
// A date in that month goes through.
TEST_P(RegistrationChangesTest, ModifyKeepsTheMonthsOfAFiledVoucherInsideTheRegistration)
{
    for (const bool filedMeanwhile : {false, true}) {
        SCOPED_TRACE(filedMeanwhile ? "filed meanwhile" : "filed when loaded");
        sql(QStringLiteral("DELETE FROM WYZJ WHERE DJ_ID = 1"));
        sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = NULL, 登记日期 = ? WHERE 登记ID = 1"),
            {db::dateValue(QDate(2024, 1, 1))});
        for (const char *month : {"202401", "202402", "202403"})
            sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ) VALUES (1, '0301', ?, 300, '2024-01-05')"),
                {QString::fromLatin1(month)});
        const QString file = QStringLiteral("UPDATE WYZJ SET 退款凭证编号 = '2024-D01-000001' WHERE DJ_ID = 1 AND ZJ_CNY >= '202402'");
        if (!filedMeanwhile)
            sql(file);
        ModifyInput in = changedEntries(1, QStringLiteral("本小区业户"), QStringLiteral("L-9"));
        if (filedMeanwhile)
            sql(file);
        in.登记日期 = QDate(2024, 3, 1);
        const QStringList before = registrationRow(1);
        const ModifyOutcome out = ModifyRegistration(in);
        EXPECT_EQ(out.refusal, QStringLiteral("该登记正在结账：年月 202402 已列入退款凭证 2024-D01-000001，登记日期不能晚于该月，请核对"));
        EXPECT_FALSE(out.changedElsewhere);
        EXPECT_EQ(registrationRow(1), before);
        in.登记日期 = QDate(2024, 2, 29);
        EXPECT_TRUE(ModifyRegistration(in).refusal.isEmpty());
    }
}

// The voucher is filed at another workstation while "修改" writes: the
// settlement step holds the registration's row locked while it files, and
// "修改" waits for it. What "修改" checks is the ledger as it stands once
// that wait is over, so the voucher filed meanwhile refuses a registration
// date after its first month (two connections on PostgreSQL).
TEST_P(RegistrationChangesTest, ModifyWaitingForAVoucherBeingFiledSeesIt)
{
    sql(QStringLiteral("DELETE FROM WYZJ WHERE DJ_ID = 1"));
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 结账日期 = NULL, 登记日期 = ? WHERE 登记ID = 1"),
        {db::dateValue(QDate(2024, 1, 1))});
    for (const char *month : {"202401", "202402", "202403"})
        sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_SKRQ) VALUES (1, '0301', ?, 300, '2024-01-05')"),
            {QString::fromLatin1(month)});
    ModifyInput in = changedEntries(1, QStringLiteral("本小区业户"), QStringLiteral("L-9"));
    in.登记日期 = QDate(2024, 3, 1);
    const QStringList before = registrationRow(1);
    ModifyOutcome out;
    {
        // The voucher step: the registration locked, its months claimed.
        OtherWorkstation other({{QStringLiteral("SELECT 登记ID FROM 车位申请登记表 WHERE 登记ID = 1") + db::dialect::forUpdate(), {}},
                                {QStringLiteral("UPDATE WYZJ SET 退款凭证编号 = '2024-D01-000001' WHERE DJ_ID = 1 "
                                                "AND ZJ_CNY >= '202402'"),
                                 {}}});
        out = ModifyRegistration(in);
        if (isPostgres())
            EXPECT_TRUE(other.committedWhileWaitedFor());
    }
    EXPECT_EQ(out.refusal, QStringLiteral("该登记正在结账：年月 202402 已列入退款凭证 2024-D01-000001，登记日期不能晚于该月，请核对"));
    EXPECT_EQ(registrationRow(1), before);
}

// "注销" writes the remark only when the clerk changed it, and never over a
// remark stored meanwhile at another workstation.
TEST_P(RegistrationChangesTest, CancellingWritesTheRemarkOnlyWhenChangedAndOverTheLoadedOne)
{
    // Unchanged in the box: the remark another workstation stored stays.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 备注 = '别处的备注' WHERE 登记ID = 3"));
    ASSERT_EQ(CancelRegistration(3, QStringLiteral("2024-08-01"), {}, {}).status, CancelStatus::Cancelled);
    EXPECT_EQ(text(QStringLiteral("SELECT 备注 FROM 车位申请登记表 WHERE 登记ID = 3")), QStringLiteral("别处的备注"));

    // Changed in the box over a remark that changed meanwhile: refused, nothing written.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 备注 = '别处的备注' WHERE 登记ID = 1"));
    const QStringList before = registrationRow(1);
    const QStringList links = spaceLinks();
    const CancelOutcome refused = CancelRegistration(1, QStringLiteral("2024-08-01"), QStringLiteral("退租"), QStringLiteral("老备注"));
    EXPECT_EQ(refused.status, CancelStatus::Refused);
    EXPECT_EQ(refused.message, kChangedElsewhere);
    EXPECT_FALSE(refused.badDate);
    EXPECT_EQ(registrationRow(1), before);
    EXPECT_EQ(spaceLinks(), links);
    // Over the remark as it stands it goes through.
    ASSERT_EQ(CancelRegistration(1, QStringLiteral("2024-08-01"), QStringLiteral("退租"), QStringLiteral("别处的备注")).status,
              CancelStatus::Cancelled);
    EXPECT_EQ(text(QStringLiteral("SELECT 备注 FROM 车位申请登记表 WHERE 登记ID = 1")), QStringLiteral("退租"));
}

TEST(SettlementHandOverTest, TheHookReceivesTheCodesAndIsOptional)
{
    gUserId = kSuperUserId;   // one who may settle
    SetSettlementHandOver({});
    EXPECT_FALSE(HasSettlementHandOver());
    EXPECT_FALSE(HandOverToSettlement({1, QStringLiteral("A1"), QStringLiteral("1"), QStringLiteral("003")}));
    SettlementHandOver got;
    SetSettlementHandOver([&](const SettlementHandOver &h) { got = h; });
    EXPECT_TRUE(HandOverToSettlement({4, QStringLiteral("A1"), QStringLiteral("10"), QString()}));
    EXPECT_EQ(got.登记ID, 4);
    EXPECT_EQ(got.officeCode, QStringLiteral("A1"));
    EXPECT_EQ(got.garageCode, QStringLiteral("10"));
    EXPECT_TRUE(got.spaceNumber.isEmpty());
    SetSettlementHandOver({});
    gUserId.clear();
}

TEST(CancellationDateTest, DatesAsTypedOrShown)
{
    EXPECT_EQ(ParseDateText(QStringLiteral("2024/7/1")), QDate(2024, 7, 1));
    EXPECT_EQ(ParseDateText(QStringLiteral(" 2024-07-01 ")), QDate(2024, 7, 1));
    EXPECT_EQ(ParseDateText(QStringLiteral("20240701")), QDate(2024, 7, 1));
    EXPECT_FALSE(ParseDateText(QStringLiteral("2024-13-01")));
    EXPECT_FALSE(ParseDateText(QString()));
}

} // namespace

VT_DB_TESTS(RegistrationChangesTest);
