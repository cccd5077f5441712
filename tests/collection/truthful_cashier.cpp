/*
 * Drives a seeded, random run of two parking-fee cashier desks against fake scan-payment,
 * e-invoice and VAT invoicing services, then checks the database ledger against what those fakes
 * record. setUp seeds the paper books, starts the fakes and opens one window per desk. run repeats
 * step, which picks a weighted action for one desk, and checks ledger invariants after each step.
 * While a request is out, the fakes' callbacks may let the other desk act through otherDeskActs.
 * The fakes read m_sent, m_plan, m_vatPlan and m_meant to learn what each request was sent for and
 * how to answer it. closeEverything then clears open matters, and compareWithOutsideRecord matches
 * the ledger to each fake's record.
 */
#include "truthful_cashier.h"

#include "collection/frm增值税发票打印.h"
#include "collection/frm停车费收费.h"
#include "collection/invoicing_items.h"
#include "collection/vat_interface.h"
#include "common/db.h"
#include "common/http_post.h"
#include "common/grid.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "common/office_scope.h"
#include "discounts/approval_store.h"
#include "discounts/request_store.h"
#include "platform/clock.h"
#include "platform/file_locations.h"
#include "platform/settings_store.h"
#include "settlement/CW结帐.h"
#include "support/ledger_invariants.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QTimer>
#include <QTreeWidget>
#include <iostream>

namespace model {

namespace {
// Connection name for desk B. setUp clones the main connection under it, and tearDown forgets and
// removes it by the same name.
const QString kDeskB = QStringLiteral("vantrel-desk-b");
// The paper roll of the VAT invoicing program, and the book a bill recorded
// without printing is taken from: each of its own, so that the printer's
// next number is never the one a cashier writes by hand.
const QString kPrinterBook = QStringLiteral("FP2026-0901");
const QString kHandBook = QStringLiteral("FP2026-0801");
// Numbers per book. setUp makes the printer book 30001 to 30600 and the hand book 40001 to 40600.
const int kBookSize = 600;
const int kMostAhead = 24;   // months paid ahead at most
// Methods drawn for every kind except Kind::Scan. closePayer reuses a matter's recorded 收款方式 only
// when it is one of these.
const QStringList kCashMethods{QStringLiteral("现金"), QStringLiteral("银行转账"), QStringLiteral("刷卡")};
// The two wallet methods. Kind::Scan draws one of them with rnd(2).
const QStringList kWallets{QStringLiteral("微信支付"), QStringLiteral("支付宝")};

// Left-pads to eight digits in the form the 票据编号 column holds. For example, 30001 becomes
// "00030001".
QString number8(int n) { return QStringLiteral("%1").arg(n, 8, 10, QChar(u'0')); }
} // namespace

// Gives other model code the printer book's 入库单编号 without exposing the constant.
QString printerBook() { return kPrinterBook; }
QString handBook() { return kHandBook; }

// The returned list may hold duplicates from the first variable, but removeAll drops every copy of
// a name listed in the second.
QStringList awaitingFix()
{
    // The faults the model met that are not fixed yet; the names of those
    // fixed stay for a run that keeps away again (VT_MODEL_AWAITING).
    QStringList list;
    // Empty segments are skipped and each name is trimmed, so "a; b;" yields "a" and "b".
    for (const QString &f : qEnvironmentVariable("VT_MODEL_AWAITING").split(u';', Qt::SkipEmptyParts))
        list << f.trimmed();
    for (const QString &f : qEnvironmentVariable("VT_MODEL_FIXED").split(u';', Qt::SkipEmptyParts))
        list.removeAll(f.trimmed());
    return list;
}

// Used only to build log lines. The "?" return is reached only for a value outside the six
// enumerators.
const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Printed: return "paper bill printed";
    case Kind::NoPrinting: return "bill recorded without printing";
    case Kind::NoBill: return "no bill recorded";
    case Kind::Advance: return "bill in advance";
    case Kind::EInvoice: return "e-invoice";
    case Kind::Scan: return "scan";
    }
    return "?";
}

// ---- desks ------------------------------------------------------------------

CashierModel::CashierModel(const Options &o) : m_o(o), m_rng(o.seed), m_awaiting(awaitingFix()) {}

// tearDown runs even when setUp threw part-way, so it checks for the driver timer and the desk B
// connection before touching them.
CashierModel::~CashierModel() { tearDown(); }

// Draws from the seeded stream for n >= 2 and yields a value in [0, n). For example, with n = 3, a
// draw of 10 gives 1. For n <= 1 it returns 0 without consuming a draw, which keeps a seed's
// sequence tied to these calls.
int CashierModel::rnd(int n) { return n <= 1 ? 0 : int(m_rng() % quint64(n)); }
// Always consumes one draw. chance(0.35) is true when the draw mod 10000 is 0 to 3499, so 35 in
// 100.
bool CashierModel::chance(double p) { return double(m_rng() % 10000) < p * 10000; }

// The log is printed only under VT_MODEL_VERBOSE, or as its last 400 lines in a failure report.
void CashierModel::note(const QString &line) { m_log << line; }

// Each failure text is kept once. Since the step loop in run stops while m_failures is non-empty,
// the first failure ends the steps.
void CashierModel::fail(const QString &what)
{
    if (m_failures.contains(what))
        return;
    m_failures << what;
    note(QStringLiteral("!! ") + what);
}

void CashierModel::advanceClock()
{
    // Each step moves the clock 61 seconds, so consecutive steps never share a minute. Every 30th
    // step also jumps a day: at step 30 the clock moves one day plus 61 seconds.
    m_utc = m_utc.addSecs(61);
    if (m_step % 30 == 0)
        m_utc = m_utc.addDays(1);
    applyZone();
}

