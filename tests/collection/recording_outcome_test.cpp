// What the cashier is told once a recording is over, on both engines, two
// fee windows (two desks) driven through their named controls with the fake
// services: a found e-invoice is never recorded under the number of an
// invoice another open matter keeps, and is told which; a recording whose
// commit answer was lost is read back and told as it stands; an e-invoice
// answered issued over months another desk took or billed in advance is
// told as what stands over them, to be red-reversed, and the money taken
// for it to be given back.
#include "collection/collection_holds.h"
#include "collection/einvoice_client.h"
#include "collection/found_einvoice_dialog.h"
#include "collection/frm停车费收费.h"
#include "collection/paid_scan_dialog.h"
#include "collection/printed_bills.h"
#include "common/db.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/open_matters.h"
#include "fakes/fake_http_server.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "support/lock_holder.h"
#include "support/test_db.h"
#include "support/two_desks.h"
#include "support/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>

using namespace collection;

namespace {

const QString kCode = QStringLiteral("044031900111");
const QList<qint64> kMonths{200010, 200011, 200012};   // 郑浩's 202610 to 202612, 300.00 each

QString issuedReply(const QString &number)
{
    QStringEncoder gbk("GB18030");
    const QByteArray inner = gbk.encode(QStringLiteral("<FP_DM>%1</FP_DM><FP_HM>%2</FP_HM>").arg(kCode, number));
    return QStringLiteral("<returnMessage>开票成功</returnMessage><content>") + QString::fromLatin1(inner.toBase64()) +
           QStringLiteral("</content>");
}

const QString kPaid = QStringLiteral(
    R"({"code":"100","msg":"OK","content":{"shddh":"M1","jysj":"2026-12-14 09:31:00","jyddh":"T1","ssje":900,"openid":"U1"}})");

// Acts on a dialog of the window each time it opens, one action per
// opening, in order; an opening with no action left is cancelled.
template <class Dialog>
struct DialogFiller
{
    explicit DialogFiller(QObject *context)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, context, [this] {
            auto *d = dynamic_cast<Dialog *>(QApplication::activeModalWidget());
            if (!d || d == last)
                return;
            last = d;
            ++opened;
            // A dialog of a later opening may stand where this one stood.
            const auto done = qScopeGuard([this] { last = nullptr; });
            if (actions.isEmpty()) {
                d->reject();
                return;
            }
            actions.takeFirst()(d);
        });
        timer.start();
    }
    QTimer timer;
    QList<std::function<void(Dialog *)>> actions;
    Dialog *last = nullptr;
    int opened = 0;
};

// The cashier at a desk while it lives: every box is noted, and the
// questions whose text holds one of `yes` are answered 是; every other box
// gets its default.
class Cashier
{
public:
    explicit Cashier(QStringList yes = {}) : m_yes(std::move(yes))
    {
        m_boxes.whenShown([this](const QString &text) {
            for (const QString &y : std::as_const(m_yes))
                if (text.contains(y)) {
                    m_boxes.answer(msg::Yes);
                    return;
                }
        });
    }
    QString all() const { return m_boxes.texts().join(QStringLiteral("\n---\n")); }
    QString last() const { return m_boxes.last(); }

private:
    QStringList m_yes;
    msg::Recorder m_boxes;
};

class RecordingOutcomeTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logInAsDemoCashier();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), 1);
        ASSERT_TRUE(http.start());
        http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::silence(); });
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '扫码支付接口URL'"), {http.url(QStringLiteral("/pay"))});
        sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'"), {http.url(QStringLiteral("/fp"))});
    }
    void TearDown() override
    {
        qDeleteAll(windows);
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }

    // A desk with 郑浩 (registration 1) on screen and "开始收款" pressed: his
    // three months due, 900.00, are ticked.
    frm停车费收费 *openDesk()
    {
        auto *w = new frm停车费收费;
        windows << w;
        w->show();
        auto *offices = ui::control<QComboBox>(w, QStringLiteral("Combo9"));
        const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        choosePayer(w);
        ui::click(w, QStringLiteral("Command2"));
        return w;
    }
    // ... or the payer of tree node `node` (registration `registration`).
    frm停车费收费 *openDeskFor(const QString &node, qint64 registration)
    {
        auto *w = new frm停车费收费;
        windows << w;
        w->show();
        auto *offices = ui::control<QComboBox>(w, QStringLiteral("Combo9"));
        const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        choosePayer(w, node, registration);
        ui::click(w, QStringLiteral("Command2"));
        return w;
    }
    static void choosePayer(frm停车费收费 *w, const QString &node = QStringLiteral("005 "), qint64 registration = 1)
    {
        auto *tree = ui::control<QTreeWidget>(w, QStringLiteral("TreeView1"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(node)) {
                Q_EMIT tree->itemClicked(*it, 0);
                break;
            }
        EXPECT_EQ(w->state().payerEntry() ? w->state().payerEntry()->登记ID : 0, registration);
    }
    static void choose(frm停车费收费 *w, const char *combo, const QString &text)
    {
        auto *box = ui::control<QComboBox>(w, QString::fromUtf8(combo));
        const int i = box->findText(text, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    static void tick(frm停车费收费 *w, const char *box)
    {
        auto *b = ui::control<QCheckBox>(w, QString::fromUtf8(box));
        if (!b->isChecked())
            ui::click(w, QString::fromUtf8(box));
    }
    // Cash on an e-invoice at desk `w`: "电子发票" and "收款确定及发票处理".
    static void eInvoiceAt(frm停车费收费 *w)
    {
        choose(w, "Combo3", QStringLiteral("现金"));
        ui::click(w, QStringLiteral("Option2(0)"));
        ui::click(w, QStringLiteral("Command12"));
    }
    // A scan of the customer's code at desk `w`.
    static void scanAt(frm停车费收费 *w)
    {
        choose(w, "Combo3", QStringLiteral("微信支付"));
        ui::click(w, QStringLiteral("Command16"));
        ui::setText(w, QStringLiteral("Text3(0)"), QStringLiteral("134567890123456789"));
        Q_EMIT ui::control<QLineEdit>(w, QStringLiteral("Text3(0)"))->returnPressed();
    }
    // A paper bill of book FP2026-0101 recorded without printing at desk
    // `w`, for cash or (`inAdvance`) issued in advance.
    static void billFromBookAt(frm停车费收费 *w, bool inAdvance)
    {
        ui::click(w, QStringLiteral("Option2(1)"));
        choose(w, "Combo3", QStringLiteral("现金"));
        tick(w, "Check6");
        if (inAdvance)
            tick(w, "Check2");
        choose(w, "Combo5", QStringLiteral("FP2026-0101"));
        w->Command12_Click();
    }
    // The wait of every request on its way is over (its desk took longer
    // than it may): another desk may answer it.
    void waitsAreOver()
    {
        sql(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = ? WHERE 等待截止 IS NOT NULL"),
            {db::dateTimeValue(QDateTime(QDate(2000, 1, 1), QTime(0, 0)))});
    }
    // Desk A sends an e-invoice for 郑浩's months in cash; it takes longer
    // than its wait, and meanwhile desk B answers "not issued" and takes the
    // months its own way (`atB`). A's answer then says issued (00012345):
    // what A's cashier is told last.
    QString issuedLateAfter(const std::function<void(frm停车费收费 *)> &atB)
    {
        frm停车费收费 *b = openDesk();
        frm停车费收费 *a = openDesk();
        QString toldAtB;
        http.setHandler([&](const FakeHttpRequest &r) {
            if (r.path == "/pay")
                return FakeHttpResponse::text(kPaid);
            waitsAreOver();
            Cashier cashier{QStringList{QStringLiteral("已在电子发票平台核实没有开出"), QStringLiteral("确定无需打印发票")}};
            atB(b);
            toldAtB = cashier.all();
            return FakeHttpResponse::text(issuedReply(QStringLiteral("00012345")));
        });
        shown.clear();
        eInvoiceAt(a);
        const QString told = shown.last();
        EXPECT_TRUE(told.startsWith(QStringLiteral("电子发票已开具（发票代码 044031900111，号码 00012345），但收款没有记录")))
            << told.toStdString() << "\nat B:\n" << toldAtB.toStdString();
        return told;
    }
    // Desk `w` sends an e-invoice for 郑浩's months in cash; while the
    // service issues 00012345, another program takes `held` and keeps it
    // past the bound. Released (given up, nothing of it done) once the
    // cashier was told; returns what the cashier was told last.
    QString issuedWhileHeld(frm停车费收费 *w, const LockHolder::Statement &held)
    {
        std::optional<LockHolder> other;
        http.setHandler([&](const FakeHttpRequest &) {
            other.emplace(QList<LockHolder::Statement>{held});
            return FakeHttpResponse::text(issuedReply(QStringLiteral("00012345")));
        });
        shown.clear();
        eInvoiceAt(w);
        EXPECT_TRUE(other && other->holding()) << "the recording waited until the other program gave up";
        other.reset();
        return shown.last();
    }
    // What stands for request `id`: open, its months, the answer on it.
    void expectOpenWithItsAnswer(qint64 id, const QString &number)
    {
        EXPECT_TRUE(HoldOpen(id));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项应收 WHERE 事项ID = ?"), {id}), 3);
        // On SQLite the other program's write lock is the file's: the answer
        // could not be written either, and the cashier was told the numbers.
        if (isPostgres())
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE ID = ? AND 答复结果 IS NOT NULL AND 答复号码 = ?"),
                            {id, number}),
                      1);
    }
    void issuedWhileHeldIsRecordedLater(const LockHolder::Statement &held);
    void lateAnswerOverAFoundRecord(const QString &node, qint64 registration, const QString &carried);
    int count(const QString &statement, const QVariantList &binds = {}) { return db::scalar(statement, binds).toInt(); }
    int collected() { return count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")); }
    QString allShown() const { return shown.texts().join(QStringLiteral("\n---\n")); }

    FakeHttpServer http;
    QList<frm停车费收费 *> windows;
    msg::Recorder shown;
};

} // namespace

