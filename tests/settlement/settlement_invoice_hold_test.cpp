// While a settlement's tax-control invoice of a registration is kept (being
// printed, or printed and not recorded), the settlement's recording re-checks
// the registration's whole listing and dates: every writer that would change
// them at another desk refuses, tells why, and writes nothing. A bill kept at
// the front desk, or a settlement invoice settled, holds nobody back.
#include "collection/prepaid.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "common/ledger_guards.h"
#include "common/schema.h"
#include "discounts/approval_store.h"
#include "discounts/request_store.h"
#include "platform/clock.h"
#include "receivables/receivable_generation.h"
#include "registration/registration_changes.h"
#include "registration/registration_rules.h"
#include "settlement/kept_bills.h"
#include "support/test_db.h"

#include <functional>

namespace {

// 周涛 (3) owes November and December of 0301 (300.00 each) and of 0303
// (50.00 each); the settlement's invoice is kept over the 0303 months, so that
// every writer below reaches a month or a date no kept bill covers.
constexpr qint64 kRegistration = 3;
const QList<qint64> kPrintedMonths{200056, 200057};

enum class Kept { SettlementPrinting, SettlementPrintedNotRecorded, SettlementForgotten, FrontDeskBill };

struct Outcome
{
    bool written = false;
    QString told;
};

struct Writer
{
    const char *name;
    std::function<Outcome()> run;
    // Tells which (printing, or printed and not recorded): the generation
    // names the registrations passed over in one line for both.
    bool tellsWhich = true;
};

class SettlementInvoiceHoldTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logInAsDemoCashier();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
    }

    void checkWriter(int index);

    qint64 keep(Kept kind)
    {
        if (kind == Kept::FrontDeskBill) {
            collection::PrintedBill b;
            b.DJ_ID = kRegistration;
            b.receivables = kPrintedMonths;
            b.amount = Money::fromYuan(100);
            b.what = QStringLiteral("税控发票已打印，收款没有记录");
            b.user = QStringLiteral("张敏");
            b.when = clock_::now();
            return collection::KeepPrintedBill(b);
        }
        const settlement::PrintContext c{kRegistration, kPrintedMonths, Money::fromYuan(100), QStringLiteral("李强")};
        const bool printing = kind != Kept::SettlementPrintedNotRecorded;
        const qint64 id = settlement::KeepPrint(c, QStringLiteral("FP2026-0101"), {},
                                                printing ? settlement::kPrinting : settlement::kPrintedNotRecorded);
        if (printing) {
            // On its way as the settlement's dialog has it (it waits for it).
            collection::KeepOnItsWay(id, settlement::kPrintOnItsWaySeconds);
            collection::WaitingHere(id, true);
        }
        if (kind == Kept::SettlementForgotten)
            settlement::ForgetPrint(id);
        return id;
    }

    // What the settlement's recording re-checks: the registration's rows and
    // its dates.
    QString snapshot()
    {
        QStringList out;
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID, ZJ_CNY, ZJ_LX, ZJ_JE FROM WYZJ WHERE DJ_ID = ? ORDER BY ZJ_ID"),
                                           {kRegistration}))
            out << r.text(0) + u'|' + r.text(1) + u'|' + r.text(2) + u'|' + r.money(QStringLiteral("ZJ_JE")).toString(2);
        const auto reg = db::first(QStringLiteral("SELECT 登记日期 FROM 车位申请登记表 WHERE 登记ID = ?"), {kRegistration});
        out << reg->date(QStringLiteral("登记日期")).toString(Qt::ISODate);
        return out.join(u'\n');
    }

    static QList<Writer> writers()
    {
        return {
            {"the front desk's months ahead",
             [] {
                 QString refused;
                 const int created = collection::InsertPrepaidReceivables(
                     kRegistration, {{QStringLiteral("202701"), QStringLiteral("0301"), Money::fromYuan(300)}}, QStringLiteral("1001"),
                     clock_::now(), &refused);
                 return Outcome{created == 1, refused};
             }},
            {"the periodic generation",
             [] {
                 receivables::GenerationPayer p;
                 p.key = kRegistration;
                 p.label = QStringLiteral("周涛");
                 const receivables::GenerationResult r =
                     receivables::GenerateReceivables({p}, {QStringLiteral("202701")}, QStringLiteral("1001"), clock_::now());
                 return Outcome{r.created > 0, r.settling.isEmpty() ? QString() : receivables::GenerationSummary(r)};
             },
             false},
            {"a discount applied",
             [] {
                 try {
                     const discounts::ApplyResult r =
                         discounts::applyRequest(QStringLiteral("TY2026-00000003"), QStringLiteral("1002"), QDate(2026, 12, 14));
                     return Outcome{r.adjustedRows + r.differenceRows > 0, {}};
                 } catch (const discounts::Refused &e) {
                     return Outcome{false, e.message()};
                 }
             }},
            {"the registration's date moved",
             [] {
                 const auto loaded = registration_changes::LoadRegistration(kRegistration);
                 registration_changes::ModifyInput in;
                 in.登记ID = kRegistration;
                 in.loaded = *loaded;
                 in.车型 = loaded->车型;
                 in.停车证编号 = loaded->停车证编号;
                 in.牌照号 = loaded->牌照号;
                 in.车主姓名 = loaded->车主姓名;
                 in.联系人 = loaded->联系人;
                 in.联系电话 = loaded->联系电话;
                 in.身份证 = loaded->身份证;
                 in.地址 = loaded->地址;
                 in.备注 = loaded->备注;
                 in.用户类型 = loaded->用户类型;
                 in.ZH_ID = loaded->ZH_ID;
                 in.ownerKey = registration::isCustomerType(loaded->用户类型) ? loaded->客户编号 : loaded->ZL_ID;
                 in.登记日期 = loaded->登记日期.addDays(1);
                 const registration_changes::ModifyOutcome out = registration_changes::ModifyRegistration(in);
                 return Outcome{out.refusal.isEmpty(), out.refusal};
             }},
        };
    }
};