// Order matters here. The fakes must listen before their URLs are written to 系统设置表. The books must
// exist before the fake VAT program gets its roll. Desk B's connection must exist before its
// window opens. The message recorder and the fakes' hooks are set before any window can send, and
// the driver timer starts last.
void CashierModel::setUp()
{
    // The windows read this fixed moment through clock_, so every date they write follows the
    // model's clock.
    m_now = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    clock_::setFixed(m_now);
    gDeptCode = QStringLiteral("D01");
    gDeptName = QStringLiteral("滨江花园管理处");
    gPostName = QStringLiteral("收费员");
    gHasSpecialAudit = false;
    // Default HTTP timeout. sendWith lowers it to 0.2 s for a late or lost answer and writes 30
    // back afterwards.
    settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), 30);

    m_scan = std::make_unique<outside::FakeScanService>();
    m_einvoice = std::make_unique<outside::FakeEInvoiceService>();
    // A db::Error here is caught by run and reported as a setup failure; no step runs.
    if (!m_scan->start() || !m_einvoice->start())
        throw db::Error(QStringLiteral("the fake services do not listen"));
    // Points the application's scan and e-invoice settings at the fakes' local URLs.
    db::exec(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '扫码支付接口URL'"), {m_scan->url()});
    db::exec(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'"), {m_einvoice->url()});

    // The VAT invoicing program of 滨江花园, and its paper.
    m_vatRoot = locations::dataFile(QStringLiteral("vat"));
    const collection::VatInterfaceDirs dirs{m_vatRoot + QStringLiteral("/export"), m_vatRoot + QStringLiteral("/writeback"),
                                            m_vatRoot + QStringLiteral("/backup"), m_vatRoot + QStringLiteral("/manual")};
    // Only the export, write-back and backup folders are created here.
    for (const QString &dir : {dirs.exportDir, dirs.writeBackDir, dirs.backupDir})
        QDir().mkpath(dir);
    collection::WriteVatInterfaceDirs(QStringLiteral("滨江花园"), dirs);
    db::exec(QStringLiteral("UPDATE 设置管理处 SET 编号字 = '888', 起始编号 = 1 WHERE GYD_DH = '01'"));
    {
        // The file is opened WriteOnly, which truncates it, and holds the single FP01 type line.
        QFile f(locations::dataFile(QStringLiteral("ZPDYPJLX.INI")));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("FP01 增值税普通发票\r\n").toUtf8());
    }
    // Two books of D01: the printer's and the one bills are written from by hand.
    QStringList roll;
    {
        // All book rows go in one transaction, which commits only after both books are complete.
        db::Transaction t;
        // Both ids are pre-incremented, so the first 票据 row is 900001 and the first 领用 row is
        // 900001.
        int id = 900000, listId = 900000;
        // Each pair is a book and its first number. Only the printer book's numbers go into roll,
        // so the fake VAT program can print only numbers of that book.
        for (const auto &[book, first] : {std::pair{kPrinterBook, 30001}, std::pair{kHandBook, 40001}}) {
            db::exec(QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 税控, 入库时间) VALUES (?, 'FP01', 0, ?)"),
                     {book, db::dateTimeValue(QDateTime(QDate(2026, 11, 1), QTime(10, 0)))});
            db::exec(QStringLiteral("INSERT INTO 票据领用清单 (ID, 领用记录编号, 入库单编号) VALUES (?, 'LY2026-01', ?)"),
                     {++listId, book});
            for (int i = 0; i < kBookSize; ++i) {
                db::exec(QStringLiteral("INSERT INTO 票据 (ID, 入库单编号, 票据编号) VALUES (?, ?, ?)"),
                         {++id, book, number8(first + i)});
                if (book == kPrinterBook)
                    roll << number8(first + i);
            }
        }
        t.commit();
    }
    // The fake program watches the export folder, writes answers to the write-back folder and
    // takes its numbers from roll in order.
    m_vat = std::make_unique<outside::FakeVatProgram>(dirs.exportDir, dirs.writeBackDir, roll);

    // The payers of 滨江花园 in play: 郑浩, 黄丽, 周涛 (two items), 钱程, 冯刚, 陈静.
    m_payers = {1, 2, 3, 6, 7, 8};
    // Recorded after the books exist and before any desk opens, so later comparisons start from
    // this ledger.
    noteLedgerAtStart();

    // Desk B works on a connection of its own, as a second workstation.
    {
        // The clone stays registered under kDeskB after the local handle goes out of scope;
        // tearDown closes and removes it.
        QSqlDatabase c = QSqlDatabase::cloneDatabase(QStringLiteral("vantrel"), kDeskB);
        if (!c.open())
            throw db::Error(QStringLiteral("desk B cannot connect"));
    }
    // Each desk holds its name, connection name, operator code and operator name. Desk A uses the
    // main connection and desk B the clone.
    m_desks = {Desk{QStringLiteral("A"), QStringLiteral("vantrel"), QStringLiteral("1001"), QStringLiteral("张敏")},
               Desk{QStringLiteral("B"), kDeskB, QStringLiteral("1002"), QStringLiteral("李强")}};
    lifeSetUp();
    racesSetUp();
    guardsSetUp();

    // Every message box a window shows is answered by answer() or input() instead of waiting for a
    // person.
    m_shown = std::make_unique<msg::Recorder>();
    m_shown->answerWith([this](const msg::Shown &b) { return answer(b); },
                        [this](const msg::Shown &b) { return input(b); });

    // The outside parties: what each does with a request is drawn when it
    // arrives; meanwhile the other desk may act.
    m_scan->planFor = [this](const outside::ScanAttempt &a) { return planOf(a.code); };
    m_einvoice->planFor = [this](const outside::EInvoiceRequestRecord &r) { return planOf(r.remark); };
    // A document exported again within the same print gets an answer on time.
    m_vat->planFor = [this](const QString &) {
        // The plan is handed out once. m_vatPlan is then set to a default Plan, so a later take
        // within the same print falls to the default.
        const outside::Plan p = m_vatPlan.value_or(outside::Plan{});
        m_vatPlan = outside::Plan{};
        return p;
    };
    // Each request is stamped with what its desk sent it for, found by what
    // the request carries. A VAT document is taken while its desk's print
    // dialog waits (the dialog's wait and the program's watch are timers of
    // this thread, the watch due first), and keeps what it was first taken
    // for when it is taken again.
    m_scan->meantFor = [this](const outside::ScanAttempt &a) { return sentFor(a.code); };
    m_einvoice->meantFor = [this](const outside::EInvoiceRequestRecord &r) { return sentFor(r.remark); };
    m_vat->meantFor = [this](const outside::VatDocument &doc) {
        // A document seen before returns what it was first stored with, so a re-export keeps its
        // original purpose.
        const auto it = m_sent.constFind(QStringLiteral("VAT ") + doc.document);
        if (it != m_sent.cend())
            return it->meant;
        // With no print under way, m_meant is empty and a default Meant is stored and logged.
        outside::Meant m = m_meant.value_or(outside::Meant{});
        if (!m_meant)
            note(QStringLiteral("    (VAT document %1 taken with no print under way)").arg(doc.document));
        m_sent.insert(QStringLiteral("VAT ") + doc.document, Sent{m, outside::Plan{}});
        return m;
    };
    // A request this thread sent is read by its service before the desk
    // stops waiting for it.
    SetHttpWaitHeldUntil([this] { return m_notYetRead.isEmpty(); });
    m_scan->whileOnItsWay = [this](const outside::ScanAttempt &a) {
        note(QStringLiteral("    scan service: code %1, %2 (%3)")
                 .arg(a.code, a.paid ? QStringLiteral("paid ") + a.交易单号 : QStringLiteral("not paid yet"),
                      QString::fromLatin1(outside::deliveryName(a.plan.delivery))));
        lifeWhileOnItsWay(a.plan);
        // In 35 of 100 cases the other desk takes one step meanwhile, preferring the payer whose
        // request is on its way.
        if (chance(0.35))
            otherDeskActs(true, onItsWayPayer());
    };
    m_einvoice->whileOnItsWay = [this](const outside::EInvoiceRequestRecord &r) {
        note(QStringLiteral("    e-invoice service: %1, %2 (%3)")
                 .arg(r.remark, r.issued ? QStringLiteral("issued ") + r.number : QStringLiteral("not issued yet"),
                      QString::fromLatin1(outside::deliveryName(r.plan.delivery))));
        lifeWhileOnItsWay(r.plan);
        if (chance(0.35))
            otherDeskActs(true, onItsWayPayer());
    };
    // The VAT hook passes false for modalAllowed and 0 for the preferred payer, so the other desk
    // opens no dialog and picks any payer.
    m_vat->whileOnItsWay = [this](const outside::VatDocument &d) {
        note(QStringLiteral("    VAT program: document %1, %2 (%3)")
                 .arg(d.document, d.printed.isEmpty() ? QStringLiteral("nothing printed") : QStringLiteral("printed ") + d.printed,
                      QString::fromLatin1(outside::deliveryName(d.plan.delivery))));
        // m_onItsWay holds the payer shown when the print was sent; checkPrintOnItsWay checks the
        // print against that payer.
        checkPrintOnItsWay(m_onItsWay, QStringLiteral("VAT export ") + d.document);
        if (chance(0.3))
            otherDeskActs(false, 0);
    };

    // Each window is built under its desk's DeskScope and named "deskA" or "deskB" for findChild
    // lookups. Choosing office "01 " in Combo9 fills its payer tree.
    for (Desk &d : m_desks) {
        DeskScope s(*this, d);
        d.window = new frm停车费收费;
        d.window->setObjectName(QStringLiteral("desk") + d.name);
        d.window->show();
        choose(d.window, QStringLiteral("Combo9"), QStringLiteral("01 "));
    }
    // A QTimer fires inside nested event loops of this thread too, so driveModal keeps running
    // while a modal dialog or an HTTP wait blocks the step.
    m_driver = std::make_unique<QTimer>();
    m_driver->setInterval(5);
    QObject::connect(m_driver.get(), &QTimer::timeout, [this] { driveModal(); });
    m_driver->start();
}

void CashierModel::tearDown()
{
    // Clears the wait hook first, so nothing still waits on m_notYetRead while the windows are
    // destroyed.
    SetHttpWaitHeldUntil({});
    if (m_driver)
        m_driver->stop();
    // Windows are deleted before processEvents, so their deferred deletions run before the
    // recorder and connections go.
    for (Desk &d : m_desks) {
        delete d.window;
        d.window = nullptr;
    }
    QCoreApplication::processEvents();
    m_shown.reset();
    // The desk B connection exists only if setUp got past cloning it.
    if (QSqlDatabase::contains(kDeskB)) {
        db::CurrentConnection::forget(kDeskB);
        QSqlDatabase::database(kDeskB, false).close();
        QSqlDatabase::removeDatabase(kDeskB);
    }
    // Restores the dialog wait that confirmAs and otherDeskActs change.
    frm增值税发票打印::waitSeconds = 90;
    lifeTearDown();
}

// ---- the run ------------------------------------------------------------------

QString CashierModel::run()
{
    // A setup failure returns at once. No step runs and no summary is printed, but the destructor
    // still calls tearDown.
    try {
        setUp();
    } catch (const db::Error &e) {
        return QStringLiteral("the model could not be set up: ") + e.text() + u' ' + e.databaseText();
    }
    note(QStringLiteral("seed %1, %2 steps, %3; awaiting fix: %4")
             .arg(m_o.seed)
             .arg(m_o.steps)
             .arg(m_o.engine, m_awaiting.isEmpty() ? QStringLiteral("none") : m_awaiting.join(QStringLiteral("; "))));
    QElapsedTimer clock;
    clock.start();
    // The loop stops after m_o.steps steps or at the first failure, whichever comes first. m_step
    // is the number used in every log line.
    for (m_step = 1; m_step <= m_o.steps && m_failures.isEmpty(); ++m_step) {
        advanceClock();
        // The desk at work is drawn each step, so the two desks interleave by seed.
        Desk &d = desk(rnd(2));
        try {
            step(d, false);
            periodOpensAfterTheQuestion();
            settleRefunds();
        } catch (const db::Error &e) {
            fail(QStringLiteral("a database error reached the model: %1 (%2)").arg(e.text(), e.databaseText()));
        }
        // Lets queued window work run before the pending-scan report and the invariant check read
        // the state.
        QCoreApplication::processEvents();
        // Logs each desk's scan payment held as pending, so a failure report shows which desk
        // carried it.
        for (Desk &k : m_desks) {
            const auto &st = k.window->state();
            if (!st.scanPaidReceivables.isEmpty())
                note(QStringLiteral("    (desk %1 holds scan payment %2 by %3 over %4 months as pending)")
                         .arg(k.name, st.scanPaid交易单号, st.scanPaidMethod)
                         .arg(st.scanPaidReceivables.size()));
        }
        // Invariants are checked after every step, so a broken ledger is caught at the step that
        // broke it.
        checkInvariants(QStringLiteral("after step %1").arg(m_step));
        note(QStringLiteral("    (step %1 took %2 ms)").arg(m_step).arg(clock.restart()));
    }
    // Closing runs only on a clean run, so a failure's report shows the ledger as the failing step
    // left it.
    if (m_failures.isEmpty()) {
        note(QStringLiteral("-- closing every open matter with true answers"));
        try {
            closeEverything();
        } catch (const db::Error &e) {
            fail(QStringLiteral("a database error reached the model: %1 (%2)").arg(e.text(), e.databaseText()));
        }
        checkInvariants(QStringLiteral("after closing"));
    }
    // The outside comparison needs every matter closed, so it runs only if closing added no
    // failure.
    if (m_failures.isEmpty())
        compareWithOutsideRecord();
    // What the run met, on every run (one line).
    const QString met = summary();
    note(met);
    // mid(3) drops the leading "-- " for the console line.
    std::cout << "[ model    ] " << met.mid(3).toStdString() << std::endl;
    // A box that waits for the cashier while a transaction holds its locks
    // (on SQLite the file's write lock) keeps every other desk's writes
    // waiting: never so.
    for (const QString &b : std::as_const(m_boxesInTransaction))
        fail(QStringLiteral("a box waited for the cashier inside a transaction: ") + b);
    // The whole log goes to qInfo only when VT_MODEL_VERBOSE is set.
    if (qEnvironmentVariableIsSet("VT_MODEL_VERBOSE"))
        qInfo().noquote() << m_log.join(u'\n');
    // An empty string means the run passed.
    if (m_failures.isEmpty())
        return {};
    // The report carries the engine, seed and step count needed to replay the same run.
    QStringList report;
    report << QStringLiteral("The truthful cashier failed on %1, seed %2 (replay: VT_MODEL_SEED=%2 VT_MODEL_STEPS=%3)")
                  .arg(m_o.engine)
                  .arg(m_o.seed)
                  .arg(m_o.steps);
    report << m_failures;
    report << QStringLiteral("-- the steps:");
    // Keeps at most the last 400 log lines. With 1000 lines, from is 600 and the report says 600
    // earlier lines were left out.
    const qsizetype from = std::max<qsizetype>(0, m_log.size() - 400);
    if (from > 0)
        report << QStringLiteral("(%1 earlier lines left out)").arg(from);
    report << m_log.mid(from);
    return report.join(u'\n');
}