// 郑浩's e-invoice 00012345 was issued after its months were collected
// elsewhere and is kept to be red-reversed; it is on the e-invoice platform
// under his name. His next e-invoice is not answered in time, and the
// cashier, looking it up on the platform, types that older number: it is
// not recorded (the months are not collected under an invoice that stays
// to be red-reversed), and the refusal names the kept invoice. The number
// of this request's own invoice is then recorded.
TEST_P(RecordingOutcomeTest, AFoundEInvoiceIsNotRecordedUnderTheNumberOfAnotherKeptEInvoice)
{
    PrintedBill kept;
    kept.DJ_ID = 1;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN ('202608', '202609') "
                                                      "AND ZJ_SKRQ IS NOT NULL ORDER BY ZJ_ID")))
        kept.receivables << r.toInt(QStringLiteral("ZJ_ID"));
    ASSERT_EQ(kept.receivables.size(), 2);
    kept.amount = Money::fromYuan(600);
    kept.batch = kCode;
    kept.number = QStringLiteral("00012345");
    kept.what = EInvoiceNotRecorded();
    kept.user = QStringLiteral("李娜");
    kept.when = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    kept.overUnpaidOnly = true;
    const qint64 keptId = KeepPrintedBill(kept);
    ASSERT_GT(keptId, 0);

    frm停车费收费 *w = openDesk();
    eInvoiceAt(w);
    ASSERT_TRUE(shown.last().startsWith(QStringLiteral("电子发票开具结果未知"))) << allShown().toStdString();
    const qint64 request = db::scalar(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 类型 = '电子发票'")).toLongLong();

    DialogFiller<FoundEInvoiceDialog> filler(w);
    const auto typed = [this](const QString &number) {
        return [=, this](FoundEInvoiceDialog *d) {
            ui::setText(d, QStringLiteral("foundCode"), kCode);
            ui::setText(d, QStringLiteral("foundNumber"), number);
            shown.answer(msg::Yes);
            ui::click(d, QStringLiteral("foundRecord"));
        };
    };
    filler.actions << typed(QStringLiteral("00012345"));
    shown.clear();
    shown.answer(msg::No);    // not verified that it was not issued
    shown.answer(msg::Yes);   // found issued
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(filler.opened, 2);
    const auto refusal = std::find_if(shown.shown().cbegin(), shown.shown().cend(),
                                      [](const msg::Shown &s) { return s.text.contains(QStringLiteral("没有登记")); });
    ASSERT_NE(refusal, shown.shown().cend()) << allShown().toStdString();
    for (const char *part : {"发票代码 044031900111，号码 00012345", "李娜", "2026-12-01", "冲红"})
        EXPECT_TRUE(refusal->text.contains(QString::fromUtf8(part))) << part << "\n" << refusal->text.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00012345'")), 0);
    EXPECT_EQ(collected(), 9);
    EXPECT_TRUE(HoldOpen(request));
    EXPECT_TRUE(HoldOpen(keptId));

    // Its own number.
    filler.actions << typed(QStringLiteral("00012346"));
    shown.clear();
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_TRUE(shown.texts().contains(QStringLiteral("已登记这张电子发票（发票代码 044031900111，号码 00012346），它所开的月份已按这张发票收款。")))
        << allShown().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012346' AND ZJ_SKRQ IS NOT NULL")), 3);
    EXPECT_FALSE(HoldOpen(request));
    EXPECT_TRUE(HoldOpen(keptId));
}

