// Months a settlement paid back are not paid for: the fee window's
// "停车费已缴纳到" and the barrier permit's end stop at the latest month
// collected and not refunded, and a registration settled (or cancelled) at
// another desk is offered no permit, however the list on screen still shows
// it. The fee window (desk A) and the settlement window (desk B, a
// connection of its own) driven through their named controls, on both
// engines, with the fake barrier relay.
#include "collection/frm停车费收费.h"
#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "fakes/fake_relay_server.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "settlement/CW结帐.h"
#include "settlement/frm结账步骤.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QString kDeskB = QStringLiteral("vantrel-settlement-desk");

class PaidUpToTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logInAsDemoCashier();
        gDeptCategoryCode = QStringLiteral("01");
        gDeptCategoryName = QStringLiteral("管理处");
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        settings::write(QStringLiteral("Vantrel"), QStringLiteral("BarrierRelayTimeoutSeconds"), 1);
        ASSERT_TRUE(relay.start());
        relay.setReplies({"Hello", "OK", "SUCCESS"});
        sql(QStringLiteral("UPDATE 停车场系统名称 SET 说明 = ? WHERE 名称 = '捷通道闸'"), {QString::number(relay.port())});
        QSqlDatabase b = QSqlDatabase::cloneDatabase(db::connection(), kDeskB);
        ASSERT_TRUE(b.open());
    }
    void TearDown() override
    {
        delete a;
        QCoreApplication::processEvents();
        if (QSqlDatabase::contains(kDeskB)) {
            db::CurrentConnection::forget(kDeskB);
            QSqlDatabase::database(kDeskB, false).close();
            QSqlDatabase::removeDatabase(kDeskB);
        }
        DemoDbTest::TearDown();
    }

    // Desk A: the fee window with 周涛 (registration 3, space 008), who paid
    // both his items up to October 2026.
    void openDeskA()
    {
        a = new frm停车费收费;
        a->show();
        auto *offices = ui::control<QComboBox>(a, QStringLiteral("Combo9"));
        const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        choosePayer();
    }
    void choosePayer()
    {
        auto *tree = ui::control<QTreeWidget>(a, QStringLiteral("TreeView1"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(QStringLiteral("008 "))) {
                Q_EMIT tree->itemClicked(*it, 0);
                break;
            }
        ASSERT_EQ(a->state().payerEntry() ? a->state().payerEntry()->登记ID : 0, 3);
    }
    QString paidUpTo() { return ui::text(a, QStringLiteral("Label1(11)")); }
    bool whiteListShown() { return ui::control<QFrame>(a, QStringLiteral("Picture3"))->isVisible(); }

    // Desk B settles 周涛 as of 2026-09-14 (September and October of both
    // items paid back on a refund voucher): its steps dialog is answered
    // "确定" `steps` times, then left (as when the program ends there).
    void settleAtDeskB(int steps)
    {
        const QString userId = gUserId, userName = gUserName;
        gUserId = QStringLiteral("1002");
        gUserName = QStringLiteral("李强");
        {
            db::CurrentConnection desk(kDeskB);
            CW结帐 w;
            w.show();
            const auto pick = [&](const char *combo, const QString &startsWith) {
                auto *box = ui::control<QComboBox>(&w, QString::fromUtf8(combo));
                const int i = box->findText(startsWith, Qt::MatchStartsWith);
                ASSERT_GE(i, 0) << startsWith.toStdString();
                box->setCurrentIndex(i);
                Q_EMIT box->activated(i);
            };
            pick("Combo1", QStringLiteral("01 "));
            pick("Combo2", QStringLiteral("[1]"));
            pick("Combo3", QStringLiteral("008"));
            ui::control<QDateEdit>(&w, QStringLiteral("DTPicker1(0)"))->setDate(QDate(2026, 9, 14));
            ui::control<QDateEdit>(&w, QStringLiteral("DTPicker1(1)"))->setDate(QDate(2026, 9, 14));
            ui::click(&w, QStringLiteral("Command1"));
            int left = steps;
            QTimer driver;
            driver.setInterval(0);
            QObject::connect(&driver, &QTimer::timeout, [&] {
                auto *d = dynamic_cast<frm结账步骤 *>(QApplication::activeModalWidget());
                if (!d || !d->isVisible())
                    return;
                if (left-- > 0)
                    ui::click(d, QStringLiteral("Command1"));
                if (left <= 0 && d->isVisible())
                    d->done(QDialog::Rejected);
            });
            driver.start();
            ui::click(&w, QStringLiteral("Command2"));
        }
        gUserId = userId;
        gUserName = userName;
    }
    int count(const QString &statement) { return db::scalar(statement).toInt(); }

    frm停车费收费 *a = nullptr;
    FakeRelayServer relay;
    msg::Recorder shown;
};

} // namespace

// Desk A lists 周涛, paid up to October. Desk B's settlement files its
// refund voucher for September and October and stops there: the months are
// paid back, so the permit A then fills ends with August, and A's list read
// again says paid up to August. B then finishes the settlement: the permit
// dialog A filled before is refused at "上传" (nothing goes to the relay),
// and "上传白名单" is refused, both saying the registration is settled (or,
// once cancelled too, cancelled), though A's screen still shows him.
TEST_P(PaidUpToTest, MonthsPaidBackAreNotPaidForAndASettledRegistrationGetsNoPermit)
{
    openDeskA();
    EXPECT_EQ(paidUpTo(), "停车费已缴纳到 2026-10");

    settleAtDeskB(1);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 3 AND TRIM(COALESCE(退款凭证编号, '')) <> ''")), 4);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 登记ID = 3 AND 结账日期 IS NULL")), 1);
    ui::click(a, QStringLiteral("Command11"));
    ASSERT_TRUE(whiteListShown()) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(ui::text(a, QStringLiteral("Text8(5)")), "2026-08-31 23:59:59");
    choosePayer();
    EXPECT_EQ(paidUpTo(), "停车费已缴纳到 2026-08");
    for (const collection::ReceivableRow &r : a->state().receivables)
        EXPECT_FALSE(r.年月 == "202609" || r.年月 == "202610") << "a month paid back listed as the latest paid";

    ui::click(a, QStringLiteral("Command11"));
    ASSERT_TRUE(whiteListShown());
    settleAtDeskB(2);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 车位申请登记表 WHERE 登记ID = 3 AND 结账日期 IS NOT NULL")), 1);
    shown.clear();
    ui::click(a, QStringLiteral("Command9"));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.texts(), QStringList{"该登记已于 2026-09-14 结账，不能上传白名单"});
    EXPECT_EQ(relay.connections(), 0);
    EXPECT_FALSE(whiteListShown());
    shown.clear();
    ui::click(a, QStringLiteral("Command11"));
    EXPECT_EQ(shown.texts(), QStringList{"该登记已于 2026-09-14 结账，不能上传白名单"});
    EXPECT_FALSE(whiteListShown());
    // Cancelled (注销) at another desk as well: told so.
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 注销日期 = ? WHERE 登记ID = 3"), {db::dateValue(QDate(2026, 9, 15))});
    shown.clear();
    ui::click(a, QStringLiteral("Command11"));
    EXPECT_EQ(shown.texts(), QStringList{"该登记已于 2026-09-15 注销，不能上传白名单"});
    EXPECT_FALSE(whiteListShown());
    EXPECT_EQ(relay.connections(), 0);
}

VT_DB_TESTS(PaidUpToTest);