// Builds one line from the fakes' records and four ledger counts, with lifeSummary's text
// appended.
QString CashierModel::summary()
{
    // Booleans add as 0 or 1. Any delivery other than OnTime counts as late or never.
    int paid = 0, unknownScans = 0, issued = 0, unknownInvoices = 0, red = 0, printed = 0, lateVat = 0;
    for (const outside::ScanAttempt &a : m_scan->attempts()) {
        paid += a.paid;
        unknownScans += a.plan.delivery != outside::Delivery::OnTime;
    }
    for (const outside::EInvoiceRequestRecord &q : m_einvoice->requests()) {
        issued += q.issued;
        red += q.redReversed;
        unknownInvoices += q.plan.delivery != outside::Delivery::OnTime;
    }
    // A reprinted document is not counted, so one number printed twice counts once.
    for (const outside::VatDocument &doc : m_vat->documents()) {
        printed += !doc.printed.isEmpty() && !doc.reprinted;
        lateVat += doc.plan.delivery != outside::Delivery::OnTime;
    }
    // Each count runs one SQL scalar and takes it as an int. The first three queries count rows
    // dated at or after the cutoff in their text.
    const auto count = [](const char *sql) { return db::scalar(QString::fromUtf8(sql)).toInt(); };
    return QStringLiteral("-- outside: %1 scans (%2 paid, %3 answered late or never), %4 e-invoice requests (%5 issued, %6 "
                          "answered late or never, %7 red-reversed), %8 VAT exports (%9 numbers printed, %10 answered late or "
                          "never); ledger: %11 months collected, %12 bills issued, %13 voided, %14 matters settled, %15 "
                          "registrations settled")
        .arg(m_scan->attempts().size())
        .arg(paid)
        .arg(unknownScans)
        .arg(m_einvoice->requests().size())
        .arg(issued)
        .arg(unknownInvoices)
        .arg(red)
        .arg(m_vat->documents().size())
        .arg(printed)
        .arg(lateVat)
        .arg(count("SELECT COUNT(*) FROM WYZJ WHERE ZJ_SKRQ >= '2026-12-01'"))
        .arg(count("SELECT COUNT(*) FROM 票据 WHERE 开票日期 >= '2026-12-01'"))
        .arg(count("SELECT COUNT(*) FROM 票据 WHERE 作废日期 >= '2026-12-01'"))
        .arg(count("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NOT NULL"))
        .arg(m_settled.size()) + lifeSummary();
}

// Each violation becomes its own failure text tagged with when; fail drops repeats.
void CashierModel::checkInvariants(const QString &when)
{
    // testdb::LedgerViolations returns one text per broken rule.
    for (const QString &v : testdb::LedgerViolations())
        fail(QStringLiteral("ledger invariant broken %1: %2").arg(when, v));
    checkWaits(when);
}

// Picks one weighted action for desk d. A top-level step first gives the race, life, open-matter
// and guard hooks a chance to take the step over, in that order. A nested step, run by
// otherDeskActs, skips those hooks and draws from a smaller menu.
void CashierModel::step(Desk &d, bool nested)
{
    // What the other desk may do while this one waits is restricted: no
    // dialog of its own while the VAT dialog polls, no outside request.
    const bool quiet = nested && !m_nestedModalAllowed;
    // One draw of its own stream on every step of a desk at work.
    const bool guardsArmed = !nested && guardsArm();
    // guardsArm was drawn above on every top-level step before any hook can return, so the random
    // stream stays aligned whichever hook preempts.
    if (!nested && eInvoiceRacePreempts(d))
        return;
    if (!nested && racesPreempt(d))
        return;
    if (!nested && lifePreempts(d))
        return;
    if (!nested && openMatterPreempts(d))
        return;
    if (!nested && guardsPreempt(d, guardsArmed))
        return;
    using Choice = StepChoice;
    // Each Choice holds a weight and an action. Actions capture d by reference and run before this
    // call returns.
    QList<Choice> choices;
    // Adds one collect choice per kind with its weight.
    const auto kinds = [&](QList<std::pair<int, Kind>> ks) {
        for (const auto &[w, k] : ks)
            choices << Choice{w, [this, &d, k, nested] { collect(d, k, nested); }};
    };
    // A quiet step offers only kinds that send nothing outside: no print, e-invoice or scan.
    if (quiet)
        kinds({{14, Kind::NoBill}, {10, Kind::NoPrinting}, {5, Kind::Advance}});
    else if (nested)
        kinds({{10, Kind::NoBill}, {8, Kind::NoPrinting}, {4, Kind::Advance}, {7, Kind::EInvoice}, {7, Kind::Scan}});
    else
        kinds({{7, Kind::Printed}, {10, Kind::NoPrinting}, {10, Kind::NoBill}, {5, Kind::Advance}, {14, Kind::EInvoice},
               {18, Kind::Scan}});
    // Discounts and tax-rate changes are offered at every level, nested too.
    choices << Choice{4, [this] { applyDiscount(); }};
    choices << Choice{3, [this] { changeTaxRate(); }};
    if (!nested) {
        choices << Choice{6, [this, &d] {
                              DeskScope s(*this, d);
                              const qint64 p = pickPayer(false);
                              note(QStringLiteral("#%1 desk %2: opens payer %3").arg(m_step).arg(d.name).arg(p));
                              openPayer(d, p);
                          }};
        choices << Choice{5, [this, &d] { prepaid(d, 1 + rnd(4)); }};
        choices << Choice{4, [this] { deliverLateVatAnswers(); }};
        choices << Choice{2, [this, &d] { restartDesk(d); }};
        // New payers are strongly favoured, at weight 30 instead of 1, once fewer than three
        // payers have room for months ahead.
        choices << Choice{payersWithRoom() < 3 ? 30 : 1, [this] { newPayer(); }};
        choices << Choice{2, [this, &d] { settle(d); }};
    }
    addLifeSteps(choices, d, nested, quiet);
    // The top-level menu without life steps sums to 96, or 67 when nested.
    int total = 0;
    for (const Choice &c : choices)
        total += c.weight;
    // pick falls in [0, total). Walking the list and subtracting weights selects the choice whose
    // band contains it. With weights 7 then 10, pick 12 passes the first (12 - 7 = 5) and runs the
    // second.
    int pick = rnd(total);
    for (const Choice &c : choices) {
        if (pick < c.weight) {
            c.run();
            return;
        }
        pick -= c.weight;
    }
}

// Runs one nested step at the other desk while the current desk waits on an outside party. Only
// one level is allowed. It is also refused while closing, inside a transaction, or while the same
// instant is held.
void CashierModel::otherDeskActs(bool modalAllowed, qint64 prefer)
{
    // Not while the accounting program's close waits for the desk at work's
    // write: that race is the desk's alone.
    if (m_nesting > 0 || m_closing || !current() || db::inTransaction() || m_sameInstantHeld)
        return;
    Desk &b = other(*current());
    // Everything a nested send overwrites is saved: the plans, the meant record, the flags, the
    // HTTP timeout setting and the dialog wait. It is all restored afterwards, so the waiting
    // desk's request is still answered as planned.
    const auto savedPlan = m_plan;
    const auto savedVatPlan = m_vatPlan;
    const auto savedMeant = m_meant;
    const bool savedModal = m_nestedModalAllowed;
    const qint64 savedPrefer = m_preferPayer;
    const QVariant timeout = settings::read(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"));
    const int vatWait = frm增值税发票打印::waitSeconds;
    // Raising m_nesting makes mayTake, pickPayer, applyDiscount and changeTaxRate act as for a
    // desk that is not at the front.
    ++m_nesting;
    // Inside the VAT dialog a nested dialog is never allowed, whatever the caller passed.
    m_nestedModalAllowed = modalAllowed && !m_inVatDialog;
    m_preferPayer = prefer;
    note(QStringLiteral("  >> meanwhile at desk %1:").arg(b.name));
    // settleRefunds runs after the nested step, as it does after each top-level step in run.
    step(b, true);
    settleRefunds();
    note(QStringLiteral("  << back at desk %1").arg(current()->name));
    --m_nesting;
    m_plan = savedPlan;
    m_vatPlan = savedVatPlan;
    m_meant = savedMeant;
    m_nestedModalAllowed = savedModal;
    m_preferPayer = savedPrefer;
    // Writes back the timeout read before the nested step, because sendWith inside it always
    // resets the setting to 30.
    settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), timeout);
    frm增值税发票打印::waitSeconds = vatWait;
}

// ---- the window's controls --------------------------------------------------

bool CashierModel::choose(QWidget *root, const QString &combo, const QString &startsWith)
{
    // Returns false when the combo is missing or disabled, or when no item starts with the text.
    // activated is emitted by hand because Qt emits it only for user interaction, and the window
    // reacts to that signal.
    auto *box = root->findChild<QComboBox *>(combo);
    if (!box || !box->isEnabled())
        return false;
    const int i = box->findText(startsWith, Qt::MatchStartsWith);
    if (i < 0)
        return false;
    box->setCurrentIndex(i);
    // setCurrentIndex alone emits only currentIndexChanged.
    Q_EMIT box->activated(i);
    return true;
}

// Clicks only when the state differs, so the box's click handlers run as for a user, and a missing
// or disabled box is left alone.
void CashierModel::setChecked(QWidget *root, const QString &name, bool on)
{
    auto *box = root->findChild<QCheckBox *>(name);
    if (box && box->isEnabled() && box->isChecked() != on)
        box->click();
}

// Returns false for a missing, disabled or hidden button, which callers log as "is off".
bool CashierModel::press(QWidget *root, const QString &name)
{
    auto *b = root->findChild<QAbstractButton *>(name);
    if (!b || !b->isEnabled() || !b->isVisibleTo(root->window()))
        return false;
    b->click();
    return true;
}