// The same refusal is made by the statement that writes the invoice's row,
// whoever records it: an invoice kept for another payer (at another desk,
// by a late answer) is never written as this recording's bill, and nothing
// of the recording stays.
TEST_P(RecordingOutcomeTest, TheInvoicesRowIsWrittenOnlyWhileNoOpenMatterKeepsItsNumber)
{
    PrintedBill kept;
    kept.DJ_ID = 2;
    kept.amount = Money::fromYuan(300);
    kept.batch = kCode;
    kept.number = QStringLiteral("00012345");
    kept.what = EInvoiceNotRecorded();
    kept.user = QStringLiteral("李娜");
    kept.when = QDateTime(QDate(2026, 12, 14), QTime(9, 40));
    kept.overUnpaidOnly = true;
    const qint64 keptId = KeepPrintedBill(kept);
    ASSERT_GT(keptId, 0);

    EInvoiceRecord rec;
    rec.invoice = {kCode, QStringLiteral("00012345"), {}, {}};
    rec.开票部门编号 = QStringLiteral("D01");
    rec.付款人 = QStringLiteral("郑浩");
    rec.收款方式 = QStringLiteral("现金");
    rec.管理处 = QStringLiteral("01");
    rec.金额 = Money::fromYuan(900);
    rec.DJ_ID = 1;
    rec.now = clock_::now();
    try {
        RecordEInvoice(rec, {});
        ADD_FAILURE() << "recorded under a number another matter keeps";
    } catch (const EInvoiceNumberKept &e) {
        EXPECT_EQ(e.hold, keptId);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00012345'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据入库单 WHERE 入库单编号 = ?"), {kCode}), 0);
}

// The same two at two desks in the same moment, round after round: a late
// "issued" answer keeping an invoice (for another payer's request) while a
// found e-invoice is recorded under the same code and number. Never both:
// either the recording is refused (the invoice kept first), or the keeping
// finds it recorded and names no bill by that number; never a bill recorded
// and an open matter keeping it to be red-reversed. (On PostgreSQL neither
// sees the other's row before it is committed, and an e-invoice has no row
// of the stock to lock: the two take turns on its code and number.)
TEST_P(RecordingOutcomeTest, AnInvoiceKeptAndRecordedAtOnceAtTwoDesksIsNeverBoth)
{
    const int rounds = 30;
    const auto number = [](int round) { return QStringLiteral("%1").arg(23000000 + round); };
    std::atomic<int> kept{0}, recorded{0};
    const auto keep = [&](int round) {
        PrintedBill b;
        b.DJ_ID = 2;
        b.amount = Money::fromYuan(300);
        b.batch = kCode;
        b.number = number(round);
        b.what = EInvoiceNotRecorded();
        b.user = QStringLiteral("李娜");
        b.when = QDateTime(QDate(2026, 12, 14), QTime(9, 40));
        b.overUnpaidOnly = true;
        if (KeepPrintedBill(b) > 0)
            ++kept;
    };
    const auto record = [&](int round) {
        EInvoiceRecord rec;
        rec.invoice = {kCode, number(round), {}, {}};
        rec.开票部门编号 = QStringLiteral("D01");
        rec.付款人 = QStringLiteral("郑浩");
        rec.收款方式 = QStringLiteral("现金");
        rec.管理处 = QStringLiteral("01");
        rec.金额 = Money::fromYuan(900);
        rec.DJ_ID = 1;
        rec.now = QDateTime(QDate(2026, 12, 14), QTime(9, 41));
        try {
            RecordEInvoice(rec, {});
            ++recorded;
        } catch (const EInvoiceNumberKept &) {
        }
    };
    EXPECT_EQ(two_desks::race(rounds, keep, record), 0);
    int both = 0;
    for (int r = 0; r < rounds; ++r) {
        const bool bill = count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"), {kCode, number(r)}) > 0;
        const bool open = count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 票据入库单编号 = ? AND 票据编号 = ? "
                                               "AND 核实时间 IS NULL"),
                                {kCode, number(r)}) > 0;
        if (bill && open)
            ++both;
        EXPECT_TRUE(bill || open) << number(r).toStdString();
    }
    EXPECT_EQ(both, 0) << "of " << rounds << " rounds; kept " << kept.load() << ", recorded " << recorded.load();
}