// Each writer: refused with the reason while the settlement's invoice is
// kept, being printed or printed and not recorded (nothing of what the
// recording re-checks changes); written once what is kept is the front
// desk's bill and a settlement invoice taken back.
void SettlementInvoiceHoldTest::checkWriter(int index)
{
    const Writer w = writers().at(index);
    SCOPED_TRACE(w.name);
    struct Case
    {
        Kept kept;
        const char *told;
    };
    const Case refused[] = {
        {Kept::SettlementPrinting, "结账税控发票正在打印"},
        {Kept::SettlementPrintedNotRecorded, "结账税控发票已打印，结账还没有记录"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.told);
        const qint64 id = keep(c.kept);
        const QString before = snapshot();
        const Outcome out = w.run();
        EXPECT_FALSE(out.written);
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(out.told.contains(w.tellsWhich ? QString::fromUtf8(c.told) : QStringLiteral("周涛"))) << out.told.toStdString();
        settlement::ForgetPrint(id);
    }
    keep(Kept::SettlementForgotten);
    keep(Kept::FrontDeskBill);
    const QString before = snapshot();
    const Outcome out = w.run();
    EXPECT_TRUE(out.written) << out.told.toStdString();
    EXPECT_NE(snapshot(), before);
}

TEST_P(SettlementInvoiceHoldTest, TheFrontDesksMonthsAheadWaitForTheSettlementInvoice) { checkWriter(0); }
TEST_P(SettlementInvoiceHoldTest, ThePeriodicGenerationPassesOverARegistrationWhoseSettlementInvoiceIsKept) { checkWriter(1); }
TEST_P(SettlementInvoiceHoldTest, ADiscountWaitsForTheSettlementInvoice) { checkWriter(2); }
TEST_P(SettlementInvoiceHoldTest, TheRegistrationsDateWaitsForTheSettlementInvoice) { checkWriter(3); }

// A settlement invoice kept by an earlier version (told apart only by why it
// was kept) is marked as the settlement's when the database is upgraded, and
// holds the writers back as one kept today does; a front desk's bill kept so
// is not.
TEST_P(SettlementInvoiceHoldTest, ASettlementInvoiceKeptByAnEarlierVersionHoldsTheWritersToo)
{
    sql(QStringLiteral("DROP TABLE IF EXISTS 数据库版本"));
    sql(QStringLiteral("ALTER TABLE 待核实事项 DROP COLUMN 结账发票"));
    const auto kept = [&](qint64 registration, const QString &why) {
        sql(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间, 票据用途) "
                           "VALUES ('已打印票据', ?, '202612', 50, 'FP2026-0101 （号码未知）', ?, ?, '收款')"),
            {registration, why, db::dateTimeValue(clock_::now())});
    };
    kept(kRegistration, settlement::kPrintedNotRecorded);
    kept(1, QStringLiteral("税控发票已打印，收款没有记录"));
    schema::upgrade();
    EXPECT_FALSE(ledger::settlementInvoiceKeptRefusal(kRegistration, QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(ledger::settlementInvoiceKeptRefusal(1, QStringLiteral("x")).isEmpty());
    QString refused;
    EXPECT_EQ(collection::InsertPrepaidReceivables(kRegistration, {{QStringLiteral("202701"), QStringLiteral("0301"), Money::fromYuan(300)}},
                                                   QStringLiteral("1001"), clock_::now(), &refused),
              0);
    EXPECT_TRUE(refused.contains(QStringLiteral("结账税控发票已打印"))) << refused.toStdString();
}

VT_DB_TESTS(SettlementInvoiceHoldTest);

} // namespace