// Tree items carry "D" plus the registration id in UserRole; for example, 1006 is "D1006". If the
// first pass misses, the office is chosen again to reload the tree and a second pass searches it.
void CashierModel::openPayer(Desk &d, qint64 registration)
{
    lifeOpensPayer(d, registration);
    frm停车费收费 *w = d.window;
    auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    for (int pass = 0; pass < 2; ++pass) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == QStringLiteral("D%1").arg(registration)) {
                // itemClicked is emitted by hand because setCurrentItem alone does not emit it,
                // and the window loads the payer on the click.
                tree->setCurrentItem(*it);
                Q_EMIT tree->itemClicked(*it, 0);
                return;
            }
        // Registered since the office was chosen: the office is chosen again.
        choose(w, QStringLiteral("Combo9"), QStringLiteral("01 "));
    }
    note(QStringLiteral("    payer %1 is not in the tree").arg(registration));
}

// 0 stands for no payer shown, the same value pickPayer uses for none available.
qint64 CashierModel::shownPayer(Desk &d)
{
    const auto *e = d.window->state().payerEntry();
    return e ? e->登记ID : 0;
}

// Without exactly, the method unticks the last untickLast selected rows from the bottom. With 5
// rows, rows 1 to 4 ticked and untickLast 2, it clicks row 4 then row 3. Rows are 1-based, and row
// r is receivables[r - 1].
void CashierModel::tickPayerMonths(Desk &d, const std::optional<QSet<qint64>> &exactly, int untickLast)
{
    frm停车费收费 *w = d.window;
    auto *grid = w->findChild<FlexGrid *>(QStringLiteral("MSFlexGrid1"));
    const auto click = [&](int row) {
        grid->setCurrentCell(row, 1);
        Q_EMIT grid->cellClicked(row, 1);
    };
    // With exactly, every selected row outside the set is unticked bottom-up, then every empty row
    // in it is ticked top-down. untickLast is ignored.
    if (exactly) {
        // From the last row up when unticking, from the first down when
        // ticking: no month is ever skipped on the way.
        for (int row = int(w->state().receivables.size()); row >= 1; --row)
            if (w->tickOf(row) == collection::Tick::Selected && !exactly->contains(w->state().receivables.at(row - 1).ZJ_ID))
                click(row);
        for (int row = 1; row <= w->state().receivables.size(); ++row)
            if (w->tickOf(row) == collection::Tick::Empty && exactly->contains(w->state().receivables.at(row - 1).ZJ_ID))
                click(row);
        return;
    }
    for (int row = int(w->state().receivables.size()); row >= 1 && untickLast > 0; --row)
        if (w->tickOf(row) == collection::Tick::Selected) {
            click(row);
            --untickLast;
        }
}

// ---- steps -------------------------------------------------------------------

bool CashierModel::mayTake(qint64 payer, bool quietOnly)
{
    // A payer is refused when it is 0, already settled, or refused by lifeMayTake. A quiet step
    // also refuses a payer with an open matter.
    if (payer == 0 || m_settled.contains(payer) || !lifeMayTake(payer))
        return false;
    // While a request on its way can be answered at another desk, the other
    // desk keeps away from its payer.
    if (m_nesting > 0 && payer == m_onItsWay && !fixed(kOnItsWayAnsweredElsewhere))
        return false;
    // quietOnly keeps nested quiet steps off payers whose collection would raise questions.
    return !quietOnly || !payerHasOpenMatter(payer);
}

// Returns 0 when no payer in play may be taken; callers treat 0 as doing nothing.
qint64 CashierModel::pickPayer(bool quietOnly)
{
    // The other desk acting meanwhile turns to the same payer more often
    // than not: that is where two desks meet.
    if (m_nesting > 0 && m_preferPayer != 0 && chance(0.7) && mayTake(m_preferPayer, quietOnly))
        return m_preferPayer;
    // Otherwise each eligible payer is equally likely, drawn with rnd over the filtered list.
    QList<qint64> out;
    for (qint64 p : std::as_const(m_payers))
        if (mayTake(p, quietOnly))
            out << p;
    return out.isEmpty() ? 0 : out.at(rnd(int(out.size())));
}

// Open means an unverified 待核实事项, or a month not yet collected that already carries a 交易订单号, a
// scan payment not yet confirmed.
bool CashierModel::payerHasOpenMatter(qint64 registration)
{
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = ? AND 核实时间 IS NULL"), {registration}).toInt() > 0 ||
           db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = ? AND ZJ_SKRQ IS NULL AND COALESCE(交易订单号, '') <> ''"),
                      {registration})
                   .toInt() > 0;
}

// True when an unverified matter of the payer carries an 导出单据号, an export kept without its answer.
bool CashierModel::keptExportOver(qint64 registration)
{
    return db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE DJ_ID = ? AND 核实时间 IS NULL "
                                     "AND COALESCE(导出单据号, '') <> ''"),
                      {registration})
               .toInt() > 0;
}

// One collection at desk d. The step chooses a payer, opens it, ensures months are ticked
// (prepaying some if none), starts collecting, picks a method and confirms as kind. It may then
// confirm a scan payment that surfaced, and finally closes the scan box.
void CashierModel::collect(Desk &d, Kind kind, bool nested)
{
    DeskScope s(*this, d);
    frm停车费收费 *w = d.window;
    // Quiet means nested with no dialog allowed; such a step prepays nothing and never resumes a
    // kept export.
    const bool quiet = nested && !m_nestedModalAllowed;
    qint64 payer = shownPayer(d);
    // A forced payer is used once; exchange clears it.
    if (m_forcedPayer)
        payer = std::exchange(m_forcedPayer, 0);
    else if (!(chance(0.4) && mayTake(payer, quiet)))
        payer = pickPayer(quiet);
    // No payer available: nothing is collected this step.
    if (payer == 0)
        return;
    // Months a VAT export kept without its answer are collected only by
    // resuming that export while its printed number could otherwise be
    // left free.
    if (!fixed(kKeptExportNumberLeftFree) && keptExportOver(payer)) {
        // Resuming opens the VAT dialog, which a quiet step may not do.
        if (quiet)
            return;
        note(QStringLiteral("#%1 desk %2: resumes the kept VAT export of payer %3").arg(m_step).arg(d.name).arg(payer));
        // closePayer ticks exactly the kept matter's months and confirms them as Printed, so the
        // export is resumed.
        closePayer(d, payer);
        return;
    }
    note(QStringLiteral("#%1 desk %2: collects payer %3, %4").arg(m_step).arg(d.name).arg(payer).arg(QString::fromLatin1(kindName(kind))));
    // A second check follows the open, because openPayer only logs when the payer is missing from
    // the tree.
    if (shownPayer(d) != payer)
        openPayer(d, payer);
    if (shownPayer(d) != payer)
        return;
    // With nothing ticked, 1 to 3 months ahead are prepaid, but not in a quiet step. If still
    // nothing is ticked, the step ends.
    if (w->state().selectedIds().isEmpty() && !quiet)
        prepaidHere(d, 1 + rnd(3));
    if (w->state().selectedIds().isEmpty())
        return;
    // In 20 of 100 cases with two or more months ticked, 1 to n - 1 of the last are unticked, so
    // at least one stays. With 4 ticked, rnd(3) + 1 unticks 1 to 3.
    if (chance(0.2) && w->state().selectedIds().size() > 1)
        tickPayerMonths(d, std::nullopt, 1 + rnd(int(w->state().selectedIds().size()) - 1));
    if (!startCollecting(d))
        return;
    // Scan draws one of the two wallets; every other kind draws one of the three cash methods.
    const QString method = kind == Kind::Scan ? kWallets.at(rnd(2)) : kCashMethods.at(rnd(3));
    choose(w, QStringLiteral("Combo3"), method);
    // The cashier looks at the panel a while; the other desk may act.
    if (!nested && chance(0.15))
        otherDeskActs(true, payer);
    // A scan or e-invoice confirmation goes out through sendWith here.
    confirmAs(d, kind, nested);
    // A scan payment taken (now, or taken up again by the questions) is
    // confirmed now or left for later.
    if (!w->state().scanPaidReceivables.isEmpty() && chance(0.6)) {
        // The bill for confirming a held scan payment: an e-invoice only outside quiet steps, and
        // a printed bill only at top level, where the VAT dialog may open.
        QList<Kind> bills{Kind::NoBill, Kind::NoPrinting};
        if (!quiet)
            bills << Kind::EInvoice;
        if (!nested)
            bills << Kind::Printed;
        // Each listed bill is equally likely.
        const Kind bill = bills.at(rnd(int(bills.size())));
        note(QStringLiteral("    confirms the scan payment with a %1").arg(QString::fromLatin1(kindName(bill))));
        // Confirms when collecting could start again, or when the collecting panel Picture4 is
        // still shown.
        if (startCollecting(d) || w->findChild<QFrame *>(QStringLiteral("Picture4"))->isVisible())
            confirmAs(d, bill, nested);
    }
    // press returns false and does nothing if Command8 is hidden.
    press(w, QStringLiteral("Command8"));   // the scan box, if it stayed open
}

// Ticks every empty row before the last ticked one, presses 开始收款, and returns whether the
// collecting panel opened. With rows 2 and 4 ticked, rows 1 and 3 are clicked first.
bool CashierModel::startCollecting(Desk &d)
{
    frm停车费收费 *w = d.window;
    // A month left empty before a ticked one is ticked too: "开始收款"
    // refuses a gap.
    int last = 0;
    // last stays 0 when nothing is ticked, and the gap loop then does nothing.
    for (int row = 1; row <= w->state().receivables.size(); ++row)
        if (w->tickOf(row) == collection::Tick::Selected)
            last = row;
    auto *grid = w->findChild<FlexGrid *>(QStringLiteral("MSFlexGrid1"));
    for (int row = 1; row < last; ++row)
        if (w->tickOf(row) == collection::Tick::Empty) {
            grid->setCurrentCell(row, 1);
            Q_EMIT grid->cellClicked(row, 1);
        }
    // A disabled or hidden 开始收款 ends the collection, logged as off.
    if (!press(w, QStringLiteral("Command2"))) {
        note(QStringLiteral("    开始收款 is off"));
        return false;
    }
    // The button may be pressed yet refuse; only the visible Picture4 panel means collecting
    // began.
    return w->findChild<QFrame *>(QStringLiteral("Picture4"))->isVisible();
}