// A recording whose commit went through but whose answer never came (the
// connection lost as it committed) is read back and told as it stands, on
// each of the three ways that record what an outside service did; none is
// told as not saved, and each goes on as after a recording. First the
// payment a scan took: its months stay fixed to it, and its confirmation
// collects them.
TEST_P(RecordingOutcomeTest, APaymentWhoseRecordingLostItsCommitAnswerIsReadBack)
{
    frm停车费收费 *w = openDesk();
    http.setHandler([](const FakeHttpRequest &) {
        db::loseNextCommitAnswer();   // the recording of the answer, once it is read
        return FakeHttpResponse::text(kPaid);
    });
    shown.clear();
    scanAt(w);
    EXPECT_EQ(shown.last(), "支付成功，请按[收费确认]按钮，完成票据处理") << allShown().toStdString();
    EXPECT_FALSE(allShown().contains(QStringLiteral("没有保存"))) << allShown().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1' AND ZJ_SKRQ IS NULL")), 3);
    // Settled by the payment it became, never reopened as unknown.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 交易单号 = 'T1' AND 核实结果 LIKE '扫码支付服务答复支付成功%'")), 1);
    EXPECT_EQ(w->state().scanPaid交易单号, "T1");
    shown.clear();
    ui::click(w, QStringLiteral("Option2(1)"));
    tick(w, "Check6");
    choose(w, "Combo5", QStringLiteral("FP2026-0101"));
    shown.answer(msg::Yes);
    w->Command12_Click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T1' AND 收款方式 = '微信支付' AND ZJ_SKRQ IS NOT NULL")), 3)
        << allShown().toStdString();
}

// ... a scan of unknown outcome found paid: taken up as a paid scan.
TEST_P(RecordingOutcomeTest, AFoundPaymentWhoseRecordingLostItsCommitAnswerIsReadBack)
{
    frm停车费收费 *w = openDesk();
    scanAt(w);
    ASSERT_TRUE(shown.last().startsWith(QStringLiteral("扫码支付结果未知"))) << allShown().toStdString();
    DialogFiller<PaidScanDialog> filler(w);
    filler.actions << [this](PaidScanDialog *d) {
        ui::setText(d, QStringLiteral("paidOrder"), QStringLiteral("T9"));
        ui::setText(d, QStringLiteral("paidMerchantOrder"), QStringLiteral("M9"));
        ui::setText(d, QStringLiteral("paidAmount"), QStringLiteral("900"));
        shown.answer(msg::Yes);
        db::loseNextCommitAnswer();
        ui::click(d, QStringLiteral("paidRecord"));
    };
    shown.clear();
    shown.answer(msg::No);    // not verified that the customer did not pay
    shown.answer(msg::Yes);   // found paid
    ui::click(w, QStringLiteral("Command16"));
    EXPECT_EQ(filler.opened, 1) << allShown().toStdString();
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("已登记这笔扫码收款（交易单号 T9，商户订单号 M9，金额 900.00 元）")))
        << allShown().toStdString();
    EXPECT_FALSE(allShown().contains(QStringLiteral("没有登记"))) << allShown().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 = 'T9' AND ZJ_SKRQ IS NULL")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
    EXPECT_EQ(w->state().scanPaid交易单号, "T9");
}

// ... an e-invoice of unknown outcome found issued: its months collected
// under it, the collection closed as after an answered e-invoice.
TEST_P(RecordingOutcomeTest, AFoundEInvoiceWhoseRecordingLostItsCommitAnswerIsReadBack)
{
    frm停车费收费 *w = openDesk();
    eInvoiceAt(w);
    ASSERT_TRUE(shown.last().startsWith(QStringLiteral("电子发票开具结果未知"))) << allShown().toStdString();
    DialogFiller<FoundEInvoiceDialog> filler(w);
    filler.actions << [this](FoundEInvoiceDialog *d) {
        ui::setText(d, QStringLiteral("foundCode"), kCode);
        ui::setText(d, QStringLiteral("foundNumber"), QStringLiteral("00012346"));
        shown.answer(msg::Yes);
        db::loseNextCommitAnswer();
        ui::click(d, QStringLiteral("foundRecord"));
    };
    shown.clear();
    shown.answer(msg::No);
    shown.answer(msg::Yes);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(filler.opened, 1) << allShown().toStdString();
    EXPECT_TRUE(shown.texts().contains(QStringLiteral("已登记这张电子发票（发票代码 044031900111，号码 00012346），它所开的月份已按这张发票收款。")))
        << allShown().toStdString();
    EXPECT_FALSE(allShown().contains(QStringLiteral("没有登记"))) << allShown().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012346' AND ZJ_SKRQ IS NOT NULL")), 3);
}