// Sets the collecting panel for kind and confirms. Scan and e-invoice go out through sendWith with
// a drawn plan. Printed presses Command12 with a VAT plan. Every other kind is confirmed by
// confirmByHand.
void CashierModel::confirmAs(Desk &d, Kind kind, bool nested)
{
    frm停车费收费 *w = d.window;
    // An e-invoice leaves the Option2(1) choice alone; the other kinds press it before the bill
    // type is chosen.
    const bool eInvoice = kind == Kind::EInvoice;
    if (!eInvoice)
        press(w, QStringLiteral("Option2(1)"));
    // A bill recorded without printing: a number of the book, or now and
    // then the department's own custom format (numbered by itself).
    const bool custom = kind == Kind::NoPrinting && chance(0.25);
    if (kind == Kind::NoBill) {
        choose(w, QStringLiteral("Combo4"), QStringLiteral("不记录票据信息"));
    } else if (custom) {
        choose(w, QStringLiteral("Combo4"), QStringLiteral("BJTC "));
        setChecked(w, QStringLiteral("Check6"), true);
        setChecked(w, QStringLiteral("Check2"), false);
    } else {
        choose(w, QStringLiteral("Combo4"), QStringLiteral("FP01 "));
        press(w, eInvoice ? QStringLiteral("Option2(0)") : QStringLiteral("Option2(1)"));
    }
    // For a numbered paper bill, Check6 is ticked for recording without printing or in advance and
    // the hand book is chosen in Combo5. Check2 is ticked only for Advance. Every other case
    // clears Check2.
    if (!eInvoice && kind != Kind::NoBill && !custom) {
        setChecked(w, QStringLiteral("Check6"), kind == Kind::NoPrinting || kind == Kind::Advance);
        if (kind == Kind::NoPrinting || kind == Kind::Advance)
            choose(w, QStringLiteral("Combo5"), kHandBook);
        setChecked(w, QStringLiteral("Check2"), kind == Kind::Advance);
    } else {
        setChecked(w, QStringLiteral("Check2"), false);
    }
    // Check2 is cleared again for a scan. If Command16 is off or Picture2 does not show, nothing
    // is scanned.
    if (kind == Kind::Scan) {
        setChecked(w, QStringLiteral("Check2"), false);
        if (!press(w, QStringLiteral("Command16")) || !w->findChild<QFrame *>(QStringLiteral("Picture2"))->isVisible())
            return;
        // The code is "28", then seed mod 1000 in three digits, then the serial in ten digits.
        // Seed 12345 and serial 7 give "28345" followed by "0000000007".
        const QString code = QStringLiteral("28%1%2").arg(m_o.seed % 1000, 3, 10, QChar(u'0')).arg(++m_serial, 10, 10, QChar(u'0'));
        // drawPlan is consulted after the buttons are set, so a forced plan is used only by a send
        // that really happens.
        const outside::Plan plan = drawPlan(nested);
        note(QStringLiteral("    scans code %1: the service %2, answers %3")
                 .arg(code, plan.acts ? QStringLiteral("takes the money") : QStringLiteral("takes nothing"),
                      QString::fromLatin1(outside::deliveryName(plan.delivery))));
        // The customer opens the payment code; meanwhile the other desk may act.
        if (!nested && chance(0.2))
            otherDeskActs(true, shownPayer(d));
        auto *box = w->findChild<QLineEdit *>(QStringLiteral("Text3(0)"));
        box->setText(code);
        // The scan's day is kept by code, so an e-invoice later confirming this payment is dated
        // by it.
        m_scanSentOn.insert(code, m_now.date());
        // meantHere is read before the other desk may act, whose step may change m_meant;
        // otherDeskActs restores it.
        m_meant = meantHere(d);
        // The returnPressed signal submits the code; the fake's hooks run inside this call.
        sendWith(code, plan, [&] { Q_EMIT box->returnPressed(); });
        return;
    }
    if (eInvoice) {
        // The remark is unique per run: "模型", the seed, "-", and the serial. The fake finds the
        // request by it.
        const QString remark = QStringLiteral("模型%1-%2").arg(m_o.seed).arg(++m_serial);
        w->findChild<QLineEdit *>(QStringLiteral("Text5(4)"))->setText(remark);
        // The day the money was taken: today, or the day the customer paid
        // the scan payment this invoice confirms.
        QDate taken = m_now.date();
        // A held scan payment makes its 交易单号 the order whose payday the invoice keeps.
        const QString order = w->state().scanPaidReceivables.isEmpty() ? QString() : w->state().scanPaid交易单号;
        // If the service holds no payment for that order, or its code was not recorded, the day
        // stays today.
        if (const outside::ScanAttempt *a = order.isEmpty() ? nullptr : m_scan->paymentOf(order))
            taken = m_scanSentOn.value(a->code, taken);
        // compareWithOutsideRecord compares the bill's 收款日期 with this day.
        m_sentOn.insert(remark, taken);
        m_meant = meantHere(d);
        const outside::Plan plan = drawPlan(nested);
        note(QStringLiteral("    asks for e-invoice %1: the service %2, answers %3")
                 .arg(remark, plan.acts ? QStringLiteral("issues it") : QStringLiteral("issues nothing"),
                      QString::fromLatin1(outside::deliveryName(plan.delivery))));
        // Command12 here sends the e-invoice request, within sendWith's wait.
        sendWith(remark, plan, [&] { press(w, QStringLiteral("Command12")); });
        return;
    }
    // A printed bill goes through the VAT dialog rather than HTTP, so its plan is set in m_vatPlan
    // for the fake program's planFor.
    if (kind == Kind::Printed) {
        outside::Plan plan;
        // r = 0 prints nothing; r = 1 refuses on time; r = 2 to 6 print on time; r = 7 or 8 print
        // late; r = 9 never answers. While closing, r is fixed at 2, a print on time.
        const int r = m_closing ? 2 : rnd(10);
        plan.acts = r != 0;
        plan.refuses = r == 1;
        plan.delivery = r < 7 ? outside::Delivery::OnTime : r < 9 ? outside::Delivery::Late : outside::Delivery::Never;
        if (plan.refuses)
            plan.delivery = outside::Delivery::OnTime;
        note(QStringLiteral("    prints: the invoicing program %1, answers %2")
                 .arg(plan.refuses ? QStringLiteral("refuses") : plan.acts ? QStringLiteral("prints") : QStringLiteral("prints nothing"),
                      QString::fromLatin1(outside::deliveryName(plan.delivery))));
        m_vatPlan = plan;
        m_meant = meantHere(d);
        // With a late or lost answer the dialog waits only 1 second, so the desk gives up within
        // the step; the wait is set back to 30 after.
        frm增值税发票打印::waitSeconds = plan.delivery == outside::Delivery::OnTime ? 30 : 1;
        press(w, QStringLiteral("Command12"));
        // Clearing the plan makes a take after the dialog closed fall to planFor's default.
        m_vatPlan.reset();
        frm增值税发票打印::waitSeconds = 30;
        return;
    }
    confirmByHand(d, kind);
}

// A forced plan is used once. Otherwise r in 0 to 19 gives: 0 refuses on time; 1 acts not, on
// time; 2 acts not, never answers; 3 to 13 act on time; 14 to 16 act late; 17 to 19 act and never
// answer.
outside::Plan CashierModel::drawPlan(bool nested)
{
    if (m_forcedPlan)
        return *std::exchange(m_forcedPlan, std::nullopt);
    outside::Plan plan;
    const int r = rnd(20);
    // Mostly answered at once; now and then refused, answered late, or
    // never (having acted or not).
    plan.refuses = r == 0;
    // r = 0 still has acts set, so a refusal is drawn as acting.
    plan.acts = r != 1 && r != 2;
    plan.delivery = r <= 13 ? outside::Delivery::OnTime : r <= 16 ? outside::Delivery::Late : outside::Delivery::Never;
    if (plan.refuses || r == 1)
        plan.delivery = outside::Delivery::OnTime;
    if (r == 2)
        plan.delivery = outside::Delivery::Never;
    // A nested send always acts before others; a top-level one in 70 of 100 cases.
    plan.actsBeforeOthers = nested || chance(0.7);
    // While closing, every drawn plan becomes the default, though the draws above were still
    // taken, so the stream stays aligned.
    if (m_closing)
        plan = outside::Plan{};
    return plan;
}

// Called by a fake when it reads a request. Removing the key releases the held HTTP wait, and the
// stored meant is returned. An unknown key is logged and gets the current meant, stamped with this
// step.
outside::Meant CashierModel::sentFor(const QString &key)
{
    m_notYetRead.remove(key);
    const auto it = m_sent.constFind(key);
    if (it != m_sent.cend())
        return it->meant;
    note(QStringLiteral("    (a request the model did not send: %1)").arg(key));
    outside::Meant m = m_meant.value_or(outside::Meant{});
    m.step = m_step;
    return m;
}

// Used by the scan and e-invoice fakes: the plan stored at sending, else the plan of the send
// under way, else a default Plan.
outside::Plan CashierModel::planOf(const QString &key) const
{
    const auto it = m_sent.constFind(key);
    return it != m_sent.cend() ? it->plan : m_plan.value_or(outside::Plan{});
}

// Sends one outside request for the shown payer under plan. It records what it was meant for under
// key and holds the desk's HTTP wait until the fake reads it. For a late or lost answer it cuts
// the timeout to 0.2 s, then restores all of this after send returns.
void CashierModel::sendWith(const QString &key, const outside::Plan &plan, const std::function<void()> &send)
{
    // The previous on-its-way payer is restored at the end, so a nested send leaves the outer
    // one's payer in place.
    const qint64 busy = m_onItsWay;
    m_onItsWay = current() ? shownPayer(*current()) : 0;
    m_plan = plan;
    // m_meant, when set by the caller, wins; otherwise the current desk's meantHere; otherwise a
    // default.
    outside::Meant meant = m_meant ? *m_meant : current() ? meantHere(*current()) : outside::Meant{};
    meant.step = m_step;
    m_sent.insert(key, Sent{meant, plan});
    m_notYetRead.insert(key);
    // A short timeout for a late or lost answer makes the desk stop waiting within the same step.
    settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"),
                    plan.delivery == outside::Delivery::OnTime ? 30.0 : 0.2);
    send();
    // A request the program did not send (it refused first) is not waited for.
    m_notYetRead.remove(key);
    lifeAfterSend();
    m_plan.reset();
    settings::write(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds"), 30);
    m_onItsWay = busy;
}

// Prepays months counted from the current month and past the months already paid, capped at
// kMostAhead. Then it selects the prepaid option, enters the count and presses Command4.
void CashierModel::prepaidHere(Desk &d, int months)
{
    frm停车费收费 *w = d.window;
    // Counted from the current month: past the months paid already.
    const QDate today = m_now.date();
    // 年月 and paidUpTo are yyyyMM strings of equal width, so std::max compares them as months.
    QString last = w->state().paidUpTo;
    for (const collection::ReceivableRow &r : w->state().receivables)
        last = std::max(last, r.年月);
    // A last month not of six characters, such as an empty string, adds nothing.
    if (last.size() == 6) {
        const QDate lastMonth(last.left(4).toInt(), last.mid(4).toInt(), 1);
        // If the last month is three months past the current one and 2 were asked, ahead is 3 and
        // 5 are prepaid; a last month in the past adds 0.
        const int ahead = (lastMonth.year() - today.year()) * 12 + lastMonth.month() - today.month();
        months += std::max(0, ahead);
    }
    // Two years ahead at most: new payers come instead.
    months = std::min(months, kMostAhead);
    // The cap has already been applied here: a request for 30 becomes 24.
    note(QStringLiteral("    prepays %1 months ahead").arg(months));
    press(w, QStringLiteral("Option1(3)"));
    auto *box = w->findChild<QLineEdit *>(QStringLiteral("Text4"));
    // textEdited is emitted by hand, because setText alone does not emit it and the window reads
    // the count on that signal.
    box->setText(QString::number(months));
    Q_EMIT box->textEdited(box->text());
    press(w, QStringLiteral("Command4"));
}

// A top-level action: the step picks any payer that may be taken, opens it, and prepays only if it
// is then shown.
void CashierModel::prepaid(Desk &d, int months)
{
    DeskScope s(*this, d);
    const qint64 payer = pickPayer(false);
    if (payer == 0)
        return;
    note(QStringLiteral("#%1 desk %2: payer %3 creates months ahead").arg(m_step).arg(d.name).arg(payer));
    if (shownPayer(d) != payer)
        openPayer(d, payer);
    if (shownPayer(d) == payer)
        prepaidHere(d, months);
}

// Counts payers in play, not settled, whose greatest ZJ_CNY is below the yyyyMM two years ahead. A
// payer with no months gives '' and counts as having room.
int CashierModel::payersWithRoom()
{
    // Payers in play whose months do not yet run two years ahead.
    const QString limit = m_now.date().addMonths(kMostAhead).toString(QStringLiteral("yyyyMM"));
    // One query per payer; the count decides newPayer's weight in step.
    int n = 0;
    for (qint64 p : std::as_const(m_payers))
        if (!m_settled.contains(p) &&
            db::scalar(QStringLiteral("SELECT COALESCE(MAX(ZJ_CNY), '') FROM WYZJ WHERE DJ_ID = ?"), {p}).toString() < limit)
            ++n;
    return n;
}

// Registers a new payer straight in the database and adds it to m_payers, so later steps may pick
// it. Its charge item starts on the first of the current month.
void CashierModel::newPayer()
{
    // A parking user registers at 滨江花园 (in the registration window, not
    // modelled): a registration of garage 1 without a fixed space, its
    // charge item from this month on.
    const qint64 id = 1000 + m_payers.size();
    // With six payers, the id is 1006 and the plate is "粤B9M1006".
    const QString plate = QStringLiteral("粤B9M%1").arg(id);
    const QString owner = QStringLiteral("新车主%1").arg(id);
    const QDate start(m_now.date().year(), m_now.date().month(), 1);
    note(QStringLiteral("#%1 a new payer registers: %2 (%3)").arg(m_step).arg(id).arg(owner));
    // Both rows go in one transaction, so no registration exists without its 0301 item.
    db::Transaction t;
    db::exec(QStringLiteral("INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 牌照号, 车主姓名, 联系人, 登记日期, "
                            "用户类型, updatedate, interacted, CZY_ID, Sc) VALUES (?, '01', '1', NULL, '小型汽车', ?, ?, ?, ?, "
                            "'非小区业户', ?, 0, '1001', 0)"),
             {id, plate, owner, owner, db::dateValue(start), db::dateTimeValue(m_now)});
    // The amount is 200 to 400 in steps of 50.
    db::exec(QStringLiteral("INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期) VALUES (?, '0301', ?, ?)"),
             {id, 200 + 50 * rnd(5), db::dateValue(start)});
    t.commit();
    m_payers << id;
}

// Ends and starts desk d's window: the new window keeps only what was stored, and the office is
// chosen again to fill its tree.
void CashierModel::restartDesk(Desk &d)
{
    // The desk's program ends (whatever its window still held in memory is
    // gone; what is stored stays) and starts again.
    DeskScope s(*this, d);
    note(QStringLiteral("#%1 desk %2: the program ends and starts again").arg(m_step).arg(d.name));
    delete d.window;
    // Flushes deferred deletions of the old window before its replacement with the same object
    // name appears.
    QCoreApplication::processEvents();
    d.window = new frm停车费收费;
    d.window->setObjectName(QStringLiteral("desk") + d.name);
    d.window->show();
    choose(d.window, QStringLiteral("Combo9"), QStringLiteral("01 "));
}

// Writes each outstanding late VAT answer: only documents not manual, not yet answered, and
// planned Late.
void CashierModel::deliverLateVatAnswers()
{
    // The names are gathered first and delivered in a second loop, so the document list is read
    // once.
    QStringList delivered;
    for (const outside::VatDocument &doc : m_vat->documents())
        if (!doc.manual && !doc.answerWritten && doc.plan.delivery == outside::Delivery::Late)
            delivered << doc.document;
    if (delivered.isEmpty())
        return;
    note(QStringLiteral("#%1 the VAT invoicing program answers late: %2").arg(m_step).arg(delivered.join(u' ')));
    for (const QString &doc : std::as_const(delivered))
        m_vat->deliverLate(doc);
}

// Inserts an approved discount request for a payer's 0301 item and applies it with
// discounts::applyRequest. A refusal is caught and logged, not failed.
void CashierModel::applyDiscount()
{
    // A discount approved in the back office is applied: from the first of
    // a month on, the payer's 0301 item is brought to a new amount.
    const qint64 payer = m_forcedPayer ? std::exchange(m_forcedPayer, 0) : pickPayer(false);
    // Also catches a forced payer consumed above; 0 means none was available.
    if (payer == 0)
        return;
    // While a kept VAT export can only be closed by resuming it, its months
    // must stay as it was sent for: no discount over a payer with one, or
    // with a print under way.
    if (!fixed(kKeptExportNumberLeftFree) &&
        (keptExportOver(payer) || (m_nesting > 0 && (payer == m_preferPayer || payer == m_onItsWay))))
        return;
    // A per-payer count. Its value picks the amount and makes the request number unique.
    const int n = ++m_discounts[payer];
    // From the first of a month after the item's current row began (and
    // not before this month).
    const QDate thisMonth(m_now.date().year(), m_now.date().month(), 1);
    // Without a current 0301 row the start is this month.
    const std::optional<QDate> itemStart = discounts::currentItemStart(payer, QStringLiteral("0301"));
    // The first of the month after the row began, so a discount never begins in the month its row
    // started.
    QDate start = itemStart ? QDate(itemStart->year(), itemStart->month(), 1).addMonths(1) : thisMonth;
    // A start in the past is moved to this month or up to two months later.
    if (start < thisMonth)
        start = thisMonth.addMonths(rnd(3));
    // n = 1 gives 285, n = 4 gives 255, and n = 5 gives 295; the amounts repeat every five
    // requests.
    const int amount = 300 - 10 * (n % 5) - 5;
    // The number "YH-M" plus payer and count, as in YH-M1006-2, is what applyRequest is given.
    const QString number = QStringLiteral("YH-M%1-%2").arg(payer).arg(n);
    note(QStringLiteral("#%1 a discount is applied to payer %2: %3.00 from %4").arg(m_step).arg(payer).arg(amount).arg(start.toString(Qt::ISODate)));
    // The request is stored already approved, with 调整时间 as its start, so applyRequest can apply it
    // at once.
    db::exec(QStringLiteral("INSERT INTO 停车费优惠签报记录 (编号, 流水号, 日期, DJ_ID, 收费项目, 收费标准, 当前收费标准, 实收金额, 调整幅度, "
                            "管理处, 签报人, 调整时间, 提交时间, 审批时间, 审批通过) VALUES (?, ?, ?, ?, '0301', 300, 300, ?, 0, '01', "
                            "'李强', ?, ?, ?, 1)"),
             {number, 9000 + m_serial++, db::dateValue(m_now.date()), payer, amount, db::dateValue(start), db::dateValue(m_now.date()),
              db::dateTimeValue(m_now)});
    // The result reports rows changed and difference rows, plus months left, paid or billed, which
    // the log shows.
    try {
        const discounts::ApplyResult r = discounts::applyRequest(number, QStringLiteral("1002"), m_now.date());
        note(QStringLiteral("    applied: %1 months changed, %2 difference rows; left: %3 %4 %5")
                 .arg(r.adjustedRows)
                 .arg(r.differenceRows)
                 .arg(r.leftMonths.join(u','), r.paidMonths.join(u','), r.billedMonths.join(u',')));
    } catch (const discounts::Refused &e) {
        note(QStringLiteral("    refused: ") + e.message());
    }
}