// Desk A's e-invoice took longer than its wait. Desk B answered "not
// issued" and billed the months in advance on a bill of its book (the
// months stay unpaid, carrying that bill). A's answer then says issued: the
// cashier is told what stands over the months (the bill issued in advance,
// its number, the months unpaid), that the invoice is kept to be
// red-reversed, and that the cash taken for it is to be given back; not
// that the months were collected or deleted.
TEST_P(RecordingOutcomeTest, AnEInvoiceIssuedLateOverMonthsBilledInAdvanceElsewhereSaysWhatStandsOverThem)
{
    const QString told = issuedLateAfter([](frm停车费收费 *b) { billFromBookAt(b, true); });
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND ZJ_SKRQ IS NULL "
                                   "AND 发票号码 = '00012004'")),
              3);
    EXPECT_EQ(collected(), 9);
    for (const char *part : {"所选月份已预开票据（入库单 FP2026-0101，票据号码 00012004），仍未收款", "冲红", "900.00", "退还"})
        EXPECT_TRUE(told.contains(QString::fromUtf8(part))) << part << "\n" << told.toStdString();
    for (const char *wrong : {"已被其他工作站收款或删除", "作废"})
        EXPECT_FALSE(told.contains(QString::fromUtf8(wrong))) << wrong << "\n" << told.toStdString();
    // Kept over its months, to be red-reversed before anything else goes over them.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据' AND 票据编号 = '00012345' "
                                   "AND 核实时间 IS NULL")),
              1);
}

// An e-invoice answered issued after its months were taken at the other
// desk (in cash, or stamped by a scan): it is told as one to red-reverse on
// the e-invoice platform, never as a bill to void, with the cash taken for
// it to be given back to the customer.
TEST_P(RecordingOutcomeTest, AnEInvoiceIssuedAfterItsMonthsWereCollectedElsewhereIsToldToRedReverseAndPayBack)
{
    const QString told = issuedLateAfter([](frm停车费收费 *b) { billFromBookAt(b, false); });
    for (const char *part : {"已被其他工作站收款", "冲红", "900.00", "退还"})
        EXPECT_TRUE(told.contains(QString::fromUtf8(part))) << part << "\n" << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("作废"))) << told.toStdString();
}

TEST_P(RecordingOutcomeTest, AnEInvoiceIssuedAfterItsMonthsWerePaidByAScanElsewhereIsToldToRedReverseAndPayBack)
{
    const QString told = issuedLateAfter([](frm停车费收费 *b) { scanAt(b); });
    for (const char *part : {"已扫码收款", "冲红", "900.00", "退还"})
        EXPECT_TRUE(told.contains(QString::fromUtf8(part))) << part << "\n" << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("作废"))) << told.toStdString();
}

// The service issued the e-invoice while another program held what its
// recording needs past the bound (`held`): the answer is kept on the
// request, which stays open over the months; nothing is kept to be
// red-reversed, withdrawn or told to pay back. Once the other program is
// gone, the next press of the desk records that invoice as the months'
// bill, and no second invoice is asked of the service.
void RecordingOutcomeTest::issuedWhileHeldIsRecordedLater(const LockHolder::Statement &held)
{
    frm停车费收费 *w = openDesk();
    const QString told = issuedWhileHeld(w, held);
    const auto request = db::first(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 类型 = '电子发票' AND 核实时间 IS NULL"));
    ASSERT_TRUE(request) << allShown().toStdString();
    const qint64 id = request->toInt(QStringLiteral("ID"));
    expectOpenWithItsAnswer(id, QStringLiteral("00012345"));
    EXPECT_TRUE(told.startsWith(QStringLiteral("电子发票已开具（发票代码 044031900111，号码 00012345），但收款没有记录：")))
        << told.toStdString();
    for (const char *wrong : {"待冲红", "退还", "这次没有保存任何修改"})
        EXPECT_FALSE(told.contains(QString::fromUtf8(wrong))) << wrong << "\n" << told.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00012345'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 封帐 WHERE 封帐日期 = ?"), {db::dateValue(QDate(2026, 12, 31))}), 0);
    EXPECT_EQ(collected(), 9);
    // What a settlement or a cancellation lists of the payer says it as it
    // is: issued, not unknown.
    if (isPostgres()) {
        QStringList matters;
        for (const open_matters::Matter &m : open_matters::Of(1))
            matters << m.text;
        EXPECT_TRUE(matters.join(u'\n').contains(QStringLiteral("电子发票开具已开出发票（发票代码 044031900111，号码 00012345），收款没有记录")))
            << matters.join(u'\n').toStdString();
    }

    // Later, at the same desk: recorded with the answer kept (on SQLite,
    // where none could be kept, found issued with the numbers told).
    waitsAreOver();
    DialogFiller<FoundEInvoiceDialog> filler(w);
    filler.actions << [this](FoundEInvoiceDialog *d) {
        ui::setText(d, QStringLiteral("foundCode"), kCode);
        ui::setText(d, QStringLiteral("foundNumber"), QStringLiteral("00012345"));
        ui::click(d, QStringLiteral("foundRecord"));
    };
    {
        Cashier cashier{QStringList{QStringLiteral("现在按这张发票登记"), QStringLiteral("已在电子发票平台查到"),
                                    QStringLiteral("登记这张电子发票（")}};
        eInvoiceAt(w);
        const QString all = cashier.all();
        if (isPostgres()) {
            EXPECT_TRUE(all.contains(QStringLiteral("上次电子发票开具已开出发票（发票代码 044031900111，号码 00012345"))) << all.toStdString();
            EXPECT_FALSE(all.contains(QStringLiteral("结果未知"))) << all.toStdString();
            EXPECT_EQ(filler.opened, 0);
        }
        EXPECT_TRUE(all.contains(QStringLiteral("已登记这张电子发票（发票代码 044031900111，号码 00012345）"))) << all.toStdString();
    }
    EXPECT_EQ(http.requests().size(), 1);
    EXPECT_FALSE(HoldOpen(id));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012345' AND ZJ_SKRQ IS NOT NULL")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 0);
}

// 郑浩's months held by another desk or a database tool left in the middle
// of a change.
TEST_P(RecordingOutcomeTest, AnEInvoiceIssuedWhileItsMonthsAreHeldPastTheBoundStaysOpenWithItsAnswer)
{
    issuedWhileHeldIsRecordedLater({QStringLiteral("UPDATE WYZJ SET ZJ_JE = ZJ_JE WHERE ZJ_ID IN (200010, 200011, 200012)"), {}});
}

// A close of the period held open and then given up, nothing closed: the
// wait that ran out is no refusal of the months.
TEST_P(RecordingOutcomeTest, AnEInvoiceIssuedWhileACloseOfItsPeriodIsHeldOpenStaysOpenWithItsAnswer)
{
    issuedWhileHeldIsRecordedLater(
        {QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))}});
}