// Changes the 0301 tax rate of office 01 to a different rate, saved through the same call the
// settings window uses. Unless fixed(kFoundEInvoiceAfterRateChange) holds, the change waits until
// no e-invoice is open or on its way, and both windows reload.
void CashierModel::changeTaxRate()
{
    // While a found e-invoice is judged by today's rates, the rate stays
    // while an e-invoice may have been issued at the old one.
    if (!fixed(kFoundEInvoiceAfterRateChange) &&
        (m_nesting > 0 || m_onItsWay != 0 ||
         db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '电子发票' AND 核实时间 IS NULL")).toInt() > 0))
        return;
    // Loads every tax item row of office 01; only the 0301 row is changed below.
    const QList<collection::TaxItemSetting> rows = collection::LoadTaxItemSettings(QStringLiteral("01"));
    for (const collection::TaxItemSetting &r : rows) {
        if (r.DH != QStringLiteral("0301"))
            continue;
        // Four candidate rates, each equally likely.
        static const QStringList rates{QStringLiteral("6"), QStringLiteral("9"), QStringLiteral("3"), QStringLiteral("5.5")};
        QString rate = rates.at(rnd(int(rates.size())));
        // Compared as Money, so "6" and "6.00" match; a drawn rate equal to the current one
        // becomes 13.
        if (Money::parse(rate) == Money::parse(r.税率))
            rate = QStringLiteral("13");
        note(QStringLiteral("#%1 the tax rate of 0301 at 滨江花园 becomes %2% (was %3%)").arg(m_step).arg(rate, r.税率));
        collection::TaxItemEdit e;
        e.ID = r.ID;
        e.DH = r.DH;
        e.应税科目 = r.应税科目;
        e.SKDH = r.SKDH;
        e.SKXM = r.SKXM;
        e.税率 = rate;
        e.loaded = r;
        // The edit carries the loaded row, so a row changed meanwhile is not saved; that is logged
        // and not failed.
        if (const auto stale = collection::SaveTaxItemSettings(QStringLiteral("01"), {e}))
            note(QStringLiteral("    not saved: changed meanwhile"));
    }
    // Until a found e-invoice is judged by what was sent, the windows read
    // the rate again (choosing the office), so no request goes out at the
    // old one.
    if (!fixed(kFoundEInvoiceAfterRateChange) && m_nesting == 0)
        for (Desk &d : m_desks) {
            // Choosing the office again makes the window read the new rate, and the shown payer is
            // reopened.
            DeskScope s(*this, d);
            const qint64 payer = shownPayer(d);
            choose(d.window, QStringLiteral("Combo9"), QStringLiteral("01 "));
            if (payer)
                openPayer(d, payer);
        }
}

// Settles one payer's registration as of today through the CW结帐 window. At most two payers are
// ever settled, so payers stay in play. A payer counts as settled only if 结账日期 is set afterwards.
void CashierModel::settle(Desk &d)
{
    // A registration ends today: its due months billed (recorded without
    // printing), the months after it taken off. While the settlement may
    // print before it refuses a month under a bill out, only a payer with
    // nothing open is settled. Two at most, so that payers stay in play.
    if (m_settled.size() >= 2)
        return;
    // Unless fixed(kSettlementPrintsBeforeRefusing) holds, only a payer with nothing open is
    // picked.
    const qint64 payer = pickPayer(!fixed(kSettlementPrintsBeforeRefusing));
    if (payer == 0)
        return;
    DeskScope s(*this, d);
    // The space number is passed to SelectRegistration; an empty string is passed if the row is
    // missing.
    const std::optional<db::Row> reg =
        db::first(QStringLiteral("SELECT 车位编号 FROM 车位申请登记表 WHERE 登记ID = ?"), {payer});
    note(QStringLiteral("#%1 desk %2: settles payer %3 as of today").arg(m_step).arg(d.name).arg(payer));
    // The window is owned here and destroyed before the ledger is read back.
    std::unique_ptr<CW结帐> w(new CW结帐);
    w->show();
    if (!w->SelectRegistration(QStringLiteral("01"), QStringLiteral("1"), reg ? reg->text(0) : QString(), payer)) {
        note(QStringLiteral("    the registration is not found"));
        return;
    }
    // Both date pickers are set to today, so the settlement runs to the current date.
    for (const char *date : {"DTPicker1(0)", "DTPicker1(1)"})
        w->findChild<QDateEdit *>(QString::fromLatin1(date))->setDate(m_now.date());
    press(w.get(), QStringLiteral("Command1"));
    // When the billing panel shows, the due months are billed by hand from the hand book in cash.
    if (w->findChild<QWidget *>(QStringLiteral("Picture1(0)"))->isVisibleTo(w.get())) {
        setChecked(w.get(), QStringLiteral("Check4"), true);
        choose(w.get(), QStringLiteral("Combo4"), kHandBook);
        choose(w.get(), QStringLiteral("Combo6"), QStringLiteral("现金"));
    }
    // Tells the model what bill the settlement should issue before 结账确定 is pressed.
    expectSettlementBill(d, w.get(), payer);
    if (!press(w.get(), QStringLiteral("Command2")))
        note(QStringLiteral("    结账确定 is off"));
    // Drops any confirmation recorded for this desk during the settlement.
    m_confirming.remove(d.name);
    w.reset();
    QCoreApplication::processEvents();
    const std::optional<db::Row> after =
        db::first(QStringLiteral("SELECT 结账日期 FROM 车位申请登记表 WHERE 登记ID = ?"), {payer});
    // A null 结账日期 means the settlement did not go through, and the payer stays in play.
    if (after && !after->isNull(0)) {
        note(QStringLiteral("    payer %1 is settled").arg(payer));
        m_settled.insert(payer);
    }
}

// ---- the end: every matter closed, the ledger against the outside record ------

QList<qint64> CashierModel::payersWithOpenMatters()
{
    QList<qint64> out;
    // UNION removes duplicate payers, and ORDER BY 1 gives them in id order.
    for (const db::Row &r :
         db::select(QStringLiteral("SELECT DJ_ID FROM 待核实事项 WHERE 核实时间 IS NULL UNION "
                                   "SELECT DJ_ID FROM WYZJ WHERE ZJ_SKRQ IS NULL AND COALESCE(交易订单号, '') <> '' ORDER BY 1")))
        out << r.toInt(QStringLiteral("DJ_ID"));
    return out;
}

// Ends the run with true answers: pending late VAT answers are written, then up to 12 rounds
// alternate desks, each closing every payer with something open. Whatever is still open after that
// fails the run, listed with any true answers refused.
void CashierModel::closeEverything()
{
    // m_closing makes drawPlan return default plans, makes Printed prints go on time, and stops
    // otherDeskActs.
    m_closing = true;
    lifeBeforeClosing();
    // Whatever the invoicing program still owes comes now.
    for (const outside::VatDocument &doc : m_vat->documents())
        if (!doc.answerWritten && doc.plan.delivery == outside::Delivery::Late)
            m_vat->deliverLate(doc.document);
    // Stops at the first failure, or once no payer has anything open.
    for (int round = 0; round < 12 && m_failures.isEmpty(); ++round) {
        const QList<qint64> open = payersWithOpenMatters();
        if (open.isEmpty())
            return;
        // Round 0 uses desk A and round 1 desk B, alternating.
        Desk &d = desk(round % 2);
        for (qint64 p : open) {
            // Each payer closed counts as a step, with its own clock tick, so the log numbers keep
            // rising.
            ++m_step;
            advanceClock();
            note(QStringLiteral("#%1 desk %2: closes what is open over payer %3").arg(m_step).arg(d.name).arg(p));
            DeskScope s(*this, d);
            closePayer(d, p);
            settleRefunds();
            QCoreApplication::processEvents();
        }
        // Invariants are checked after every round, not only at the end.
        checkInvariants(QStringLiteral("while closing"));
    }
    if (!m_failures.isEmpty())
        return;
    // Unverified matters and unconfirmed scan months are both listed as left open.
    QStringList left;
    for (const db::Row &r : db::select(QStringLiteral("SELECT ID, 类型, DJ_ID, 明细, 月份 FROM 待核实事项 WHERE 核实时间 IS NULL ORDER BY ID")))
        left << QStringLiteral("%1 %2 of payer %3 (%4; months %5)")
                    .arg(r.text(QStringLiteral("类型")), r.text(QStringLiteral("ID")), r.text(QStringLiteral("DJ_ID")),
                         r.text(QStringLiteral("明细")), r.text(QStringLiteral("月份")));
    // Unconfirmed scan months are grouped per payer and order, with their count.
    for (const db::Row &r : db::select(QStringLiteral("SELECT DJ_ID, 交易订单号, COUNT(*) AS n FROM WYZJ WHERE ZJ_SKRQ IS NULL "
                                                      "AND COALESCE(交易订单号, '') <> '' GROUP BY DJ_ID, 交易订单号")))
        left << QStringLiteral("scan payment %1 of payer %2 not confirmed over %3 months")
                    .arg(r.text(QStringLiteral("交易订单号")), r.text(QStringLiteral("DJ_ID")), r.text(QStringLiteral("n")));
    // Refused true answers are de-duplicated through a QSet before they are joined.
    if (!left.isEmpty())
        fail(QStringLiteral("open matters cannot be closed with true answers:\n  ") + left.join(QStringLiteral("\n  ")) +
             (m_truthRefused.isEmpty() ? QString()
                                        : QStringLiteral("\n  true answers refused:\n  ") +
                                              QStringList(QSet<QString>(m_truthRefused.begin(), m_truthRefused.end()).values()).join(QStringLiteral("\n  "))));
}

// Closes one open matter of a payer. The oldest unverified matter, other than 扫码多收, whose months
// are still unpaid sets exactly those months. A kept export closes as Printed, reusing its cash
// method. With no such matter, the unconfirmed scan months are confirmed with no bill in cash.
void CashierModel::closePayer(Desk &d, qint64 registration)
{
    frm停车费收费 *w = d.window;
    // Choosing the payer asks about its overcharges.
    openPayer(d, registration);
    // openPayer answers the payer's overcharge questions; if the payer is still not shown, nothing
    // is closed.
    if (shownPayer(d) != registration)
        return;
    // The oldest matter over months still unpaid: exactly its months.
    QSet<qint64> months;
    Kind kind = Kind::NoBill;
    QString method = QStringLiteral("现金");
    // ORDER BY h.ID with db::first takes the lowest id, the oldest matter.
    const std::optional<db::Row> h = db::first(
        QStringLiteral("SELECT h.ID, h.导出单据号, h.收款方式 FROM 待核实事项 h WHERE h.DJ_ID = ? AND h.核实时间 IS NULL "
                       "AND h.类型 <> '扫码多收' AND EXISTS (SELECT 1 FROM 待核实事项应收 a JOIN WYZJ w ON w.ZJ_ID = a.ZJ_ID "
                       "WHERE a.事项ID = h.ID AND w.ZJ_SKRQ IS NULL) ORDER BY h.ID"),
        {registration});
    if (h) {
        for (const db::Row &r : db::select(QStringLiteral("SELECT w.ZJ_ID FROM 待核实事项应收 a JOIN WYZJ w ON w.ZJ_ID = a.ZJ_ID "
                                                          "WHERE a.事项ID = ? AND w.ZJ_SKRQ IS NULL"),
                                           {h->toInt(QStringLiteral("ID"))}))
            months << r.toInt(QStringLiteral("ZJ_ID"));
        // A matter with 导出单据号 came from a VAT export, so it is closed by printing again.
        if (!h->text(QStringLiteral("导出单据号")).isEmpty()) {
            kind = Kind::Printed;
            // A recorded method outside kCashMethods, such as a wallet, leaves cash.
            if (kCashMethods.contains(h->text(QStringLiteral("收款方式"))))
                method = h->text(QStringLiteral("收款方式"));
        }
    } else {
        for (const db::Row &r : db::select(QStringLiteral("SELECT ZJ_ID FROM WYZJ WHERE DJ_ID = ? AND ZJ_SKRQ IS NULL "
                                                          "AND COALESCE(交易订单号, '') <> ''"),
                                           {registration}))
            months << r.toInt(QStringLiteral("ZJ_ID"));
    }
    // Nothing matched: only logged, and the round goes on to the next payer.
    if (months.isEmpty()) {
        note(QStringLiteral("    nothing open over an unpaid month of payer %1").arg(registration));
        return;
    }
    // Only the chosen months are ticked, so no other month is collected with the matter.
    tickPayerMonths(d, months, 0);
    if (!startCollecting(d))
        return;
    choose(w, QStringLiteral("Combo3"), method);
    confirmAs(d, kind, false);
    // A scan payment that came up during the confirmation is confirmed too, with the same kind.
    if (!w->state().scanPaidReceivables.isEmpty()) {
        startCollecting(d);
        confirmAs(d, kind, false);
    }
    press(w, QStringLiteral("Command8"));
}

// Matches the ledger to the fakes' records: each scan payment taken, each e-invoice issued, and
// each paper number printed, both ways. It then runs the finer comparisons of issued bills, months
// and papers.
void CashierModel::compareWithOutsideRecord()
{
    // Every payment taken: recorded once, its months collected by it, what
    // is left paid back outside the program exactly as recorded.
    for (const outside::ScanAttempt &a : m_scan->attempts()) {
        // Only payments the service really took are checked.
        if (!a.paid)
            continue;
        const QString named = QStringLiteral("scan payment %1 (%2 元, code %3)").arg(a.交易单号, a.amount, a.code);
        const int recorded = db::scalar(QStringLiteral("SELECT COUNT(*) FROM 微信交易记录 WHERE 交易单号 = ?"), {a.交易单号}).toInt();
        if (recorded != 1) {
            fail(named + QStringLiteral(" taken by the service is recorded %1 times").arg(recorded));
            continue;
        }
        // Amounts are compared in whole cents through qRound64, so 600.00 becomes 60000 and
        // floating error is ignored.
        const qint64 amount = qRound64(a.amount.toDouble() * 100);
        const qint64 months = qRound64(db::scalar(QStringLiteral("SELECT COALESCE(SUM(ZJ_JE), 0) FROM WYZJ WHERE 交易订单号 = ? "
                                                                 "AND ZJ_SKRQ IS NOT NULL"),
                                                  {a.交易单号})
                                           .toDouble() *
                                       100);
        // A released payment is repaid in full outside the program; otherwise only verified 扫码多收
        // amounts are repaid.
        const bool released =
            db::scalar(QStringLiteral("SELECT COUNT(*) FROM 扫码收款解除记录 WHERE 交易单号 = ?"), {a.交易单号}).toInt() > 0;
        const qint64 over = qRound64(db::scalar(QStringLiteral("SELECT COALESCE(SUM(金额), 0) FROM 待核实事项 WHERE 类型 = '扫码多收' "
                                                               "AND 交易单号 = ? AND 核实时间 IS NOT NULL"),
                                                {a.交易单号})
                                         .toDouble() *
                                     100);
        // If a payment took 600.00, collected months of 400.00 and a verified 扫码多收 of 200.00
        // balance: 40000 + 20000 = 60000, and refundedCents must be 20000.
        const qint64 back = released ? amount : over;
        if (months + back != amount)
            fail(named + QStringLiteral(": its months collected (%1) and what is recorded paid back (%2) are not what it took")
                             .arg(months / 100.0, 0, 'f', 2)
                             .arg(back / 100.0, 0, 'f', 2));
        // The refund the ledger records must equal what the service says it refunded.
        if (back != a.refundedCents)
            fail(named + QStringLiteral(": %1 recorded paid back, %2 really paid back")
                             .arg(back / 100.0, 0, 'f', 2)
                             .arg(a.refundedCents / 100.0, 0, 'f', 2));
    }
    // Every recorded transaction whose number starts with 4200 must be a payment the service
    // holds.
    for (const db::Row &r : db::select(QStringLiteral("SELECT 交易单号 FROM 微信交易记录 WHERE 交易单号 LIKE '4200%'")))
        if (!m_scan->paymentOf(r.text(0)))
            fail(QStringLiteral("payment %1 is recorded but the service never took it").arg(r.text(0)));

    // Every invoice issued: in exactly one record, valid unless red-reversed.
    for (const outside::EInvoiceRequestRecord &q : m_einvoice->requests()) {
        // Only invoices the service issued are checked here.
        if (!q.issued)
            continue;
        const QString named = QStringLiteral("e-invoice %1 %2 (%3, %4 元)").arg(q.code, q.number, q.remark, q.total);
        // Counts valid bills for the code and number, and takes the earliest id and 收款日期.
        const std::optional<db::Row> bill = db::first(
            QStringLiteral("SELECT COUNT(*) AS n, MIN(ID) AS id, MIN(收款日期) AS day FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ? "
                           "AND 开票日期 IS NOT NULL AND 作废日期 IS NULL"),
            {q.code, q.number});
        const int valid = bill ? int(bill->toInt(QStringLiteral("n"))) : 0;
        // A red-reversed invoice must still appear in a 已打印票据 matter.
        const int kept = db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据' AND 票据入库单编号 = ? "
                                                   "AND 票据编号 = ?"),
                                    {q.code, q.number})
                             .toInt();
        if (q.redReversed) {
            if (valid != 0)
                fail(named + QStringLiteral(" was red-reversed but is recorded as a valid bill"));
            if (kept == 0)
                fail(named + QStringLiteral(" was issued and red-reversed but is in no record"));
            continue;
        }
        // A non-reversed invoice must be exactly one valid bill, and its collected months must sum
        // to its total.
        if (valid != 1) {
            fail(named + QStringLiteral(" issued by the service is a valid bill %1 times").arg(valid));
            continue;
        }
        const qint64 total = qRound64(q.total.toDouble() * 100);
        const qint64 months = qRound64(db::scalar(QStringLiteral("SELECT COALESCE(SUM(ZJ_JE), 0) FROM WYZJ WHERE 票据入库单编号 = ? "
                                                                 "AND 发票号码 = ? AND ZJ_SKRQ IS NOT NULL"),
                                                  {q.code, q.number})
                                           .toDouble() *
                                       100);
        if (months != total)
            fail(named + QStringLiteral(" is carried by collected months of %1").arg(months / 100.0, 0, 'f', 2));
        // Runs only when fixed(kFoundEInvoiceDatedWhenFound) is true and the remark was sent by
        // confirmAs. The bill's 收款日期 must be the day the money was taken.
        if (fixed(kFoundEInvoiceDatedWhenFound) && m_sentOn.contains(q.remark) &&
            bill->date(QStringLiteral("day")) != m_sentOn.value(q.remark))
            fail(named + QStringLiteral(" is dated %1, but the money was taken on %2")
                             .arg(bill->text(QStringLiteral("day")), m_sentOn.value(q.remark).toString(Qt::ISODate)));
    }
    // Every valid bill of the e-invoice code must be one the service issued.
    for (const db::Row &r : db::select(QStringLiteral("SELECT 入库单编号, 票据编号 FROM 票据 WHERE 入库单编号 = ? AND 开票日期 IS NOT NULL "
                                                      "AND 作废日期 IS NULL"),
                                       {outside::FakeEInvoiceService::invoiceCode()}))
        if (!m_einvoice->invoiceOf(r.text(0), r.text(1)))
            fail(QStringLiteral("e-invoice %1 %2 is recorded but the service never issued it").arg(r.text(0), r.text(1)));

    // Every paper number printed: issued or voided in the stock, none free.
    QSet<QString> printed;
    // Reprints add no new number, because printed is a set.
    for (const outside::VatDocument &doc : m_vat->documents())
        if (!doc.printed.isEmpty())
            printed << doc.printed;
    for (const QString &n : std::as_const(printed)) {
        const std::optional<db::Row> r = db::first(QStringLiteral("SELECT 开票日期, 作废日期 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"),
                                                   {kPrinterBook, n});
        // A printed number with neither 开票日期 nor 作废日期, or with no row at all, is left free in the
        // stock.
        if (!r || (r->isNull(QStringLiteral("开票日期")) && r->isNull(QStringLiteral("作废日期"))))
            fail(QStringLiteral("paper number %1 %2 printed by the VAT invoicing program is left free in the stock").arg(kPrinterBook, n));
    }
    // Nothing printed on the printer's paper that it never printed.
    for (const db::Row &r : db::select(QStringLiteral("SELECT 票据编号 FROM 票据 WHERE 入库单编号 = ? AND 开票日期 IS NOT NULL"), {kPrinterBook}))
        if (!printed.contains(r.text(0)))
            fail(QStringLiteral("paper number %1 %2 is issued but the VAT invoicing program never printed it").arg(kPrinterBook, r.text(0)));

    // What each bill and payment was issued for, and every paper handed out
    // or taken back (truthful_cashier_oracle.cpp).
    compareWhatWasIssued();
    // These comparisons read the same ledger, after the checks above.
    compareMonthsCollected();
    comparePapers();
    lifeCompare();
}

} // namespace model