// A scan answered paid while another program holds the months past the
// bound: the payment the service answered is kept on the request, which
// stays open over them; the next scan there records exactly that payment
// (after a question, 否 by default) and takes it up, never asking whether
// the customer paid.
TEST_P(RecordingOutcomeTest, AScanPaidWhileItsRecordingWaitsPastTheBoundIsRecordedWithItsAnswer)
{
    frm停车费收费 *w = openDesk();
    std::optional<LockHolder> other;
    http.setHandler([&](const FakeHttpRequest &) {
        other.emplace(QList<LockHolder::Statement>{
            {QStringLiteral("UPDATE WYZJ SET ZJ_JE = ZJ_JE WHERE ZJ_ID IN (200010, 200011, 200012)"), {}}});
        return FakeHttpResponse::text(kPaid);
    });
    shown.clear();
    scanAt(w);
    EXPECT_TRUE(other && other->holding());
    other.reset();
    const QString told = shown.last();
    EXPECT_TRUE(told.startsWith(QStringLiteral("支付成功（交易单号 T1，商户订单号 M1，金额 900.00 元），但支付记录没有保存")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("这次没有保存任何修改"))) << told.toStdString();
    const auto request = db::first(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 类型 = '扫码支付' AND 核实时间 IS NULL"));
    ASSERT_TRUE(request);
    const qint64 id = request->toInt(QStringLiteral("ID"));
    expectOpenWithItsAnswer(id, QStringLiteral("M1"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 交易订单号 IS NOT NULL")), 0);
    if (!isPostgres())
        return;
    // Not asked "没有付款": settled with the answer kept.
    EXPECT_FALSE(SettleHold(id, QStringLiteral("李娜"), request_answer::notPaid(), clock_::now()));
    frm停车费收费 *later = openDesk();
    {
        Cashier cashier{QStringList{QStringLiteral("现在登记这笔付款吗")}};
        scanAt(later);
        const QString all = cashier.all();
        EXPECT_TRUE(all.contains(QStringLiteral("上次扫码支付已付款（交易单号 T1，商户订单号 M1，金额 900.00 元"))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("已核实顾客没有付款吗"))) << all.toStdString();
    }
    EXPECT_EQ(http.requests().size(), 1);
    EXPECT_FALSE(HoldOpen(id));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 交易订单号 = 'T1' AND ZJ_SKRQ IS NULL")), 3);
}

// Desk B's e-invoice for a payer had no answer in time; its cashier, looking
// on the e-invoice platform, found 00012345 and recorded it for B's months.
// Desk A's e-invoice for 郑浩's months is then answered issued as that very
// number: for another payer, or for other months of the same payer. The
// number is refused by the program's own check naming the record that
// holds it and the months it carries (never as a value to change, never as
// the bill of A's months); A's request stays open with its answer, and
// the cashier is asked which record is true (否, keeping the answer, by
// default). Nothing is told as recorded, kept to red-reverse or paid back.
void RecordingOutcomeTest::lateAnswerOverAFoundRecord(const QString &node, qint64 registration, const QString &carried)
{
    const QString answered = QStringLiteral("00012345");
    http.setHandler([](const FakeHttpRequest &) { return FakeHttpResponse::silence(); });
    frm停车费收费 *b = openDeskFor(node, registration);
    eInvoiceAt(b);
    const auto unknown = db::first(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 类型 = '电子发票' AND 核实时间 IS NULL"));
    ASSERT_TRUE(unknown) << allShown().toStdString();
    FoundEInvoice f;
    f.hold = unknown->toInt(QStringLiteral("ID"));
    f.发票代码 = kCode;
    f.发票号码 = answered;
    for (const BillTypeItem &t : b->state().billTypes)
        if (t.text.contains(QStringLiteral("电子发票")))
            f.billTypeCode = t.code();
    f.user = QStringLiteral("李娜");
    f.when = clock_::now();
    const FoundEInvoiceRecorded found = RecordFoundEInvoice(f);
    ASSERT_TRUE(found.refusal.isEmpty()) << found.refusal.toStdString();
    // The same payer's other months, due now.
    if (registration == 1)
        for (const char *month : {"202511", "202512"})
            sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (1, '0301', ?, 300)"), {QString::fromUtf8(month)});

    frm停车费收费 *a = openDesk();
    const QList<qint64> asked = a->state().selectedIds();
    ASSERT_FALSE(asked.isEmpty());
    http.setHandler([&](const FakeHttpRequest &) { return FakeHttpResponse::text(issuedReply(answered)); });
    shown.clear();
    eInvoiceAt(a);
    const auto question = std::find_if(shown.shown().cbegin(), shown.shown().cend(),
                                       [](const msg::Shown &s) { return s.text.contains(QStringLiteral("只有一个是真的")); });
    ASSERT_NE(question, shown.shown().cend()) << allShown().toStdString();
    EXPECT_TRUE(question->defaultNo);
    for (const QString &part : {QStringLiteral("号码 %1 已登记为另一张票据").arg(answered), QStringLiteral("月份 %1 按它收款").arg(carried),
                                QStringLiteral("张敏 于 2026-12-14 登记")})
        EXPECT_TRUE(question->text.contains(part)) << part.toStdString() << "\n" << question->text.toStdString();
    for (const char *wrong : {"收款已记录", "改用别的值", "待冲红", "退还"})
        EXPECT_FALSE(allShown().contains(QString::fromUtf8(wrong))) << wrong << "\n" << allShown().toStdString();
    // A's request open with its answer over its months, which stay unpaid.
    const auto request = db::first(QStringLiteral("SELECT ID, 答复号码 FROM 待核实事项 WHERE 类型 = '电子发票' AND 核实时间 IS NULL"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->text(QStringLiteral("答复号码")), answered);
    QVariantList binds;
    const QString months = db::keyIn(QStringLiteral("ZJ_ID"), asked, binds);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_SKRQ IS NULL AND ") + months, binds), asked.size());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项应收 WHERE 事项ID = ?"), {request->toInt(QStringLiteral("ID"))}),
              asked.size());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = ?"), {answered}), 1);

    // Pressed again: the answer is offered, refused again by name, and the
    // cashier asked again; 是 (the record there is true) clears the answer,
    // and the request is one of unknown outcome, asked about as such.
    {
        Cashier cashier{QStringList{QStringLiteral("现在按这张发票登记"), QStringLiteral("这次开具的答复有误吗")}};
        eInvoiceAt(a);
        EXPECT_TRUE(cashier.all().contains(QStringLiteral("已登记为另一张票据"))) << cashier.all().toStdString();
    }
    EXPECT_TRUE(HoldOpen(request->toInt(QStringLiteral("ID"))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE ID = ? AND 答复结果 IS NULL AND 答复号码 IS NULL"),
                    {request->toInt(QStringLiteral("ID"))}),
              1);
    {
        Cashier cashier;
        eInvoiceAt(a);
        EXPECT_TRUE(cashier.all().startsWith(QStringLiteral("上次电子发票开具的结果未知"))) << cashier.all().toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = ?"), {answered}), 1);
}

TEST_P(RecordingOutcomeTest, ALateIssuedAnswerWhoseNumberAFoundEInvoiceRecordedForAnotherPayerIsRefusedNamingThatRecord)
{
    lateAnswerOverAFoundRecord(QStringLiteral("007 "), 2, QStringLiteral("202612"));
}

TEST_P(RecordingOutcomeTest, ALateIssuedAnswerWhoseNumberAFoundEInvoiceRecordedForOtherMonthsIsRefusedNamingThatRecord)
{
    lateAnswerOverAFoundRecord(QStringLiteral("005 "), 1, QStringLiteral("202610,202611,202612"));
}

VT_DB_TESTS(RecordingOutcomeTest);
