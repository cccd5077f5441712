// The VAT file interface and the VAT invoice dialog, driven from the
// cashier's window through its named controls against the fake invoicing
// program (tests/fakes/fake_vat_invoicer): printing with an answer, a
// refusal, no answer, a foreign result file first, a malformed line, the
// manual export, voiding skipped numbers; recording without printing with
// pre-numbered and custom bills, and without a bill.
#include "collection/bill_stock.h"
#include "collection/collection_recording.h"
#include "collection/frm增值税发票打印.h"
#include "collection/frm停车费收费.h"
#include "collection/invoice_lines.h"
#include "collection/vat_interface.h"
#include "common/db.h"
#include "common/grid.h"
#include "common/http_post.h"
#include "common/ledger_guards.h"
#include "common/login_state.h"
#include "common/office_scope.h"
#include "common/schema.h"
#include "common/message_box.h"
#include "collection/printed_bills.h"
#include "collection/vat_export_answer.h"
#include "settlement/kept_bills.h"
#include "settlement/tax_control_store.h"
#include "fakes/fake_vat_invoicer.h"
#include "fakes/fake_http_server.h"
#include "platform/clock.h"
#include "platform/file_locations.h"
#include "support/desk_clock.h"
#include "support/ledger_invariants.h"
#include "support/lock_holder.h"
#include "support/sqlite_locks.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QPushButton>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QStringEncoder>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace collection;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool waitUntil(const std::function<bool()> &done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

} // namespace

TEST(VatInterface, ImportFileIsTheSampleByteForByte)
{
    VatInvoice v;
    v.document = DocumentNumber(888, 1);
    v.buyer[0] = QStringLiteral("郑浩&<公司>");
    v.buyer[1] = QStringLiteral("91440300MA5");
    v.buyer[2] = QStringLiteral("深圳市滨江路1号 0755-1234");
    v.buyer[3] = QStringLiteral("招商银行 6225");
    v.buyer[4] = QStringLiteral("备注");
    v.issuer = QStringLiteral("张敏");
    v.version = QStringLiteral("10.0");
    v.lines << VatInvoiceLine{QStringLiteral("月租停车费"), QStringLiteral("202610-12"), QStringLiteral("月"), QStringLiteral("3"),
                              QStringLiteral("283.018868"), QStringLiteral("849.06"), QStringLiteral("0.06"), QStringLiteral("50.94"),
                              QStringLiteral("3040502020200000000")}
            << VatInvoiceLine{QStringLiteral("临时停车费"), QString(), QStringLiteral("月"), QStringLiteral("1"),
                              QStringLiteral("47.169811"), QStringLiteral("47.17"), QStringLiteral("0.06"), QStringLiteral("2.83"),
                              QStringLiteral("3040502020200000000")};
    const QByteArray sample = readAll(QStringLiteral(VT_TEST_DATA "/vat_import_sample.XML"));
    ASSERT_FALSE(sample.isEmpty());
    EXPECT_EQ(BuildImportFile(v), sample);
}

// The payer's texts in the GBK import file: each corpus text is written so
// that the invoicing program reads it back exactly, or refused with a message
// naming the field before a file is written.
TEST(VatInterface, ThePayersTextsReachTheImportFileExactlyOrAreRefused)
{
    struct Case
    {
        const char *name;
        QString text;
        bool written;
    };
    const Case cases[] = {
        {"quotes", QStringLiteral("O'Brien \"车\" `x`"), true},
        {"markup", QStringLiteral("<Gfmc>A&B</Gfmc>"), true},
        {"injection", QStringLiteral("'; drop table 票据; --"), true},
        {"wildcards", QStringLiteral("100%_车\\_%"), true},
        {"10,000 characters", QString(10000, u'长'), true},
        {"emoji", QStringLiteral("车🚗"), false},
        {"outside GBK", QStringLiteral("王𠀀"), false},
        {"line break", QStringLiteral("一\r\n二"), false},
        {"NUL", QStringLiteral("a") + QChar(u'\0'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VatInvoice v;
        v.document = QStringLiteral("88800000001");
        v.buyer[0] = c.text;
        const QString refusal = ImportFileRefusal(v);
        EXPECT_EQ(refusal.isEmpty(), c.written) << refusal.toStdString();
        if (!c.written) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("“名称”"))) << refusal.toStdString();
            continue;
        }
        // Values stand between the tags exactly as typed.
        EXPECT_TRUE(FromGbk(BuildImportFile(v)).contains(QStringLiteral("\r\n<Gfmc>") + c.text + QStringLiteral("</Gfmc>\r\n")));
    }
    EXPECT_EQ(OutsideGbkAt(QStringLiteral("停车费ABC")), -1);
    EXPECT_EQ(OutsideGbkAt(QStringLiteral("停🚗")), 1);
    EXPECT_EQ(OutsideGbkAt(QStringLiteral("ab") + QChar(0xD800)), 2);   // half a pair
    // The relay's check gives the same answer.
    for (const QString &t : {QStringLiteral("停车费ABC"), QStringLiteral("停🚗"), QStringLiteral("a™"), QStringLiteral("𠀀"),
                             QString(QChar(0xDC00)) + u'a', QString()})
        EXPECT_EQ(FitsGbk(t), OutsideGbkAt(t) < 0) << t.toStdString();
}

TEST(VatInterface, DocumentNumbersAndResultLines)
{
    EXPECT_EQ(DocumentNumber(888, 1), "88800000001");
    EXPECT_EQ(DocumentNumber(7, 123456789), "7123456789");
    struct Case
    {
        const char *line;
        VatResult::Status status;
        const char *number;
    } cases[] = {
        {"开票结果：88800000001：1，开票成功，12345678\r\n第二行", VatResult::Issued, "12345678"},
        {"开票结果：88800000001：0，开票失败", VatResult::NotIssued, ""},
        {"开票结果：88800000001：0.00，开票失败", VatResult::NotIssued, ""},
        {"开票结果:88800000001:1,开票成功,12345678", VatResult::Malformed, ""},   // ASCII separators do not count
        {"开票结果：88800000001", VatResult::Malformed, ""},
        {"开票结果：88800000001：成功，，1", VatResult::Malformed, ""},
        {"开票结果：88800000001：1，开票成功", VatResult::Malformed, ""},
        {"", VatResult::Malformed, ""},
    };
    for (const Case &c : cases) {
        const VatResult r = ParseResultFile(ToGbk(QString::fromUtf8(c.line)));
        EXPECT_EQ(r.status, c.status) << c.line;
        EXPECT_EQ(r.number, QString::fromUtf8(c.number)) << c.line;
    }
}

TEST(VatInterface, DirectoryFileOfFourLines)
{
    QTemporaryDir dir;
    locations::setDataFolder(dir.path());
    EXPECT_FALSE(ReadVatInterfaceDirs(QStringLiteral("滨江花园")));
    ASSERT_TRUE(WriteVatInterfaceDirs(QStringLiteral("滨江 花园"), {QStringLiteral("/x/导出"), QString(), QStringLiteral("/x/备份"), QString()}));
    // Named by the office name up to its first blank; GBK, CR LF, four lines.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("滨江.Cfg"))), ToGbk(QStringLiteral("/x/导出\r\n\r\n/x/备份\r\n\r\n")));
    QFile f(dir.filePath(QStringLiteral("两行.Cfg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToGbk(QStringLiteral("  /a,/b\r\n/c\r\n")));
    f.close();
    const VatInterfaceDirs d = *ReadVatInterfaceDirs(QStringLiteral("两行"));
    EXPECT_EQ(d.exportDir, "/a");
    EXPECT_EQ(d.writeBackDir, "/b");
    EXPECT_EQ(d.backupDir, "/c");
    EXPECT_EQ(d.manualDir, "");
}

// Every office name has one directory file of its own inside the data
// folder: ordinary names keep "<name>.Cfg" beside the other files; a name
// that cannot be a file name is written, encoded, in a folder of its own, so
// that it neither leads out of the data folder nor meets another name's file.
TEST(VatInterface, EveryOfficeNameHasOneFileInsideTheDataFolder)
{
    QTemporaryDir outer;
    const QString data = QDir(outer.path()).filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QString before = locations::dataFolder();
    locations::setDataFolder(data);
    const QString longName(100, QChar(u'区'));
    const struct
    {
        QString name, file;   // file: relative to the data folder; empty: not checked
    } cases[] = {
        {QStringLiteral("滨江花园"), QStringLiteral("滨江花园.Cfg")},
        {QStringLiteral("滨江 花园"), QStringLiteral("滨江.Cfg")},
        {QStringLiteral("50%~a"), QStringLiteral("50%~a.Cfg")},
        {QStringLiteral("a%2Fb"), QStringLiteral("a%2Fb.Cfg")},
        {QStringLiteral("东区/一期"), QStringLiteral("VatCfg/东区%2F一期.Cfg")},
        {QStringLiteral("../外面"), QStringLiteral("VatCfg/%2E%2E%2F外面.Cfg")},
        {QStringLiteral("a\\b"), QStringLiteral("VatCfg/a%5Cb.Cfg")},
        {QStringLiteral("."), QStringLiteral("VatCfg/%2E.Cfg")},
        {QStringLiteral(".."), QStringLiteral("VatCfg/%2E%2E.Cfg")},
        {QStringLiteral(".a%b"), QStringLiteral("VatCfg/%2Ea%25b.Cfg")},
        {QStringLiteral("a/b"), QStringLiteral("VatCfg/a%2Fb.Cfg")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("VatCfg/%2Fetc%2Fpasswd.Cfg")},
        {QString(244, u'a'), QString(244, u'a') + QStringLiteral(".Cfg")},   // the longest kept as it is
        {QString(245, u'a'), {}},
        {longName, {}},
        {longName + u'甲', {}},
    };
    QSet<QString> files;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = VatCfgPath(c.name);
        const QString relative = QDir(data).relativeFilePath(path);
        if (!c.file.isEmpty())
            EXPECT_EQ(relative, c.file);
        EXPECT_FALSE(relative.startsWith(QStringLiteral(".."))) << relative.toStdString();
        EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 248);
        EXPECT_FALSE(files.contains(relative)) << "shared with another name";
        files.insert(relative);
        const QString dir = QStringLiteral("/x/%1").arg(++n);
        ASSERT_TRUE(WriteVatInterfaceDirs(c.name, {dir, QString(), QString(), QString()}));
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    // Each name reads back its own file, and nothing was written outside.
    n = 0;
    for (const auto &c : cases) {
        const std::optional<VatInterfaceDirs> d = ReadVatInterfaceDirs(c.name);
        ASSERT_TRUE(d) << c.name.toStdString();
        EXPECT_EQ(d->exportDir, QStringLiteral("/x/%1").arg(++n)) << c.name.toStdString();
    }
    EXPECT_EQ(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("data")});
    locations::setDataFolder(before);
}

namespace {

class PrintingTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logInAsDemoCashier();
        clock_::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        root = m_dir.filePath(QStringLiteral("vat"));
        dirs = {root + QStringLiteral("/export"), root + QStringLiteral("/writeback"), root + QStringLiteral("/backup"),
                root + QStringLiteral("/manual")};
        for (const QString &d : {dirs.exportDir, dirs.writeBackDir, dirs.backupDir})
            QDir().mkpath(d);
        ASSERT_TRUE(WriteVatInterfaceDirs(QStringLiteral("滨江花园"), dirs));
        sql(QStringLiteral("UPDATE 设置管理处 SET 编号字 = '888', 起始编号 = 1 WHERE GYD_DH = '01'"));
        frm增值税发票打印::waitSeconds = 20;
    }
    void TearDown() override
    {
        if (fake.state() != QProcess::NotRunning) {
            fake.kill();
            fake.waitForFinished();
        }
        delete w;
        QCoreApplication::processEvents();
        DemoDbTest::TearDown();
    }
    // 待核实事项 as the earlier program made it: without the columns that
    // name a kept bill by key (or, with `keyed`, with them but without those
    // that came after).
    void makeHoldsTableOfTheEarlierProgram(bool keyed)
    {
        sql(QStringLiteral("DROP TABLE 待核实事项"));
        sql(QStringLiteral("CREATE TABLE 待核实事项 (ID %1, 类型 VARCHAR(20) NOT NULL, DJ_ID BIGINT NOT NULL, 月份 VARCHAR(400), "
                           "金额 NUMERIC(19,4), 明细 VARCHAR(400), 请求内容 TEXT, 发生时间 %2 NOT NULL, 经办人 VARCHAR(50), "
                           "核实人 VARCHAR(50), 核实时间 %2, 核实结果 VARCHAR(100)%3)")
                .arg(isPostgres() ? QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                  : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
                     isPostgres() ? QStringLiteral("TIMESTAMP(0)") : QStringLiteral("TEXT"),
                     keyed ? QStringLiteral(", 票据入库单编号 VARCHAR(50), 票据编号 VARCHAR(50), 票据用途 VARCHAR(20)")
                           : QString()));
    }

    // After 收款确定: 00012004 was never offered as the collection's bill,
    // nor issued.
    void expectNeverOfferedAsTheCollectionsBill()
    {
        for (const QString &t : shown.texts())
            EXPECT_FALSE(t.contains(QStringLiteral("是否按这张票据记录收款"))) << t.toStdString();
        EXPECT_FALSE(issued("00012004"));
    }

    void startFake(const QString &mode, const QString &number = QStringLiteral("00012004"))
    {
        fake.start(QStringLiteral(FAKE_VAT_INVOICER), {dirs.exportDir, dirs.writeBackDir, mode, number});
        ASSERT_TRUE(fake.waitForStarted());
    }
    void remember(const QString &type)
    {
        QFile f(locations::dataFile(QStringLiteral("ZPDYPJLX.INI")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(type.toUtf8() + "\r\n");
    }
    // The panel, with the remembered VAT type and an invoicing program that
    // never answers a one-second wait.
    void openPanelUnanswered()
    {
        remember(QStringLiteral("FP01 增值税普通发票"));
        frm增值税发票打印::waitSeconds = 1;
        startFake(QStringLiteral("silent"));
        openPanel();
    }
    // The cashier's window with 郑浩's three months in the invoice panel.
    void openPanel()
    {
        w = new frm停车费收费;
        w->show();
        auto *offices = c<QComboBox>("Combo9");
        const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        auto *tree = c<QTreeWidget>("TreeView1");
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(QStringLiteral("005 ")))
                Q_EMIT tree->itemClicked(*it, 0);
        ui::click(w, QStringLiteral("Command2"));
        ASSERT_TRUE(c<QFrame>("Picture4")->isVisible());
    }
    // Presses "收款确定及发票处理"; `script` drives the VAT dialog while it is open.
    void confirmPrinting(const std::function<void(frm增值税发票打印 *)> &script)
    {
        bool ran = false;
        QTimer::singleShot(0, w, [&] {
            auto *d = dynamic_cast<frm增值税发票打印 *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            ran = true;
            script(d);
            if (d->isVisible())
                d->reject();
            // A script stopped by a failed check may leave the dialog asking
            // before it closes: it is closed anyway so the test ends.
            if (d->isVisible())
                d->done(QDialog::Rejected);
        });
        // "是否要开始打印票据？" opens with 否: a test that scripts no answers
        // of its own answers 是 to it here.
        if (shown.pendingAnswers() == 0)
            shown.answer(msg::Yes);
        ui::click(w, QStringLiteral("Command12"));
        EXPECT_TRUE(ran);
    }
    // "收款确定及发票处理" answered 是 at its question (否 is the default)
    // unless the test scripted its own answers.
    void pressConfirm()
    {
        if (shown.pendingAnswers() == 0)
            shown.answer(msg::Yes);
        ui::click(w, QStringLiteral("Command12"));
    }
    // "批量导出文件", then the wait until the answer's number is located.
    ::testing::AssertionResult exportedAndLocated(frm增值税发票打印 *d)
    {
        pressIn(d, "Command1");
        if (waitUntil([&] { return d->Command2->isEnabled(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no number located; shown:\n" << shown.texts().join(u'\n').toStdString();
    }
    template <class T = QWidget>
    T *c(const char *name) { return ui::control<T>(w, QString::fromUtf8(name)); }
    static void pressIn(QWidget *d, const char *name) { ui::click(d, QString::fromUtf8(name)); }
    QString billOf(qint64 zjId)
    {
        const db::Row r = *db::first(QStringLiteral("SELECT 票据入库单编号, 发票号码 FROM WYZJ WHERE ZJ_ID = ?"), {zjId});
        return r.text(0) + u'/' + r.text(1);
    }
    // The reloaded receivables show every month up to `month` as collected.
    void expectPaidUpTo(const char *month)
    {
        ASSERT_FALSE(w->state().receivables.isEmpty());
        for (const ReceivableRow &r : w->state().receivables)
            EXPECT_EQ(r.tick == Tick::Collected, r.年月 <= QString::fromUtf8(month)) << r.年月.toStdString();
        EXPECT_EQ(ui::text(w, QStringLiteral("Label1(11)")), QStringLiteral("停车费已缴纳到 ") + QString::fromUtf8(month).left(4) +
                                                                   u'-' + QString::fromUtf8(month).mid(4));
    }
    // "无需打印票据" with the book FP2026-0101: its first free number 00012004.
    void recordFromBook(const char *firstFree = "00012004")
    {
        auto *check6 = c<QCheckBox>("Check6");
        check6->setChecked(true);
        Q_EMIT check6->clicked(true);
        auto *books = c<QComboBox>("Combo5");
        books->setCurrentIndex(books->findText(QStringLiteral("FP2026-0101"), Qt::MatchStartsWith));
        Q_EMIT books->activated(books->currentIndex());
        ASSERT_EQ(c<QComboBox>("Combo8")->currentText(), QString::fromUtf8(firstFree));
    }
    // 00012004 issued in advance (" 预开票据", recorded without printing) for
    // 郑浩's three months, which stay unpaid and carry its number; no money
    // came, so no collection is said done.
    void issueInAdvance()
    {
        c<QCheckBox>("Check2")->setChecked(true);
        recordFromBook();
        shown.clear();
        pressConfirm();
        ASSERT_EQ(shown.texts(), (QStringList{"确定无需打印发票？", "预开票据记录处理完成！所选月份还没有收款"}));
        ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004' AND ZJ_SKRQ IS NULL AND DJ_ID = 1")), 3);
        ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 预开 = 1 AND 金额 = 900")), 1);
    }
    // A later window (or another workstation) with the same payer's panel.
    void reopenPanel()
    {
        delete w;
        w = nullptr;
        openPanel();
        shown.clear();
    }
    // What the bills, the ledger and the holds hold.
    QStringList billsAndLedger()
    {
        QStringList out;
        for (const QString &q : {QStringLiteral("SELECT * FROM 票据 ORDER BY ID"), QStringLiteral("SELECT * FROM 票据开票数据 ORDER BY ID"),
                                 QStringLiteral("SELECT * FROM WYZJ ORDER BY ZJ_ID"), QStringLiteral("SELECT * FROM 待核实事项 ORDER BY ID")})
            for (const db::Row &r : db::select(q)) {
                QStringList cells;
                for (int i = 0; i < r.count(); ++i)
                    cells << r.text(i);
                out << cells.join(u'|');
            }
        return out;
    }
    // What the collection of 郑浩's three months under 00012004 holds when
    // the export that printed it went on the 14th at 6 %: the invoice dated
    // and the months collected on the 14th, its line and tax at 6 %, whatever
    // day and rate it is when its answer is read. `withdrawn`: the export
    // was taken back with the recording (resumed), nothing of it left.
    void expectRecordedAsSent(bool withdrawn = true)
    {
        const InvoiceLine sent = PricedLine(Money::fromYuan(300), 3, *Money::parse(QStringLiteral("0.06")));
        const auto bill = db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012004'"));
        ASSERT_TRUE(bill);
        ASSERT_FALSE(bill->isNull("开票日期")) << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(bill->dateTime("开票日期").date(), QDate(2026, 12, 14));
        EXPECT_EQ(bill->date("收款日期"), QDate(2026, 12, 14));
        EXPECT_EQ(bill->money("税额"), sent.税额);
        const db::Rows lines = db::select(QStringLiteral("SELECT * FROM 票据开票数据 WHERE 票据ID = ?"), {bill->toInt("ID")});
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first().money("税率"), sent.税率);
        EXPECT_EQ(lines.first().money("税额"), sent.税额);
        EXPECT_EQ(lines.first().money("不含税金额"), sent.不含税金额);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012004' AND ZJ_SKRQ = ?"),
                        {db::dateValue(QDate(2026, 12, 14))}),
                  3);
        EXPECT_EQ(openMarks(), 0);
        for (const char *table : {"待核实事项导出", "待核实事项开票数据", "待核实事项开票应收"})
            if (withdrawn)
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(table))), 0) << table;
        for (const QString &v : testdb::LedgerViolations())
            ADD_FAILURE() << v.toStdString();
    }
    int openMarks() { return count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")); }
    void chooseNoBillRecord()
    {
        auto *types = c<QComboBox>("Combo4");
        types->setCurrentIndex(types->count() - 1);
        Q_EMIT types->activated(types->currentIndex());
        ASSERT_EQ(types->currentText(), "不记录票据信息");
    }
    void clickRow(int row)
    {
        auto *grid = c<FlexGrid>("MSFlexGrid1");
        grid->setCurrentCell(row, 1);
        Q_EMIT grid->cellClicked(row, 1);
    }
    int count(const QString &sqlText, const QVariantList &binds = {}) { return db::scalar(sqlText, binds).toInt(); }
    int serial() { return db::scalar(QStringLiteral("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = '01'")).toInt(); }
    bool issued(const char *number)
    {
        return !db::first(QStringLiteral("SELECT 开票日期 FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = ?"),
                          {QString::fromUtf8(number)})
                    ->isNull(QStringLiteral("开票日期"));
    }

    frm停车费收费 *w = nullptr;
    msg::Recorder shown;
    QProcess fake;
    QString root;
    VatInterfaceDirs dirs;
};

} // namespace

TEST_P(PrintingTest, PrintedThroughTheInvoicingProgramAndRecorded)
{
    startFake(QStringLiteral("success"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        EXPECT_EQ(d->Label1_0->text(), "发票类型：FP01 增值税普通发票");
        EXPECT_EQ(d->MSFlexGrid1->textMatrix(1, 1), "202610,202611,202612");
        EXPECT_EQ(d->MSFlexGrid1->textMatrix(1, 8), "3040502020200000000");
        EXPECT_EQ(d->MSFlexGrid2->textMatrix(1, 1), "郑浩【粤B1A001】");
        // No remembered type yet: choosing one offers to remember it.
        d->Combo1->setCurrentIndex(d->Combo1->findText(QStringLiteral("FP01 "), Qt::MatchStartsWith));
        Q_EMIT d->Combo1->activated(d->Combo1->currentIndex());
        pressIn(d, "Command1");
        EXPECT_FALSE(d->Command1->isEnabled());
        EXPECT_TRUE(d->waiting());   // the window is not blocked meanwhile
        ASSERT_TRUE(waitUntil([&] { return d->Command2->isEnabled(); })) << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(d->Text1->text(), "00012004");
        EXPECT_EQ(d->Combo2->currentText(), "FP2026-0101");
        EXPECT_EQ(d->documentNumber(), "88800000001");
        pressIn(d, "Command2");
    });
    EXPECT_EQ(readAll(locations::dataFile(QStringLiteral("ZPDYPJLX.INI"))), "FP01 增值税普通发票\r\n");
    const QString import = dirs.exportDir + QStringLiteral("/88800000001.XML");
    const QString text = FromGbk(readAll(import));
    EXPECT_TRUE(text.contains(QStringLiteral("<Spmc>月租停车费</Spmc>\r\n<Ggxh>202610,202611,202612</Ggxh>"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("</Kp>\r\n")));
    EXPECT_EQ(serial(), 2);
    EXPECT_TRUE(issued("00012004"));
    // The export's mark went with the recording of its bill.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项")), 0);
    const db::Row bill = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_TRUE(bill.isNull("无需打印票据"));   // a printed bill keeps it
    EXPECT_EQ(bill.money("金额"), Money::fromYuan(900));
    const db::Row line = *db::first(QStringLiteral("SELECT * FROM 票据开票数据 WHERE 票据ID = 200004"));
    EXPECT_EQ(line.text("不含税单价"), isPostgres() ? "283.018868" : "283.018868");
    for (qint64 zj : {200010, 200011, 200012})
        EXPECT_EQ(billOf(zj), "FP2026-0101/00012004");
    // The months show as paid, the panel is closed and the lines are empty.
    expectPaidUpTo("202612");
    EXPECT_FALSE(c<QFrame>("Picture4")->isVisible());
    EXPECT_EQ(c<FlexGrid>("MSFlexGrid3")->rows(), 1);
    EXPECT_EQ(ui::text(w, QStringLiteral("Text1(1)")), "0");
}

TEST_P(PrintingTest, AForeignResultFileIsNotTakenForThisOne)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("foreign"), QStringLiteral("00012005"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        EXPECT_EQ(d->Text1->text(), "00012005");
        // The number skipped before it is offered for voiding, without a box
        // over a location that succeeded.
        ASSERT_EQ(d->List1->count(), 1);
        EXPECT_EQ(d->List1->item(0)->text(), "00012004");
        EXPECT_FALSE(shown.texts().contains(QStringLiteral("请核对票据入库单编号")));
        EXPECT_TRUE(d->Label1_5->text().startsWith(QStringLiteral("请核对票据入库单编号"))) << d->Label1_5->text().toStdString();
        // A book chosen by hand is checked by the cashier: that says so.
        Q_EMIT d->Combo2->activated(0);
        EXPECT_EQ(shown.last(), "请核对票据入库单编号");
        EXPECT_TRUE(d->Command2->isEnabled());
        pressIn(d, "Command2");
    });
    EXPECT_TRUE(issued("00012005"));
    EXPECT_FALSE(issued("00012004"));
    // The other document's file is left where it was.
    EXPECT_TRUE(QFile::exists(dirs.writeBackDir + QStringLiteral("/77700000001_开票结果.txt")));
}

// The invoicing program answers with a number the stock has issued already
// (周涛's valid bill): the location fails, and the export's mark never keeps
// that number as this export's bill, by key or by its text. The next
// collection of these months asks about the export by its document; 周涛's
// bill is never said to be voided.
TEST_P(PrintingTest, AnAnswerNamingAnotherPayersBillIsNeverKeptAsThisExportsBill)
{
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = ?, 开票部门编号 = 'D01', 付款人 = '周涛', 开票人 = '张敏', 金额 = 300, 预开 = 0, "
                       "收款日期 = '2025-09-05', 收款人 = '张敏', 收款方式 = '现金', DJ_ID = 3 WHERE ID = 200006"),
        {db::dateTimeValue(QDateTime(QDate(2025, 9, 5), QTime(10, 0)))});
    sql(QStringLiteral("UPDATE WYZJ SET 发票号码 = '00012006', 票据入库单编号 = 'FP2026-0101' WHERE ZJ_ID = 200026"));
    const QStringList otherBill = [] {
        QStringList cells;
        const db::Row r = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200006"));
        for (int i = 0; i < r.count(); ++i)
            cells << r.text(i);
        return cells;
    }();
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"), QStringLiteral("00012006"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        EXPECT_TRUE(waitUntil([&] { return shown.texts().contains(QStringLiteral("票据定位失败，请核对票据的编号是否正确")); }))
            << shown.texts().join(u'\n').toStdString();
        EXPECT_FALSE(d->Command2->isEnabled());
        shown.answer(msg::Yes);   // close without recording the invoice printed
        d->reject();
    });
    const auto mark = db::first(QStringLiteral("SELECT * FROM 待核实事项 WHERE 核实时间 IS NULL"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isNull("票据入库单编号"));
    EXPECT_TRUE(mark->isNull("票据编号"));
    EXPECT_TRUE(mark->text("明细").startsWith("单据号 ")) << mark->text("明细").toStdString();
    EXPECT_TRUE(mark->text("明细").contains("00012006，未能定位")) << mark->text("明细").toStdString();

    // The answer was read (and stored with the mark): the export is not
    // resumed to read it again, it is asked about as the invoice answered.
    EXPECT_EQ(mark->text("回写号码"), "00012006");
    reopenPanel();
    shown.answer(msg::Yes);   // 是否要开始打印票据？; 否 to the export asked about
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_GE(shown.texts().size(), 2);
    EXPECT_TRUE(shown.texts().at(1).startsWith("所选月份已打印过票据 单据号 ")) << shown.texts().at(1).toStdString();
    for (const QString &t : shown.texts())
        EXPECT_FALSE(t.contains("已打印过票据 00012006") || t.contains("票据 00012006") || t.contains("FP2026-0101 00012006"))
            << t.toStdString();
    QStringList now;
    const db::Row r = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200006"));
    for (int i = 0; i < r.count(); ++i)
        now << r.text(i);
    EXPECT_EQ(now, otherBill);
}

// A kept bill names its bill of the stock by key only while that number is
// free and kept by no other: a number taken meanwhile is told, never keyed.
TEST_P(PrintingTest, AKeptBillNamesOnlyAFreeNumberByKey)
{
    PrintedBill b;
    b.DJ_ID = 1;
    b.receivables = {200010};
    b.amount = Money::fromYuan(300);
    b.batch = QStringLiteral("FP2026-0101");
    b.number = QStringLiteral("00012004");
    b.what = QStringLiteral("票据已打印，收款没有记录");
    b.user = QStringLiteral("张敏");
    b.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    const qint64 free = KeepPrintedBill(b);
    EXPECT_EQ(db::first(QStringLiteral("SELECT 票据编号 FROM 待核实事项 WHERE ID = ?"), {free})->text(0), "00012004");
    // The same number for another collection: kept by the first one.
    b.receivables = {200011};
    const qint64 second = KeepPrintedBill(b);
    const db::Row r = *db::first(QStringLiteral("SELECT * FROM 待核实事项 WHERE ID = ?"), {second});
    EXPECT_TRUE(r.isNull("票据编号"));
    EXPECT_EQ(r.text("明细"), "FP2026-0101 00012004（票据中该号码已被使用，不是这张票据）");
    // A number issued meanwhile, told by the update: no key either.
    sql(QStringLiteral("UPDATE 票据 SET 作废日期 = '2026-12-14', 作废原因 = '打印错误', 作废人 = '1001' WHERE ID = 200005"));
    EXPECT_TRUE(UpdatePrintedBill(second, QStringLiteral("FP2026-0101"), QStringLiteral("00012005"), QStringLiteral("增值税发票已开出")));
    EXPECT_TRUE(db::first(QStringLiteral("SELECT 票据编号 FROM 待核实事项 WHERE ID = ?"), {second})->isNull(0));
    sql(QStringLiteral("DELETE FROM 待核实事项应收"));
    sql(QStringLiteral("DELETE FROM 待核实事项"));
}

// The invoicing program may pause between the parts of its answer longer than
// a reader waits for a file to stop changing; the half already written cannot
// be read, so it is not yet taken for an unreadable answer.
TEST_P(PrintingTest, AnAnswerWrittenWithAPauseIsReadWhole)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("stalling"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        EXPECT_EQ(d->Text1->text(), "00012004");
        pressIn(d, "Command2");
    });
    EXPECT_EQ(shown.texts(), (QStringList{"是否要开始打印票据？"}));
    EXPECT_TRUE(shown.shown().first().defaultNo) << "Enter alone would print";
    EXPECT_TRUE(issued("00012004"));
}

TEST_P(PrintingTest, ARefusalOrAMalformedAnswerRecordsNothing)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    for (const QString mode : {QStringLiteral("failure"), QStringLiteral("malformed")}) {
        SCOPED_TRACE(mode.toStdString());
        startFake(mode);
        openPanel();
        shown.clear();
        confirmPrinting([&](frm增值税发票打印 *d) {
            pressIn(d, "Command1");
            if (mode == QStringLiteral("failure")) {
                ASSERT_TRUE(waitUntil([&] { return shown.texts().contains(QStringLiteral("批量导出失败")); }));
            } else {
                // An answer that cannot be read is not a refusal: the invoice
                // may be printed, so the cashier is told so and may locate it;
                // "导出失败" is the way back to another export.
                ASSERT_TRUE(waitUntil([&] { return d->Picture1->isVisible(); }));
                ASSERT_FALSE(shown.texts().contains(QStringLiteral("批量导出失败")));
                EXPECT_TRUE(shown.last().startsWith(QStringLiteral("开票软件回写的开票结果无法识别")));
                EXPECT_TRUE(shown.last().contains(QStringLiteral("可能已经开出")));
                EXPECT_TRUE(shown.last().contains(QStringLiteral("88800000002")));
                EXPECT_TRUE(d->Command7->isVisible());
                EXPECT_FALSE(d->Command1->isEnabled());
                EXPECT_FALSE(d->Command2->isEnabled());
                // Esc does not close it unasked.
                d->reject();   // unanswered: 否, the default
                EXPECT_TRUE(d->isVisible());
                EXPECT_TRUE(shown.shown().last().defaultNo);
                EXPECT_TRUE(shown.last().contains(QStringLiteral("可能已经开出")) &&
                            shown.last().contains(QStringLiteral("是否仍要关闭"))) << shown.last().toStdString();
                shown.answer(msg::Yes);
                pressIn(d, "Command7");
                EXPECT_FALSE(d->Picture1->isVisible());
            }
            EXPECT_TRUE(d->Command1->isEnabled());
            EXPECT_TRUE(d->Command5->isEnabled());
            EXPECT_FALSE(d->Command2->isEnabled());
        });
        EXPECT_FALSE(issued("00012004"));
        EXPECT_EQ(billOf(200010), "/");
        // Refused, or said failed after the unreadable answer: the export's
        // mark is taken back.
        EXPECT_EQ(openMarks(), 0);
        // Nothing recorded: the panel stays open and no white list is offered.
        EXPECT_TRUE(c<QFrame>("Picture4")->isVisible());
        fake.kill();
        fake.waitForFinished();
        delete w;
        w = nullptr;
    }
    // Each export took a number of its own.
    EXPECT_EQ(serial(), 3);
}

TEST_P(PrintingTest, NoAnswerAsksAndCanTurnToTheManualExport)
{
    openPanelUnanswered();
    // Yes to printing; after the wait: go on printing (Yes), manual mode (Yes).
    shown.answer(msg::Yes);
    shown.answer(msg::Yes);
    shown.answer(msg::Yes);
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(waitUntil([&] { return d->Command6->isVisible(); }, 10000));
        EXPECT_TRUE(shown.texts().contains(QStringLiteral("税控盘软件无反应，请确定开票软件是否正常\r\n\r\n是否要继续打印？")));
        // Manual: the same document lies in the manual directory only; the
        // cashier types the printed number and presses Enter.
        EXPECT_TRUE(QFile::exists(dirs.manualDir + QStringLiteral("/88800000001.XML")));
        EXPECT_FALSE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000001.XML")));
        EXPECT_FALSE(d->Command2->isEnabled());
        pressIn(d, "Command6");
        d->Text1->setText(QStringLiteral("00012007"));
        Q_EMIT d->Text1->returnPressed();
        ASSERT_TRUE(d->Command2->isEnabled());
        EXPECT_EQ(d->List1->count(), 3);
        // Editing the number after it was located withdraws "打印完成".
        d->Text1->setText(QStringLiteral("00012008"));
        Q_EMIT d->Text1->textEdited(d->Text1->text());
        EXPECT_FALSE(d->Command2->isEnabled());
        d->Text1->setText(QStringLiteral("00012007"));
        Q_EMIT d->Text1->returnPressed();
        // Two of the three skipped numbers were spoilt in the printer; one
        // of them was issued at another workstation meanwhile.
        d->List1->item(0)->setSelected(true);
        d->List1->item(1)->setSelected(true);
        d->List1->item(2)->setSelected(true);
        sql(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-14 09:00:00', 金额 = 0, DJ_ID = 2 WHERE ID = 200006"));
        pressIn(d, "Command4");
        EXPECT_EQ(shown.last(), "已作废 00012004、00012005；00012006 没有作废（已在其他地方开出、作废或保留为已打印票据）");
        EXPECT_EQ(d->List1->count(), 0);
        pressIn(d, "Command2");
    });
    EXPECT_TRUE(issued("00012007"));
    // The file imported by hand has served: it cannot be imported twice.
    EXPECT_EQ(QDir(dirs.manualDir).entryList(QDir::Files), QStringList());
    const db::Row voided = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_EQ(voided.text("作废原因"), "打印错误");
    EXPECT_EQ(voided.text("作废人"), "1001");
    EXPECT_FALSE(db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200005"))->isNull("作废日期"));
    EXPECT_TRUE(db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200006"))->isNull("作废日期"));
    EXPECT_EQ(billOf(200012), "FP2026-0101/00012007");
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = NULL, 金额 = NULL, DJ_ID = NULL WHERE ID = 200006"));
}

// A number printed for another collection and kept as printed and not
// recorded (the bill is with that customer) is no skipped number: it is not
// offered under "可能是废票处理", and "标志为废票" never voids it.
TEST_P(PrintingTest, ANumberKeptForAnotherCollectionIsNotOfferedAsSkipped)
{
    PrintedBill other;
    other.DJ_ID = 2;
    other.receivables = {200025};
    other.amount = Money::fromYuan(300);
    other.batch = QStringLiteral("FP2026-0101");
    other.number = QStringLiteral("00012005");
    other.what = QStringLiteral("增值税发票已开出，还没有登记到收款中");
    other.user = QStringLiteral("李娜");
    other.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    KeepPrintedBill(other);
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"), QStringLiteral("00012007"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        QStringList skipped;
        for (int i = 0; i < d->List1->count(); ++i)
            skipped << d->List1->item(i)->text();
        EXPECT_EQ(skipped, (QStringList{"00012004", "00012006"}));
        // Located again (核对): this export's own mark names 00012007 now,
        // which stays the located number.
        Q_EMIT d->Text1->returnPressed();
        ASSERT_TRUE(d->Command2->isEnabled());
        // 00012006 is kept for another collection at another workstation
        // while the list shows it: "标志为废票" voids what is still free and
        // says which number it did not void.
        other.number = QStringLiteral("00012006");
        KeepPrintedBill(other);
        d->List1->item(1)->setSelected(true);
        pressIn(d, "Command4");
        EXPECT_EQ(shown.last(), "没有作废任何票据：00012006 没有作废（已在其他地方开出、作废或保留为已打印票据）");
        ASSERT_EQ(d->List1->count(), 1);
        d->List1->item(0)->setSelected(true);
        pressIn(d, "Command4");
        EXPECT_EQ(shown.last(), "作废处理完成：已作废 00012004");
        EXPECT_EQ(d->List1->count(), 0);
        pressIn(d, "Command2");
    });
    EXPECT_TRUE(issued("00012007"));
    EXPECT_TRUE(db::first(QStringLiteral("SELECT 作废日期 FROM 票据 WHERE ID = 200005"))->isNull(QStringLiteral("作废日期")));
    EXPECT_FALSE(db::first(QStringLiteral("SELECT 作废日期 FROM 票据 WHERE ID = 200004"))->isNull(QStringLiteral("作废日期")));
    EXPECT_TRUE(db::first(QStringLiteral("SELECT 作废日期 FROM 票据 WHERE ID = 200006"))->isNull(QStringLiteral("作废日期")));
}

TEST_P(PrintingTest, NoAnswerAndNoFurtherPrintingClosesWithoutABill)
{
    openPanelUnanswered();
    shown.answer(msg::Yes);
    shown.answer(msg::No);
    bool closed = false;
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        // A result file left empty by its writer is no answer: it does not
        // hold the dialog open.
        QFile empty(dirs.writeBackDir + QStringLiteral("/88800000001_开票结果.txt"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        closed = waitUntil([&] { return !d->isVisible(); }, 10000);
    });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(issued("00012004"));
    // The unanswered file is taken back, and the cashier told so.
    EXPECT_EQ(QDir(dirs.exportDir).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("已删除导入文件“"))) << shown.last().toStdString();
    EXPECT_EQ(openMarks(), 0);   // removed before anyone took it: nothing was issued
    EXPECT_TRUE(c<QFrame>("Picture4")->isVisible());
    EXPECT_TRUE(c<QPushButton>("Command16")->property("Tag").toString().isEmpty());
}

// A retry after "税控盘软件无反应", automatic or by hand, exports the same
// document again and leaves one import file: a slow invoicing program
// cannot print the collection twice.
TEST_P(PrintingTest, ARetryAfterNoAnswerKeepsOneImportFileUnderOneDocumentNumber)
{
    openPanelUnanswered();
    // Yes to printing; first wait: go on (Yes), not by hand (No); the
    // retry's wait: go on (Yes), by hand (Yes).
    for (const msg::Answer a : {msg::Yes, msg::Yes, msg::No, msg::Yes, msg::Yes})
        shown.answer(a);
    const auto files = [](const QString &dir) { return QDir(dir).entryList(QDir::Files); };
    const QStringList one{QStringLiteral("88800000001.XML")};
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(waitUntil([&] { return d->Command1->isEnabled(); }, 10000));
        EXPECT_EQ(files(dirs.exportDir), one);
        pressIn(d, "Command1");
        EXPECT_TRUE(d->waiting());
        EXPECT_EQ(files(dirs.exportDir), one);
        EXPECT_EQ(d->documentNumber(), "88800000001");
        ASSERT_TRUE(waitUntil([&] { return d->Command6->isVisible(); }, 10000));
        // By hand: the unread file has left the export directory.
        EXPECT_EQ(files(dirs.exportDir), QStringList());
        EXPECT_EQ(files(dirs.manualDir), one);
        EXPECT_TRUE(FromGbk(readAll(dirs.manualDir + QStringLiteral("/88800000001.XML")))
                        .contains(QStringLiteral("<Djh>88800000001</Djh>")));
        d->Text1->setText(QStringLiteral("00012004"));
        Q_EMIT d->Text1->returnPressed();
        ASSERT_TRUE(d->Command2->isEnabled());
        pressIn(d, "Command2");
    });
    EXPECT_TRUE(issued("00012004"));
    EXPECT_EQ(serial(), 2);
}

// An invoicing program that takes the file and does not answer may have
// issued the invoice: the cashier is told so before exporting again, and
// when closing.
TEST_P(PrintingTest, AFileTakenWithoutAnAnswerIsToldAsPerhapsIssued)
{
    openPanelUnanswered();
    // Printing (Yes); after the wait: go on (Yes), not by hand (No); export
    // again (No).
    for (const msg::Answer a : {msg::Yes, msg::Yes, msg::No, msg::No})
        shown.answer(a);
    const QString taken = QDir::toNativeSeparators(dirs.exportDir + QStringLiteral("/88800000001.XML"));
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(waitUntil([&] { return d->Command1->isEnabled(); }, 10000));
        ASSERT_TRUE(QFile::remove(dirs.exportDir + QStringLiteral("/88800000001.XML")));   // taken
        pressIn(d, "Command1");
        EXPECT_EQ(shown.last(), QStringLiteral("开票软件已取走导入文件“") + taken +
                                    QStringLiteral("”，但没有回写开票结果，这张发票可能已经开出。\r\n"
                                                   "请先在开票软件中查看单据号 88800000001 是否已开票。\r\n\r\n是否仍要重新导出？"));
        EXPECT_FALSE(d->waiting());
        EXPECT_TRUE(d->Command1->isEnabled());
        EXPECT_EQ(QDir(dirs.exportDir).entryList(QDir::Files), QStringList());
        // Exporting again may print a second invoice: Enter does not.
        EXPECT_TRUE(shown.shown().last().defaultNo);
        pressIn(d, "Command3");
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(shown.last().startsWith(QStringLiteral("开票软件已取走导入文件“") + taken)) << shown.last().toStdString();
    });
    EXPECT_FALSE(issued("00012004"));
    // The invoice that may exist is remembered for its months: the next
    // print of any of them, in any window, asks first.
    const auto h = db::first(QStringLiteral("SELECT * FROM 待核实事项 WHERE 核实时间 IS NULL"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->text(QStringLiteral("类型")), "已打印票据");
    EXPECT_EQ(h->text(QStringLiteral("明细")), "单据号 88800000001（可能已开出）");
    EXPECT_EQ(h->text(QStringLiteral("月份")), "202610,202611,202612");
}

// The answer to an export that came after the wait is read when the cashier
// exports again (instead of a second export) or cancels (instead of closing
// without the printed invoice).
class LateAnswerTest : public PrintingTest
{
protected:
    void thenPress(const char *next)
    {
        remember(QStringLiteral("FP01 增值税普通发票"));
        frm增值税发票打印::waitSeconds = 1;
        startFake(QStringLiteral("slow"));
        openPanel();
        for (const msg::Answer a : {msg::Yes, msg::Yes, msg::No})
            shown.answer(a);
        const QString file = dirs.exportDir + QStringLiteral("/88800000001.XML");
        confirmPrinting([&](frm增值税发票打印 *d) {
            pressIn(d, "Command1");
            ASSERT_TRUE(waitUntil([&] { return d->Command1->isEnabled(); }, 10000));
            // An empty file is no answer yet: the writer may not have begun.
            const QString answer = dirs.writeBackDir + QStringLiteral("/88800000001_开票结果.txt");
            ASSERT_TRUE(waitUntil([&] { return QFileInfo(answer).size() > 0; }, 10000));
            const QDateTime written = QFileInfo(file).lastModified();
            // The answer is there; reading it waits for its size to stay the
            // same for a second, which a one-second wait could cut short on a
            // busy machine (then the no-answer questions would come again).
            frm增值税发票打印::waitSeconds = 20;
            pressIn(d, next);
            EXPECT_TRUE(d->isVisible());
            ASSERT_TRUE(waitUntil([&] { return d->Command2->isEnabled(); }, 30000)) << shown.texts().join(u'\n').toStdString();
            EXPECT_EQ(d->Text1->text(), "00012004");
            EXPECT_EQ(QDir(dirs.exportDir).entryList(QDir::Files), QStringList{QStringLiteral("88800000001.XML")});
            EXPECT_EQ(QFileInfo(file).lastModified(), written);
            pressIn(d, "Command2");
        });
        EXPECT_TRUE(issued("00012004"));
        EXPECT_EQ(serial(), 2);
    }
};

TEST_P(LateAnswerTest, ReadInsteadOfASecondExport) { thenPress("Command1"); }

TEST_P(LateAnswerTest, ReadInsteadOfClosingWithoutIt) { thenPress("Command3"); }

// An invoice the invoicing program answered printed is never taken back as
// an export that failed: 导出失败, still offered from the turn to the manual
// export, leaves the export's record with its answer (and the months held
// by it) and says why.
TEST_P(LateAnswerTest, AnAnsweredExportIsNotTakenBackAsFailed)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    frm增值税发票打印::waitSeconds = 1;
    startFake(QStringLiteral("slow"));
    openPanel();
    // 是否要开始打印票据？ 是否要继续打印？ 是否要转成手动导出模式？
    for (const msg::Answer a : {msg::Yes, msg::Yes, msg::Yes})
        shown.answer(a);
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(waitUntil([&] { return d->Command7->isVisible(); }, 10000)) << shown.texts().join(u'\n').toStdString();
        const QString answer = dirs.writeBackDir + QStringLiteral("/88800000001_开票结果.txt");
        ASSERT_TRUE(waitUntil([&] { return fake_vat::printedAnswerWhole(answer); }, 15000));
        frm增值税发票打印::waitSeconds = 20;
        // Failed, the cashier thinks, and stops: the answer that came is
        // read all the same, and its number offered.
        shown.answer(msg::No);   // 是否继续尝试打印？
        pressIn(d, "Command7");
        ASSERT_TRUE(waitUntil([&] { return d->Command2->isEnabled(); }, 30000)) << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(d->Text1->text(), "00012004");
        ASSERT_TRUE(d->Command7->isVisible());
        ASSERT_TRUE(db::first(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 票据编号 = '00012004' AND 核实时间 IS NULL")));
        shown.clear();
        shown.answer(msg::No);   // 是否继续尝试打印？, should it be asked
        pressIn(d, "Command7");
        ASSERT_FALSE(shown.texts().isEmpty());
        EXPECT_TRUE(shown.texts().first().startsWith(QStringLiteral("开票软件已回写这次导出的开票结果（已开出，票据编号 00012004）")))
            << shown.texts().join(u'\n').toStdString();
        EXPECT_TRUE(d->isVisible());
        const auto h = db::first(QStringLiteral("SELECT 票据编号 FROM 待核实事项 WHERE 票据编号 = '00012004' AND 核实时间 IS NULL"));
        ASSERT_TRUE(h) << "the record of the printed invoice was withdrawn";
        // The printed invoice is then recorded as usual.
        pressIn(d, "Command2");
    });
    EXPECT_TRUE(issued("00012004"));
}

VT_DB_TESTS(LateAnswerTest);

// While an export is out, Esc and the close button ask before anything
// ends; cancelling removes the file the invoicing program has not answered
// and says so. A printed answer is named before the dialog may close.
TEST_P(PrintingTest, EscAndTheCloseButtonDoNotEndAnExportThatIsOut)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("silent"));
    openPanel();
    const QString waitingQuestion = QStringLiteral("正在等待开票软件回写开票结果（单据号 88800000001）。\r\n\r\n是否取消这次打印？");
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(d->waiting());
        // The wait says what it waits for and how to leave it.
        auto *hint = ui::control<QLabel>(d, QStringLiteral("waitHint"));
        EXPECT_TRUE(hint->isVisible());
        EXPECT_TRUE(hint->text().startsWith(QStringLiteral("正在等待开票软件回写开票结果（单据号 88800000001）"))) << hint->text().toStdString();
        EXPECT_TRUE(hint->text().endsWith(QStringLiteral("按 Esc 键可取消这次打印")));
        shown.answer(msg::No);
        ui::pressKey(d, Qt::Key_Escape);
        EXPECT_EQ(shown.last(), waitingQuestion);
        shown.answer(msg::No);
        d->close();
        EXPECT_EQ(shown.texts().count(waitingQuestion), 2);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(d->waiting());
        shown.answer(msg::Yes);
        ui::pressKey(d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(shown.last().contains(QDir::toNativeSeparators(dirs.exportDir + QStringLiteral("/88800000001.XML"))))
            << shown.last().toStdString();
    });
    EXPECT_EQ(QDir(dirs.exportDir).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(c<QPushButton>("Command16")->property("Tag").toString().isEmpty());
    EXPECT_FALSE(issued("00012004"));
    EXPECT_EQ(openMarks(), 0);

    // By hand: Esc asks too; "是" removes the manual file.
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command5");
        ASSERT_TRUE(d->Command6->isVisible());
        shown.answer(msg::No);
        ui::pressKey(d, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible());
        shown.answer(msg::Yes);
        d->close();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(QDir(dirs.manualDir).entryList(QDir::Files), QStringList());
    EXPECT_FALSE(issued("00012004"));
    EXPECT_EQ(openMarks(), 0);
    // 是 abandons a file that is out (the invoice may be printing): Enter
    // keeps the export, waiting or by hand.
    int cancelQuestions = 0;
    for (const msg::Shown &s : shown.shown())
        if (s.text.endsWith(QStringLiteral("是否取消这次打印？"))) {
            ++cancelQuestions;
            EXPECT_TRUE(s.defaultNo) << s.text.toStdString();
        }
    EXPECT_EQ(cancelQuestions, 5);
    fake.kill();
    fake.waitForFinished();

    // Printed: Esc names the bill; "否" stays to record it.
    startFake(QStringLiteral("success"));
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        EXPECT_FALSE(ui::control<QLabel>(d, QStringLiteral("waitHint"))->isVisible());
        shown.answer(msg::No);
        ui::pressKey(d, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(shown.last().contains(QStringLiteral("00012004"))) << shown.last().toStdString();
        pressIn(d, "Command2");
    });
    EXPECT_TRUE(issued("00012004"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项")), 0);
}

TEST_P(PrintingTest, ExportsRefusedWithoutSettings)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    // Export and write-back directories the same.
    ASSERT_TRUE(WriteVatInterfaceDirs(QStringLiteral("滨江花园"), {dirs.exportDir, dirs.exportDir, QString(), QString()}));
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        EXPECT_TRUE(shown.last().startsWith(QStringLiteral("导出文件目录和回写文件目录不能为空"))) << shown.last().toStdString();
        pressIn(d, "Command5");
        EXPECT_EQ(shown.last(), "您未设置手动导入目录，暂时无法进行手动导入票据信息");
        QFile::remove(VatCfgPath(QStringLiteral("滨江花园")));
        pressIn(d, "Command1");
        EXPECT_TRUE(shown.last().startsWith(QStringLiteral("未找到“"))) << shown.last().toStdString();
        pressIn(d, "Command3");
    });
    EXPECT_EQ(serial(), 1);
    EXPECT_FALSE(issued("00012004"));
}

// A manual folder stored (by hand, or by an earlier version) inside a
// folder named as the database's -journal file is not made: the manual
// export refuses it and says why, and the database still writes.
TEST_P(PrintingTest, AManualFolderIsNeverMadeAsTheDatabasesOwnFile)
{
    if (isPostgres())
        GTEST_SKIP() << "the database file is SQLite's";
    const QString journal = QFileInfo(db::connection().databaseName()).absoluteFilePath() + QStringLiteral("-journal");
    ASSERT_FALSE(QFileInfo::exists(journal));
    {
        QFile cfg(VatCfgPath(QStringLiteral("滨江花园")));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cfg.write(ToGbk(dirs.exportDir + QStringLiteral("\r\n") + dirs.writeBackDir + QStringLiteral("\r\n\r\n") + journal
                        + QStringLiteral("/手动\r\n")));
    }
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command5");
        EXPECT_TRUE(shown.last().contains(QStringLiteral("是本程序正在使用的数据库文件"))) << shown.last().toStdString();
        EXPECT_FALSE(QFileInfo::exists(journal));
        pressIn(d, "Command3");
    });
    QDir(journal).removeRecursively();
    EXPECT_FALSE(issued("00012004"));
    sql(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 5 WHERE GYD_DH = '01'"));
}

// The invoicing program's answer file, under the name this export's answer
// takes, is a link to the database file: it is never opened (which would
// drop the program's locks on the database), only refused.
TEST_P(PrintingTest, AnAnswerFileThatIsTheDatabaseIsNeverRead)
{
    if (isPostgres())
        GTEST_SKIP() << "the database file is SQLite's";
    sqlite_locks::expectLocksKeptAcross([&] {
        remember(QStringLiteral("FP01 增值税普通发票"));
        frm增值税发票打印::waitSeconds = 10;
        startFake(QStringLiteral("silent"));
        openPanel();
        confirmPrinting([&](frm增值税发票打印 *d) {
            pressIn(d, "Command1");
            // The export is out; its answer appears.
            QStringList out;
            ASSERT_TRUE(waitUntil([&] {
                out = QDir(dirs.exportDir).entryList(QDir::Files);
                return !out.isEmpty();
            }));
            const QString document = QFileInfo(out.first()).completeBaseName();
            ASSERT_TRUE(QFile::link(sqlite_locks::databaseFile(),
                                    dirs.writeBackDir + u'/' + document + QStringLiteral("_开票结果.txt")));
            EXPECT_TRUE(waitUntil([&] {
                return shown.texts().join(u'\n').contains(QStringLiteral("是本程序正在使用的数据库文件"));
            })) << shown.texts().join(u'\n').toStdString();
        });
    });
    EXPECT_FALSE(issued("00012004"));
}

// 起始编号 is an integer column: the last serial that leaves room for the
// next is taken, and after it the export is refused with the reason, the
// serial kept as it is and no file written (also for a serial an earlier
// version wrote beyond the column's range, which SQLite kept).
TEST_P(PrintingTest, AnExportWhoseNextSerialWouldNotFitIsRefused)
{
    auto stored = [] { return db::scalar(QStringLiteral("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = '01'")).toLongLong(); };
    sql(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = 2147483646 WHERE GYD_DH = '01'"));
    const std::optional<ExportNumber> last = TakeExportNumber(QStringLiteral("01"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->document, QStringLiteral("8882147483646"));
    EXPECT_EQ(stored(), 2147483647);

    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"));
    openPanel();
    QList<qint64> serials{2147483647};
    if (!isPostgres())
        serials << 2147483648LL;
    for (const qint64 serial : serials) {
        SCOPED_TRACE(serial);
        sql(QStringLiteral("UPDATE 设置管理处 SET 起始编号 = %1 WHERE GYD_DH = '01'").arg(serial));
        shown.clear();
        confirmPrinting([&](frm增值税发票打印 *d) {
            pressIn(d, "Command1");
            EXPECT_EQ(shown.last(), ExportNumbersUsedUpMessage(QStringLiteral("888")));
            EXPECT_TRUE(shown.last().contains(QStringLiteral("已经用完"))) << shown.last().toStdString();
            EXPECT_TRUE(d->Command1->isEnabled());
            pressIn(d, "Command3");
        });
        EXPECT_EQ(stored(), serial);
        EXPECT_TRUE(QDir(dirs.exportDir).entryList(QDir::Files).isEmpty());
    }
    EXPECT_FALSE(issued("00012004"));
}

// The import file is GBK: a buyer or line text it cannot carry is refused
// before a number is taken or a file written.
TEST_P(PrintingTest, TextOutsideGbkIsRefusedBeforeTheExport)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        d->MSFlexGrid2->setTextMatrix(1, 1, QStringLiteral("郑浩𠀀"));
        pressIn(d, "Command1");
        EXPECT_EQ(shown.last(), d->MSFlexGrid2->textMatrix(1, 0) + QStringLiteral("含有GBK以外的字符，不能写入导入文件，请修改后再打印"));
        d->MSFlexGrid2->setTextMatrix(1, 1, QStringLiteral("郑浩"));
        d->MSFlexGrid1->setTextMatrix(1, 1, QStringLiteral("202610™"));
        pressIn(d, "Command1");
        EXPECT_TRUE(shown.last().startsWith(QStringLiteral("第1行的"))) << shown.last().toStdString();
        EXPECT_TRUE(d->Command1->isEnabled());
        pressIn(d, "Command3");
    });
    EXPECT_EQ(serial(), 1);
    EXPECT_TRUE(QDir(dirs.exportDir).entryList(QDir::Files).isEmpty());
}

TEST_P(PrintingTest, RecordedWithoutPrintingFromABookAndTheNumberTakenMeanwhile)
{
    openPanel();
    auto *check6 = c<QCheckBox>("Check6");
    check6->setChecked(true);
    Q_EMIT check6->clicked(true);
    auto *books = c<QComboBox>("Combo5");
    books->setCurrentIndex(books->findText(QStringLiteral("FP2026-0101"), Qt::MatchStartsWith));
    Q_EMIT books->activated(books->currentIndex());
    EXPECT_EQ(c<QComboBox>("Combo8")->currentText(), "00012004");
    // Another cashier issues it first.
    sql(QStringLiteral("UPDATE 票据 SET 开票日期 = '2026-12-14 09:00:00' WHERE ID = 200004"));
    pressConfirm();
    EXPECT_EQ(shown.last(), "票据00012004已被使用，请重新选择票据");
    EXPECT_EQ(billOf(200010), "/");
    EXPECT_EQ(c<QComboBox>("Combo8")->currentText(), "00012005");
    shown.clear();
    pressConfirm();
    EXPECT_EQ(shown.texts(), (QStringList{"确定无需打印发票？", "收款记录处理完成！"}));
    EXPECT_EQ(billOf(200010), "FP2026-0101/00012005");
    const db::Row bill = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200005"));
    EXPECT_EQ(bill.toInt("无需打印票据"), 1);
    EXPECT_EQ(bill.text("管理处"), "01");
    EXPECT_EQ(bill.toInt("DJ_ID"), 1);
    EXPECT_EQ(c<QComboBox>("Combo8")->currentText(), "00012006");
    expectPaidUpTo("202612");
    EXPECT_FALSE(c<QFrame>("Picture4")->isVisible());
}

TEST_P(PrintingTest, CustomNumbersAndNoBillRecord)
{
    openPanel();
    auto *types = c<QComboBox>("Combo4");
    types->setCurrentIndex(types->findText(QStringLiteral("BJTC "), Qt::MatchStartsWith));
    Q_EMIT types->activated(types->currentIndex());
    auto *check6 = c<QCheckBox>("Check6");
    check6->setChecked(true);
    Q_EMIT check6->clicked(true);
    pressConfirm();
    // The custom number is made before the ledger is written, so the
    // collected months carry it.
    EXPECT_EQ(billOf(200010), "BJTC/00000001");
    const db::Row bill = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = 'BJTC' AND 票据编号 = '00000001'"));
    EXPECT_FALSE(bill.isNull("开票日期"));
    EXPECT_EQ(bill.text("开票部门编号"), "D01");

    // "不记录票据信息": the months go into the ledger without a bill.
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 发票号码 = NULL, 票据入库单编号 = NULL WHERE ZJ_ID IN (200010, 200011, 200012)"));
    delete w;
    w = nullptr;
    openPanel();
    types = c<QComboBox>("Combo4");
    types->setCurrentIndex(types->count() - 1);
    Q_EMIT types->activated(types->currentIndex());
    shown.clear();
    pressConfirm();
    EXPECT_EQ(shown.texts(), (QStringList{"不记录票据信息：只记录收款，不打印票据。是否继续？", "收款记录处理完成！"}));
    EXPECT_EQ(billOf(200010), "/");
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND ZJ_SKRQ IS NOT NULL")).toInt(), 3);
}

TEST_P(PrintingTest, NoToPrintingRecordsNothing)
{
    openPanel();
    shown.answer(msg::No);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.texts(), QStringList{"是否要开始打印票据？"});
    EXPECT_TRUE(c<QFrame>("Picture4")->isVisible());
    EXPECT_EQ(billOf(200010), "/");
}

// Another office chosen while the payer is on screen replaces the tree, not
// the payer: the bill and the ledger stamps go to the registration whose
// receivables were collected.
TEST_P(PrintingTest, AnOfficeChangeKeepsThePayerOfTheBill)
{
    openPanel();
    auto *offices = c<QComboBox>("Combo9");
    const int i = offices->findText(QStringLiteral("02 "), Qt::MatchStartsWith);
    offices->setCurrentIndex(i);
    Q_EMIT offices->activated(i);
    EXPECT_EQ(c<FlexGrid>("MSFlexGrid2")->textMatrix(1, 13), "1");
    // Lines rebuilt now still take the payer's own office's tax rate.
    auto *types = c<QComboBox>("Combo4");
    Q_EMIT types->activated(types->currentIndex());
    EXPECT_EQ(c<FlexGrid>("MSFlexGrid3")->textMatrix(1, 6), "0.06");
    recordFromBook();
    pressConfirm();
    EXPECT_EQ(shown.texts(), (QStringList{"确定无需打印发票？", "收款记录处理完成！"}));
    const db::Row bill = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_EQ(bill.toInt("DJ_ID"), 1);
    EXPECT_EQ(bill.text("管理处"), "01");
    EXPECT_EQ(bill.text("开票部门编号"), "D01");
    EXPECT_EQ(bill.money("税额").toString(2), "50.94");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004' AND DJ_ID = 1")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004'")), 3);
    // The reload shows the same payer, now paid up.
    EXPECT_EQ(w->state().payerEntry()->登记ID, 1);
    expectPaidUpTo("202612");
    EXPECT_EQ(c<FlexGrid>("MSFlexGrid1")->textMatrix(1, 2), "01 滨江花园");
}

// An office of another department chosen while 郑浩 (office 01, D01) is on
// screen: the VAT invoice goes out through 01's invoicing program under 01's
// document numbers (03 has neither), and the bills come from D01's stock,
// never D02's books or a custom number of D02.
TEST_P(PrintingTest, ThePayersOfficeExportsNumbersAndGivesTheBillStock)
{
    const auto chooseOffice = [&](const QString &startsWith) {
        auto *offices = c<QComboBox>("Combo9");
        const int i = offices->findText(startsWith, Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        ASSERT_EQ(w->state().payerEntry()->登记ID, 1);
    };
    const auto serialOf = [](const char *office) {
        return db::scalar(QStringLiteral("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = ?"), {QString::fromUtf8(office)}).toInt();
    };
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"));
    openPanel();
    chooseOffice(QStringLiteral("03 "));
    confirmPrinting([&](frm增值税发票打印 *d) {
        EXPECT_EQ(d->officeText(), "01 滨江花园");
        ASSERT_TRUE(exportedAndLocated(d));
        EXPECT_EQ(d->documentNumber(), "88800000001");
        pressIn(d, "Command2");
    });
    EXPECT_TRUE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000001.XML")));
    EXPECT_EQ(serialOf("01"), 2);
    EXPECT_EQ(serialOf("03"), 1);
    EXPECT_EQ(billOf(200010), "FP2026-0101/00012004");
    const db::Row printed = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_EQ(printed.text("管理处"), "01");
    EXPECT_EQ(printed.text("开票部门编号"), "D01");

    // The books listed for a bill recorded without printing are D01's own
    // (D02 draws books of its own and may use D01's: neither order nor
    // content may follow the office list).
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 发票号码 = NULL, 票据入库单编号 = NULL WHERE ZJ_ID IN (200010, 200011, 200012)"));
    delete w;
    w = nullptr;
    openPanel();
    chooseOffice(QStringLiteral("03 "));
    auto *check6 = c<QCheckBox>("Check6");
    check6->setChecked(true);
    Q_EMIT check6->clicked(true);
    auto *books = c<QComboBox>("Combo5");
    QStringList listed;
    for (int i = 0; i < books->count(); ++i)
        listed << books->itemText(i);
    EXPECT_EQ(listed, (QStringList{"FP2026-0101 增值税普通发票", "FP2026-0102 增值税普通发票"}));

    // A custom number is D01's too, also when the recording is then refused
    // and the new bill row stays behind.
    auto *types = c<QComboBox>("Combo4");
    types->setCurrentIndex(types->findText(QStringLiteral("BJTC "), Qt::MatchStartsWith));
    Q_EMIT types->activated(types->currentIndex());
    check6->setChecked(true);
    Q_EMIT check6->clicked(true);
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 280 WHERE ZJ_ID = 200011"));
    shown.clear();
    pressConfirm();
    EXPECT_EQ(shown.last(), "所选应收已在其他地方收款或更改，请重新选择");
    const db::Row custom = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = 'BJTC' AND 票据编号 = '00000001'"));
    EXPECT_EQ(custom.text("开票部门编号"), "D01");
    EXPECT_TRUE(custom.isNull("开票日期"));

    // Another payer, of office 03: the books listed become D02's.
    types->setCurrentIndex(types->findText(QStringLiteral("FP01 "), Qt::MatchStartsWith));
    Q_EMIT types->activated(types->currentIndex());
    check6->setChecked(true);
    Q_EMIT check6->clicked(true);
    auto *tree = c<QTreeWidget>("TreeView1");
    ASSERT_GT(tree->topLevelItemCount(), 0);
    ASSERT_GT(tree->topLevelItem(0)->childCount(), 0);
    Q_EMIT tree->itemClicked(tree->topLevelItem(0)->child(0), 0);
    ASSERT_NE(w->state().payerEntry()->登记ID, 1);
    EXPECT_TRUE(books->itemText(0).startsWith(QStringLiteral("FP2026-0201 "))) << books->itemText(0).toStdString();
}

// A receivable whose amount changed after the list was loaded (a discount
// applied meanwhile) is not collected at the old figure: the collection is
// refused, nothing is written, and the list is reloaded with the new amount.
TEST_P(PrintingTest, AnAmountChangedSinceListingIsRefusedAndReloaded)
{
    openPanel();
    recordFromBook();
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 280 WHERE ZJ_ID = 200011"));
    const int lines = count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据"));
    pressConfirm();
    EXPECT_EQ(shown.last(), "所选应收已在其他地方收款或更改，请重新选择");
    EXPECT_FALSE(issued("00012004"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据")), lines);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND (ZJ_SKRQ IS NULL) AND 收入 IS NOT NULL")), 0);
    EXPECT_EQ(billOf(200010), "/");
    EXPECT_EQ(ui::text(w, QStringLiteral("Text2")), "880.00");
    EXPECT_EQ(c<FlexGrid>("MSFlexGrid1")->textMatrix(3, 7), "280.00");
}

// "不记录票据信息": ticks change only the picture, and what is recorded is
// exactly what is ticked, each month with its own amount as income; months
// ticked by hand or by a prepaid period are recorded too.
TEST_P(PrintingTest, WithoutBillRecordExactlyTheTickedMonths)
{
    openPanel();
    chooseNoBillRecord();
    clickRow(4);   // untick 202612
    ui::click(w, QStringLiteral("Command2"));
    pressConfirm();
    EXPECT_EQ(shown.texts(), (QStringList{"不记录票据信息：只记录收款，不打印票据。是否继续？", "收款记录处理完成！"}));
    const db::Rows rows = db::select(QStringLiteral("SELECT ZJ_CNY, ZJ_SKRQ, 收入, 发票号码 FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) "
                                                    "ORDER BY ZJ_CNY"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).money("收入"), Money::fromYuan(300));
    EXPECT_EQ(rows.at(1).money("收入"), Money::fromYuan(300));
    EXPECT_FALSE(rows.at(1).isNull("ZJ_SKRQ"));
    EXPECT_TRUE(rows.at(1).isNull("发票号码"));
    EXPECT_TRUE(rows.at(2).isNull("ZJ_SKRQ"));
    EXPECT_TRUE(rows.at(2).isNull("收入"));

    // 202612 is ticked again by the reload; the next month is ticked by hand.
    shown.clear();
    ASSERT_EQ(c<FlexGrid>("MSFlexGrid1")->textMatrix(2, 6), "202612");
    ASSERT_EQ(w->tickOf(2), Tick::Selected);
    ASSERT_EQ(c<FlexGrid>("MSFlexGrid1")->textMatrix(3, 6), "202701");
    clickRow(3);
    ui::click(w, QStringLiteral("Command2"));
    pressConfirm();
    EXPECT_EQ(shown.texts(), (QStringList{"不记录票据信息：只记录收款，不打印票据。是否继续？", "收款记录处理完成！"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN ('202612', '202701') "
                                   "AND ZJ_SKRQ IS NOT NULL AND 收入 = 300")),
              2);

    // A prepaid period: the months it creates and ticks are recorded.
    shown.clear();
    ui::click(w, QStringLiteral("Option1(0)"));
    ui::click(w, QStringLiteral("Command4"));
    EXPECT_EQ(ui::text(w, QStringLiteral("Text2")), "600.00");
    ui::click(w, QStringLiteral("Command2"));
    pressConfirm();
    EXPECT_EQ(shown.texts(), (QStringList{"不记录票据信息：只记录收款，不打印票据。是否继续？", "收款记录处理完成！"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_CNY IN ('202702', '202703') "
                                   "AND ZJ_SKRQ IS NOT NULL AND 收入 = 300")),
              2);
}

// " 预开票据" issues a bill before the money comes; without a bill there is
// nothing to issue, so the combination is refused before anything is written.
TEST_P(PrintingTest, AnAdvanceBillWithoutBillRecordIsRefused)
{
    openPanel();
    chooseNoBillRecord();
    c<QCheckBox>("Check2")->setChecked(true);
    for (const bool withoutPrinting : {false, true}) {
        c<QCheckBox>("Check6")->setChecked(withoutPrinting);
        shown.clear();
        ui::click(w, QStringLiteral("Command12"));
        EXPECT_EQ(shown.last(), "不记录票据信息时不能预开票据，请取消“预开票据”或另选票据类型") << withoutPrinting;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NULL AND 收入 IS NOT NULL")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")), 9);
        EXPECT_TRUE(c<QFrame>("Picture4")->isVisible());
    }
}

// A receivable whose item is gone from the item table (an empty item name)
// counts in the totals the cashier asks for and the bill carries, as it is
// collected with the others.
TEST_P(PrintingTest, AnItemWithoutANameCountsInTheTotals)
{
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (1, '0399', '202612', 50)"));
    openPanel();
    EXPECT_EQ(ui::text(w, QStringLiteral("Text2")), "950.00");
    EXPECT_EQ(ui::text(w, QStringLiteral("Text1(1)")), "950.00");
    recordFromBook();
    pressConfirm();
    EXPECT_EQ(shown.texts(), (QStringList{"确定无需打印发票？", "收款记录处理完成！"}));
    const db::Row bill = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_EQ(bill.money("金额"), Money::fromYuan(950));
    EXPECT_EQ(db::first(QStringLiteral("SELECT SUM(收入) AS s FROM WYZJ WHERE 发票号码 = '00012004'"))->money("s"), Money::fromYuan(950));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004' AND ZJ_SKRQ IS NOT NULL")), 4);
    // The nameless line is printed on no bill.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据ID = 200004")), 1);
}

// A bill printed ("打印完成") whose recording is then refused is named to the
// cashier with the request to void it; the list is reloaded and the same
// months are not printed again unless the cashier chooses to.
TEST_P(PrintingTest, ARecordingRefusedAfterPrintingNamesTheBill)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        // A discount lowers November while the invoice is being printed.
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 280 WHERE ZJ_ID = 200011"));
        pressIn(d, "Command2");
    });
    EXPECT_EQ(shown.last(), "所选应收已在其他地方收款或更改，收费处理失败。已打印的票据 FP2026-0101 00012004 "
                            "没有记录，如已经打印好发票，请把该票据做作废处理");
    EXPECT_EQ(shown.shown().last().icon, msg::Icon::Warning);
    EXPECT_FALSE(issued("00012004"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")), 9);
    EXPECT_FALSE(c<QFrame>("Picture4")->isVisible());
    EXPECT_EQ(ui::text(w, QStringLiteral("Text2")), "880.00");
    // One mark: the export's, now naming the bill and why it is kept.
    EXPECT_EQ(openMarks(), 1);
    EXPECT_EQ(db::first(QStringLiteral("SELECT 明细 FROM 待核实事项"))->text(0), "FP2026-0101 00012004");

    // Confirming the same months again asks before a second bill is printed;
    // No prints nothing.
    ui::click(w, QStringLiteral("Command2"));
    ASSERT_TRUE(c<QFrame>("Picture4")->isVisible());
    shown.clear();
    shown.answer(msg::Yes);
    shown.answer(msg::No);
    bool opened = false;
    QTimer::singleShot(0, w, [&] {
        if (auto *d = QApplication::activeModalWidget()) {
            opened = true;
            d->close();
        }
    });
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    ASSERT_EQ(shown.texts().size(), 2);
    EXPECT_EQ(shown.texts().at(1), "所选月份已打印过票据 FP2026-0101 00012004，但收款没有记录（该票据应作废）。是否要再打印一张票据？");
    EXPECT_EQ(serial(), 2);
}

// The office's period closed at another workstation while the invoice is
// being printed: the recording is refused in its write, nothing of it is
// written, and the printed bill is named to be voided and kept over its
// months.
TEST_P(PrintingTest, ARecordingInAPeriodClosedWhilePrintingNamesTheBill)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"));
    openPanel();
    const int collected = count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL"));
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))});
        pressIn(d, "Command2");
    });
    EXPECT_EQ(shown.last(), "该月已封帐,不能收款，收费处理失败。已打印的票据 FP2026-0101 00012004 "
                            "没有记录，如已经打印好发票，请把该票据做作废处理");
    EXPECT_FALSE(issued("00012004"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_SKRQ IS NOT NULL")), collected);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = '00012004'")), 0);
    EXPECT_EQ(openMarks(), 1);
    EXPECT_EQ(db::first(QStringLiteral("SELECT 明细 FROM 待核实事项"))->text(0), "FP2026-0101 00012004");
}

// The invoicing program prints 00012004 while another program holds 郑浩's
// months past the bound (on SQLite the database file's write lock: nothing
// can be written then). The printed number is never left free in the stock
// for another bill: before the dialog hands it back, the export's mark names
// it by key, in a short write that needs no month's lock; while that write
// cannot be made, the cashier is told to press "打印完成" again later and
// nothing is handed back. Either the collection is recorded under it, or
// the number stays kept as printed and not recorded, never offered free.
TEST_P(PrintingTest, ANumberPrintedWhileItsMonthsAreHeldPastTheBoundIsNeverLeftFree)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"));
    openPanel();
    std::optional<LockHolder> other;
    bool toldToTryAgain = false;
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        // Taken once the file is handed over, before the answer is read.
        other.emplace(QList<LockHolder::Statement>{
                          {QStringLiteral("UPDATE WYZJ SET ZJ_JE = ZJ_JE WHERE ZJ_ID IN (200010, 200011, 200012)"), {}}},
                      std::chrono::seconds(180));
        ASSERT_TRUE(other->holding());
        ASSERT_TRUE(waitUntil([&] { return d->Command2->isEnabled(); }, 90000)) << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(d->Text1->text(), "00012004");
        pressIn(d, "Command2");
        if (d->isVisible()) {
            // The number could not be kept yet: nothing handed back.
            toldToTryAgain = true;
            EXPECT_TRUE(shown.last().contains(QStringLiteral("请稍后再按[打印完成]"))) << shown.last().toStdString();
            other.reset();
            pressIn(d, "Command2");
        }
    });
    // The recording went after the dialog: with the months still held it
    // was refused, and the printed bill is kept by its number.
    const bool heldAtRecording = other && other->holding();
    other.reset();
    if (toldToTryAgain)
        EXPECT_FALSE(isPostgres()) << "the mark's write needs no month's lock";
    const bool recorded = issued("00012004");
    const int keptByKey = count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 类型 = '已打印票据' AND 核实时间 IS NULL "
                                               "AND 票据入库单编号 = 'FP2026-0101' AND 票据编号 = '00012004'"));
    EXPECT_TRUE(recorded != (keptByKey == 1)) << "recorded " << recorded << ", kept " << keptByKey << "\n"
                                              << shown.texts().join(u'\n').toStdString();
    if (heldAtRecording)
        EXPECT_FALSE(recorded);
    for (const BillNumber &b : LoadBillNumbers(QStringLiteral("FP2026-0101")))
        EXPECT_NE(b.票据编号, "00012004") << "offered free as another bill";
    for (const QString &t : shown.texts())
        EXPECT_FALSE(t.contains(QStringLiteral("的记录没有保存"))) << t.toStdString();
}

// The connection lost as the recording of a printed bill commits, the
// commit's answer never coming back (here the commit is made and its answer
// dropped): the window reads back what the database holds instead of
// telling the cashier the bill was not recorded and to void it. Recorded:
// the collection stands on that bill, and nothing is kept over its months.
TEST_P(PrintingTest, APrintedBillWhoseCommitAnswerWasLostIsReadBack)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        db::loseNextCommitAnswer();
        pressIn(d, "Command2");
    });
    for (const QString &t : shown.texts())
        EXPECT_FALSE(t.contains(QStringLiteral("没有记录")) || t.contains(QStringLiteral("作废"))) << t.toStdString();
    EXPECT_TRUE(issued("00012004"));
    for (qint64 zj : {200010, 200011, 200012})
        EXPECT_EQ(billOf(zj), "FP2026-0101/00012004");
    EXPECT_EQ(openMarks(), 0);
    expectPaidUpTo("202612");
}

// Closing the dialog over an invoice printed and located but not handed
// back asks with 否 as the default (Enter keeps the dialog); closed anyway,
// the invoice is remembered in the database for its months, so the next
// "收款确定" of any of them, in this window or a later one, asks before a
// second invoice is printed.
TEST_P(PrintingTest, ClosingOverAPrintedInvoiceDefaultsToStayingAndTheMarkStays)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        shown.clear();
        d->reject();   // Esc or the close box
        ASSERT_EQ(shown.shown().size(), 1);
        EXPECT_TRUE(shown.last().contains("00012004") && shown.last().contains("还没有登记到收款中")) << shown.last().toStdString();
        EXPECT_TRUE(shown.shown().last().defaultNo);
        EXPECT_TRUE(d->isVisible());
        shown.answer(msg::Yes);
        d->reject();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_FALSE(issued("00012004"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")), 9);
    const auto h = db::first(QStringLiteral("SELECT * FROM 待核实事项"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->text(QStringLiteral("类型")), "已打印票据");
    EXPECT_EQ(h->text(QStringLiteral("明细")), "FP2026-0101 00012004");
    EXPECT_EQ(h->text(QStringLiteral("月份")), "202610,202611,202612");

    // A later window asks before printing again: whether to record the
    // collection under it, then whether to print another; 否 to both prints
    // nothing.
    delete w;
    w = nullptr;
    openPanel();
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto *d = QApplication::activeModalWidget()) {
            opened = true;
            d->close();
        }
    });
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    ASSERT_EQ(shown.texts().size(), 3) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.texts().at(1).startsWith("所选月份已打印过票据 FP2026-0101 00012004，但收款没有记录。\n是否按这张票据记录收款？"))
        << shown.texts().at(1).toStdString();
    EXPECT_EQ(shown.texts().at(2), "所选月份已打印过票据 FP2026-0101 00012004，但收款没有记录（该票据应作废）。是否要再打印一张票据？");
    EXPECT_TRUE(shown.shown().at(1).defaultNo);
    EXPECT_TRUE(shown.shown().at(2).defaultNo);
    EXPECT_TRUE(db::first(QStringLiteral("SELECT * FROM 待核实事项"))->isNull(QStringLiteral("核实时间")));
    EXPECT_FALSE(issued("00012004"));
}

// A bill kept while its print is under way (the settlement's tax-control
// invoice, the outcome not known yet) holds its number, but the front desk
// never records the collection under it: it may not be on paper. Only
// another bill is offered (否 by default), and the question says it may not
// have come out at all.
TEST_P(PrintingTest, ABillWhosePrintIsNotKnownIsNeverRecordedAsTheCollection)
{
    PrintedBill printing;
    printing.DJ_ID = 1;
    printing.receivables = {200010, 200011, 200012};
    printing.amount = Money::fromYuan(900);
    printing.batch = QStringLiteral("FP2026-0101");
    printing.number = QStringLiteral("00012004");
    printing.shown = QStringLiteral("FP2026-0101 00012004（正在打印，结果未知）");
    printing.what = QStringLiteral("结账税控发票正在打印，结果未知");
    printing.outcomeUnknown = true;
    printing.user = QStringLiteral("李强");
    printing.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    KeepPrintedBill(printing);
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // …是否要再打印一张票据？
    shown.answer(msg::No);    // …是否已经作废（或并没有开出）？
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto *d = QApplication::activeModalWidget()) {
            opened = true;
            d->close();
        }
    });
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    for (const QString &t : shown.texts())
        EXPECT_FALSE(t.contains(QStringLiteral("是否按这张票据记录收款"))) << t.toStdString();
    ASSERT_GE(shown.texts().size(), 3) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(shown.texts().at(1), "所选月份已打印过票据 FP2026-0101 00012004（正在打印，结果未知），但收款没有记录（该票据应作废）。"
                                   "是否要再打印一张票据？");
    EXPECT_TRUE(shown.texts().at(2).startsWith("票据 FP2026-0101 00012004（正在打印，结果未知） 是否已经作废（或并没有开出）？"))
        << shown.texts().at(2).toStdString();
    EXPECT_FALSE(issued("00012004"));
}

// 是 to printing another bill over a kept one settles the kept one only
// with the new bill's recording: a new print left without a bill keeps the
// mark (the next print asks again); recorded, the mark is settled with it.
TEST_P(PrintingTest, AnotherBillOverAKeptOneSettlesItOnlyWhenRecorded)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 280 WHERE ZJ_ID = 200011"));
        pressIn(d, "Command2");
    });
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 1);
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 300 WHERE ZJ_ID = 200011"));

    // 是 to another bill, then the VAT dialog is left without one.
    delete w;
    w = nullptr;
    openPanel();
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::No);    // …是否按这张票据记录收款？
    shown.answer(msg::Yes);   // 所选月份已打印过票据…是否要再打印一张票据？
    shown.answer(msg::No);    // …是否已经作废？
    confirmPrinting([&](frm增值税发票打印 *d) { d->done(QDialog::Rejected); });
    EXPECT_TRUE(shown.texts().contains(
        "所选月份已打印过票据 FP2026-0101 00012004，但收款没有记录（该票据应作废）。是否要再打印一张票据？"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL")), 1);

    // 是 again, and this time the new invoice is recorded: the mark is
    // settled in the same stroke.
    fake.kill();
    fake.waitForFinished();
    startFake(QStringLiteral("success"), QStringLiteral("00012005"));
    shown.clear();
    for (const msg::Answer a : {msg::Yes, msg::No, msg::Yes, msg::No})
        shown.answer(a);
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        pressIn(d, "Command2");
    });
    EXPECT_TRUE(issued("00012005"));
    const auto h = db::first(QStringLiteral("SELECT * FROM 待核实事项"));
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->isNull(QStringLiteral("核实时间")));
    EXPECT_EQ(h->text(QStringLiteral("核实结果")), "再打印一张票据");
}

namespace {

// Whether a modal dialog (the VAT dialog) opened from now on; it is closed
// at once. Read after the next events were processed.
std::shared_ptr<bool> watchForDialog(QObject *context)
{
    auto opened = std::make_shared<bool>(false);
    QTimer::singleShot(0, context, [opened] {
        if (auto *d = QApplication::activeModalWidget()) {
            *opened = true;
            d->close();
        }
    });
    return opened;
}

const QString kAdvanceBill = QStringLiteral("所选月份已预开票据（入库单 FP2026-0101，票据号码 00012004，金额 900.00 元，"
                                            "月份 202610,202611,202612），但还没有收款。\n");
const QString kRecordUnderIt = QStringLiteral("是否按这张票据记录收款？\n是：这次收款记在这张票据上，不再打印或开具票据\n否：不按这张票据记录");

} // namespace

// The version before the document column kept a VAT export's mark with the
// document's text in the key column 票据编号 (入库单编号 empty). Connecting
// gives it its document by key and clears the key, which names no number of
// the stock.
TEST_P(PrintingTest, AnExportMarkKeyedByItsTextBeforeTheDocumentColumnIsGivenItsDocument)
{
    const qint64 id = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人, 票据入库单编号, 票据编号, "
                                                "票据用途, 结果未知) VALUES ('已打印票据', 1, '202610,202611,202612', 900, ?, ?, '李强', '', ?, "
                                                "'收款', 0)"),
                                 {QStringLiteral("单据号 88800000008（可能已开出）"),
                                  db::dateTimeValue(QDateTime(QDate(2026, 12, 13), QTime(16, 0))),
                                  QStringLiteral("单据号 88800000008（可能已开出）")},
                                 QStringLiteral("ID"));
    for (qint64 zj : {200010, 200011, 200012})
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {id, zj});
    sql(QStringLiteral("ALTER TABLE 待核实事项 DROP COLUMN 导出单据号"));
    schema::addMissingTables();
    const auto h = db::first(QStringLiteral("SELECT 导出单据号, 票据入库单编号, 票据编号 FROM 待核实事项 WHERE ID = ?"), {id});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->text(0), "88800000008");
    EXPECT_TRUE(h->isNull(1));
    EXPECT_TRUE(h->isNull(2));
}

// A database made before the kept bills' key columns: the earlier program
// kept a bill printed and not recorded by its text alone ("<入库单编号>
// <票据编号>" in 明细). Connecting gives it the key of the bill its text
// names, so that its number keeps its guard: never offered as free, issued
// or voided as unused, and the collection can be recorded under it. A hold
// whose text names no bill of the stock keeps no key and stays asked about.
TEST_P(PrintingTest, ABillKeptByTheEarlierProgramKeepsItsNumberAfterTheUpgrade)
{
    makeHoldsTableOfTheEarlierProgram(false);
    const auto keep = [&](const QString &text, const QList<qint64> &months) {
        const qint64 id = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人) "
                                                    "VALUES ('已打印票据', 1, ?, 900, ?, ?, '李强')"),
                                     {QStringLiteral("202610,202611,202612"), text,
                                      db::dateTimeValue(QDateTime(QDate(2026, 12, 13), QTime(16, 0)))},
                                     QStringLiteral("ID"));
        for (qint64 zj : months)
            sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {id, zj});
        return id;
    };
    keep(QStringLiteral("FP2026-0101 00012004"), {200010, 200011, 200012});
    const qint64 unnamed = keep(QStringLiteral("FP2026-0101 99999999"), {});
    // A settlement print answered wrong, kept by a version before the column
    // that says it is never the collection's bill.
    const qint64 wrong = keep(QStringLiteral("FP2026-0101 00012009"), {});
    sql(QStringLiteral("UPDATE 待核实事项 SET 请求内容 = '结账税控发票没有正确打印，没有记录' WHERE ID = ?"), {wrong});
    // A VAT export kept before its answer, its document named in its text.
    const qint64 exported = keep(QStringLiteral("单据号 88800000007（可能已开出）"), {});
    schema::addMissingTables();
    schema::addMissingTables();
    const auto row = db::first(QStringLiteral("SELECT 票据入库单编号, 票据编号 FROM 待核实事项 WHERE 明细 = 'FP2026-0101 00012004'"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(0), "FP2026-0101");
    EXPECT_EQ(row->text(1), "00012004");
    EXPECT_TRUE(db::first(QStringLiteral("SELECT 票据编号 FROM 待核实事项 WHERE ID = ?"), {unnamed})->isNull(0));
    EXPECT_EQ(count(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 不可记录 = 1")), wrong);
    EXPECT_EQ(db::first(QStringLiteral("SELECT 导出单据号 FROM 待核实事项 WHERE ID = ?"), {exported})->text(0), "88800000007");

    // Not offered as free, not voided as unused.
    for (const BillNumber &b : LoadBillNumbers(QStringLiteral("FP2026-0101")))
        EXPECT_NE(b.票据编号, "00012004");
    const qint64 bill = count(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012004'"));
    EXPECT_EQ(VoidBillNumbers({bill}, QStringLiteral("1001")), 0);

    // Recorded under it at the front desk: the bill is issued as printed.
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // …是否按这张票据记录收款？
    const auto opened = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*opened);
    ASSERT_GE(shown.texts().size(), 2) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.texts().at(1).startsWith("所选月份已打印过票据 FP2026-0101 00012004，但收款没有记录。\n是否按这张票据记录收款？"))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(issued("00012004"));
    EXPECT_EQ(billOf(200012), "FP2026-0101/00012004");
    EXPECT_EQ(openMarks(), 3);   // the one naming no bill of the stock, the wrong print, the export
}

// A database that passed through the versions that added the holds' later
// columns: each version added its column empty, and the fill that gives old
// rows their values came only with the version after it, so a database that
// already has the column never had them filled. Connecting fills them
// whenever rows need it (twice: the second run changes nothing): a bill
// kept by its text is keyed by the number its text names (an open one only
// while that number is free; one settled has its number, still free, voided
// as settling it voids it today), a refund's negative invoice is marked a
// refund's, a print answered wrong never recordable, a print under way of
// unknown outcome, an export given its document. The kept number is then
// never offered as free nor voided as unused, and the front desk records the
// collection under it.
TEST_P(PrintingTest, HoldsTheEarlierVersionsLeftUnfilledAreFilledOnConnecting)
{
    const auto keep = [&](const QString &text, const QString &what, const QList<qint64> &months, bool settled = false,
                          qint64 registration = 1) {
        const qint64 id = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间, 经办人, 核实人, "
                                                    "核实时间, 核实结果, 结果未知, 不可记录) "
                                                    "VALUES ('已打印票据', ?, '202610,202611,202612', 900, ?, ?, ?, '李强', ?, ?, ?, 0, 0)"),
                                     {registration, text, db::textOrNull(what), db::dateTimeValue(QDateTime(QDate(2026, 12, 13), QTime(16, 0))),
                                      settled ? QVariant(QStringLiteral("张敏")) : QVariant(),
                                      settled ? db::dateTimeValue(QDateTime(QDate(2026, 12, 13), QTime(17, 0))) : QVariant(),
                                      settled ? QVariant(QStringLiteral("已作废")) : QVariant()},
                                     QStringLiteral("ID"));
        for (qint64 zj : months)
            sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {id, zj});
        return id;
    };
    const qint64 open = keep(QStringLiteral("FP2026-0101 00012004"), {}, {200010, 200011, 200012});
    const qint64 settled = keep(QStringLiteral("FP2026-0101 00012005"), {}, {}, true);
    const qint64 issuedElsewhere = keep(QStringLiteral("FP2026-0101 00012001"), {}, {});
    const qint64 negative = keep(QStringLiteral("FP2026-0101 00012009"), settlement::kNegativeNotRecorded, {});
    const qint64 wrong = keep(QStringLiteral("FP2026-0101 00012007"), settlement::kPrintedWrongly, {});
    // (Another payer's settlement: one of 郑浩's own, printing, would hold
    // back the collection of his months below.)
    const qint64 underWay = keep(QStringLiteral("FP2026-0101 00012008（正在打印，结果未知）"), settlement::kPrinting, {}, false, 2);
    const qint64 exported = keep(QStringLiteral("单据号 88800000007（可能已开出）"), {}, {});
    const auto row = [&](qint64 id) {
        return *db::first(QStringLiteral("SELECT 明细, 票据入库单编号, 票据编号, 票据用途, 结果未知, 不可记录, 导出单据号 "
                                         "FROM 待核实事项 WHERE ID = ?"),
                          {id});
    };
    schema::addMissingTables();
    schema::addMissingTables();

    EXPECT_EQ(row(open).text(QStringLiteral("票据编号")), "00012004");
    EXPECT_EQ(row(open).text(QStringLiteral("票据入库单编号")), "FP2026-0101");
    EXPECT_EQ(row(settled).text(QStringLiteral("票据编号")), "00012005");
    const auto voided = *db::first(QStringLiteral("SELECT 作废日期, 作废原因, 作废人 FROM 票据 WHERE 票据编号 = '00012005'"));
    EXPECT_EQ(voided.dateTime(QStringLiteral("作废日期")), QDateTime(QDate(2026, 12, 13), QTime(17, 0)));
    EXPECT_EQ(voided.text(QStringLiteral("作废原因")), "打印错误");
    EXPECT_EQ(voided.text(QStringLiteral("作废人")), "张敏");
    // 00012001 is another payer's bill: never this hold's to void or record.
    EXPECT_TRUE(row(issuedElsewhere).isNull(QStringLiteral("票据编号")));
    EXPECT_EQ(row(issuedElsewhere).text(QStringLiteral("明细")), "FP2026-0101 00012001（票据中该号码已被使用，不是这张票据）");
    EXPECT_EQ(row(negative).text(QStringLiteral("票据用途")), bill_purpose::refund());
    EXPECT_EQ(row(negative).toInt(QStringLiteral("不可记录")), 1);
    EXPECT_EQ(row(negative).text(QStringLiteral("票据编号")), "00012009");
    EXPECT_EQ(row(wrong).toInt(QStringLiteral("不可记录")), 1);
    EXPECT_EQ(row(underWay).toInt(QStringLiteral("结果未知")), 1);
    EXPECT_EQ(row(underWay).text(QStringLiteral("票据编号")), "00012008");
    EXPECT_EQ(row(exported).text(QStringLiteral("导出单据号")), "88800000007");
    EXPECT_EQ(row(open).toInt(QStringLiteral("不可记录")), 0);
    EXPECT_EQ(row(open).toInt(QStringLiteral("结果未知")), 0);

    // Not offered as free, not voided as unused.
    for (const BillNumber &b : LoadBillNumbers(QStringLiteral("FP2026-0101")))
        EXPECT_FALSE(QStringList({"00012004", "00012005", "00012007", "00012008", "00012009"}).contains(b.票据编号))
            << b.票据编号.toStdString();
    const qint64 bill = count(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012004'"));
    EXPECT_EQ(VoidBillNumbers({bill}, QStringLiteral("1001")), 0);

    // Recorded under it at the front desk: the bill is issued as printed.
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // …是否按这张票据记录收款？
    const auto opened = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*opened);
    ASSERT_GE(shown.texts().size(), 2) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.texts().at(1).startsWith("所选月份已打印过票据 FP2026-0101 00012004，但收款没有记录。\n是否按这张票据记录收款？"))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(issued("00012004"));
    EXPECT_EQ(billOf(200012), "FP2026-0101/00012004");
}

// The fills run at every connection: a bill printed today over the months of
// a refund's negative invoice that an earlier version kept without naming
// the bill it refunds is never taken for that bill (it was printed after
// the refund), so it stays recordable as the collection's bill.
TEST_P(PrintingTest, ABillPrintedAfterAnEarlierRefundIsNotTakenForTheBillItRefunds)
{
    const qint64 negative = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间, 经办人, "
                                                      "票据入库单编号, 票据编号, 票据用途, 不可记录) VALUES ('已打印票据', 1, "
                                                      "'202610,202611,202612', -900, 'FP2026-0101 00012009', ?, ?, '李强', "
                                                      "'FP2026-0101', '00012009', '退票', 1)"),
                                       {settlement::kNegativeNotRecorded,
                                        db::dateTimeValue(QDateTime(QDate(2026, 12, 13), QTime(16, 5)))},
                                       QStringLiteral("ID"));
    for (qint64 zj : {200010, 200011, 200012})
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {negative, zj});
    PrintedBill printed;
    printed.DJ_ID = 1;
    printed.receivables = {200010, 200011, 200012};
    printed.amount = Money::fromYuan(900);
    printed.batch = QStringLiteral("FP2026-0101");
    printed.number = QStringLiteral("00012004");
    printed.what = settlement::kPrintedNotRecorded;
    printed.user = QStringLiteral("李强");
    printed.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    const qint64 kept = KeepPrintedBill(printed);
    schema::addMissingTables();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 不可记录 FROM 待核实事项 WHERE ID = ?"), {kept}).toInt(), 0);
    EXPECT_TRUE(db::first(QStringLiteral("SELECT 退票原事项ID FROM 待核实事项 WHERE ID = ?"), {negative})->isNull(0));
}

// The same with the desks' clocks apart: the bill printed again after the
// refund was kept at a desk whose clock runs ten minutes behind the one
// that kept the negative invoice, so its 发生时间 reads earlier. Which was
// kept first is what the database's keys say, never the desks' clocks: the
// reprint is not taken for the bill the refund refunds, and stays
// recordable.
TEST_P(PrintingTest, ABillPrintedAfterAnEarlierRefundAtADeskWhoseClockIsBehindIsNotTakenForIt)
{
    const QDateTime refundedAt(QDate(2026, 12, 13), QTime(16, 5));
    const qint64 negative = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间, 经办人, "
                                                      "票据入库单编号, 票据编号, 票据用途, 不可记录) VALUES ('已打印票据', 1, "
                                                      "'202610,202611,202612', -900, 'FP2026-0101 00012009', ?, ?, '李强', "
                                                      "'FP2026-0101', '00012009', '退票', 1)"),
                                       {settlement::kNegativeNotRecorded, db::dateTimeValue(refundedAt)}, QStringLiteral("ID"));
    for (qint64 zj : {200010, 200011, 200012})
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {negative, zj});
    PrintedBill printed;
    printed.DJ_ID = 1;
    printed.receivables = {200010, 200011, 200012};
    printed.amount = Money::fromYuan(900);
    printed.batch = QStringLiteral("FP2026-0101");
    printed.number = QStringLiteral("00012004");
    printed.what = settlement::kPrintedNotRecorded;
    printed.user = QStringLiteral("张敏");
    printed.when = refundedAt.addSecs(-10 * 60 + 3);   // kept after it, by a clock ten minutes behind
    const qint64 kept = KeepPrintedBill(printed);
    ASSERT_GT(kept, negative);
    schema::addMissingTables();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 不可记录 FROM 待核实事项 WHERE ID = ?"), {kept}).toInt(), 0);
    EXPECT_TRUE(db::first(QStringLiteral("SELECT 退票原事项ID FROM 待核实事项 WHERE ID = ?"), {negative})->isNull(0));
}

// And the other way round: the bill kept first, at a desk whose clock runs
// ten minutes ahead, then refused by a negative invoice kept at another
// desk (its 发生时间 reads earlier). The negative invoice refunds that bill,
// kept before it by the keys: they are linked, and the refunded bill is
// never offered as the collection's bill.
TEST_P(PrintingTest, ABillRefundedByADeskWhoseClockIsBehindIsTakenForTheBillItRefunds)
{
    const QDateTime refundedAt(QDate(2026, 12, 13), QTime(16, 5));
    PrintedBill printed;
    printed.DJ_ID = 1;
    printed.receivables = {200010, 200011, 200012};
    printed.amount = Money::fromYuan(900);
    printed.batch = QStringLiteral("FP2026-0101");
    printed.number = QStringLiteral("00012004");
    printed.what = settlement::kPrintedNotRecorded;
    printed.user = QStringLiteral("张敏");
    printed.when = refundedAt.addSecs(10 * 60 - 3);   // kept before it, by a clock ten minutes ahead
    const qint64 kept = KeepPrintedBill(printed);
    const qint64 negative = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间, 经办人, "
                                                      "票据入库单编号, 票据编号, 票据用途, 不可记录) VALUES ('已打印票据', 1, "
                                                      "'202610,202611,202612', -900, 'FP2026-0101 00012009', ?, ?, '李强', "
                                                      "'FP2026-0101', '00012009', '退票', 1)"),
                                       {settlement::kNegativeNotRecorded, db::dateTimeValue(refundedAt)}, QStringLiteral("ID"));
    for (qint64 zj : {200010, 200011, 200012})
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {negative, zj});
    ASSERT_GT(negative, kept);
    schema::addMissingTables();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 不可记录 FROM 待核实事项 WHERE ID = ?"), {kept}).toInt(), 1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 退票原事项ID FROM 待核实事项 WHERE ID = ?"), {negative}).toLongLong(), kept);
}

// The earlier program kept a settlement print under way by its text too,
// the number followed by what was not known ("<入库单编号> <票据编号>（正在
// 打印，结果未知）"), and left it so when the answer never came. Connecting
// keys it by that number and keeps its outcome unknown: the number is never
// offered as free, issued or voided as unused, and the collection is never
// recorded under a bill that may not be on paper.
TEST_P(PrintingTest, APrintUnderWayKeptByTheEarlierProgramStaysUnknownAfterTheUpgrade)
{
    makeHoldsTableOfTheEarlierProgram(false);
    const qint64 id = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间, 经办人) "
                                                "VALUES ('已打印票据', 1, ?, 900, ?, ?, ?, '李强')"),
                                 {QStringLiteral("202610,202611,202612"), QStringLiteral("FP2026-0101 00012004（正在打印，结果未知）"),
                                  settlement::kPrinting, db::dateTimeValue(QDateTime(QDate(2026, 12, 13), QTime(16, 0)))},
                                 QStringLiteral("ID"));
    for (qint64 zj : {200010, 200011, 200012})
        sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {id, zj});
    // A refund's negative invoice printed and not recorded, kept as such by
    // the earlier program before the column that says what a bill is for:
    // a refund's, never a collection's bill.
    const qint64 negative = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间, 经办人) "
                                                      "VALUES ('已打印票据', 1, '', -900, 'FP2026-0101 00012009', ?, ?, '李强')"),
                                       {settlement::kNegativeNotRecorded,
                                        db::dateTimeValue(QDateTime(QDate(2026, 12, 13), QTime(16, 5)))},
                                       QStringLiteral("ID"));
    schema::addMissingTables();
    schema::addMissingTables();
    const auto row = db::first(QStringLiteral("SELECT 票据入库单编号, 票据编号, 结果未知 FROM 待核实事项 WHERE ID = ?"), {id});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(0), "FP2026-0101");
    EXPECT_EQ(row->text(1), "00012004");
    EXPECT_EQ(row->toInt(QStringLiteral("结果未知")), 1);
    const auto refund = db::first(QStringLiteral("SELECT 票据用途, 不可记录 FROM 待核实事项 WHERE ID = ?"), {negative});
    EXPECT_EQ(refund->text(0), bill_purpose::refund());
    EXPECT_EQ(refund->toInt(QStringLiteral("不可记录")), 1);

    for (const BillNumber &b : LoadBillNumbers(QStringLiteral("FP2026-0101")))
        EXPECT_NE(b.票据编号, "00012004");
    const qint64 bill = count(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012004'"));
    EXPECT_EQ(VoidBillNumbers({bill}, QStringLiteral("1001")), 0);

    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    // …是否要再打印一张票据？ unanswered: 否
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    expectNeverOfferedAsTheCollectionsBill();
    EXPECT_EQ(openMarks(), 2);
}

// A settlement invoice whose refund printed its negative invoice and was
// left unrecorded, kept so before the column that says a bill is never the
// collection's: connecting marks the refunded invoice so, and the front
// desk never offers to record the collection under it.
TEST_P(PrintingTest, ARefundedInvoiceKeptBeforeTheUpgradeIsNeverOfferedAsTheCollectionsBill)
{
    makeHoldsTableOfTheEarlierProgram(true);
    const auto keep = [&](const QString &number, int amount, const QString &what, const QString &purpose) {
        const qint64 id = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 请求内容, 发生时间, 经办人, "
                                                    "票据入库单编号, 票据编号, 票据用途) "
                                                    "VALUES ('已打印票据', 1, '202610,202611,202612', ?, ?, ?, ?, '李强', 'FP2026-0101', ?, ?)"),
                                     {amount, QStringLiteral("FP2026-0101 ") + number, what,
                                      db::dateTimeValue(QDateTime(QDate(2026, 12, 13), QTime(16, 0))), number, purpose},
                                     QStringLiteral("ID"));
        for (qint64 zj : {200010, 200011, 200012})
            sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {id, zj});
        return id;
    };
    const qint64 refunded = keep(QStringLiteral("00012004"), 900, settlement::kPrintedNotRecorded, bill_purpose::collection());
    keep(QStringLiteral("00012005"), -900, settlement::kNegativeNotRecorded, bill_purpose::refund());
    schema::addMissingTables();
    schema::addMissingTables();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 不可记录 FROM 待核实事项 WHERE ID = ?"), {refunded}).toInt(), 1);

    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    expectNeverOfferedAsTheCollectionsBill();
    EXPECT_EQ(openMarks(), 2);
}

// A settlement invoice refunded (its negative invoice printed) and the
// refund left unrecorded: the front desk never offers the refunded invoice
// as the collection's bill, but offers to record the refund (否 by
// default); on 是 both invoices are voided with their lines, and the
// collection goes on as for months without a bill.
TEST_P(PrintingTest, ARefundLeftUnrecordedIsRecordedAtTheFrontDesk)
{
    const settlement::PrintContext print{1, {200010, 200011, 200012}, Money::fromYuan(900), QStringLiteral("李强")};
    const qint64 refunded =
        settlement::KeepPrint(print, QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), settlement::kPrintedWrongly);
    settlement::PrintContext negative = print;
    negative.amount = Money::fromYuan(-900);
    negative.refundOf = refunded;
    settlement::KeepPrint(negative, QStringLiteral("FP2026-0101"), QStringLiteral("00012005"), settlement::kNegativeNotRecorded,
                          {}, bill_purpose::refund());
    SetRefundRecorder(taxcontrol::RecordKeptRefund);
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // …是否现在记录这次退票？
    const auto opened = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    SetRefundRecorder({});
    EXPECT_TRUE(*opened);   // then printed as months without a bill
    ASSERT_GE(shown.texts().size(), 3) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(shown.texts().at(1), "所选月份的票据 FP2026-0101 00012004 已打印退票的负数发票 FP2026-0101 00012005，但退票没有记录。"
                                   "是否现在记录这次退票？\n是：两张发票都记为作废，并记录退票\n否：现在不记录");
    EXPECT_TRUE(shown.shown().at(1).defaultNo);
    EXPECT_EQ(shown.texts().at(2), "退票操作完成！");
    for (const QString &t : shown.texts())
        EXPECT_FALSE(t.contains(QStringLiteral("是否按这张票据记录收款"))) << t.toStdString();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012004'"))
                  .toString(),
              "退票红冲");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012005' "
                                   "AND 作废日期 IS NOT NULL AND 开票日期 IS NOT NULL")),
              1);
    EXPECT_EQ(openMarks(), 0);
}

// The same refund kept by the program before the column that names the
// kept bill a negative invoice refunds: connecting gives it the one open
// kept bill for a collection of its registration over exactly its months,
// so that the refund is offered to be recorded as before; a negative
// invoice whose months name no such bill is left as it was.
TEST_P(PrintingTest, ARefundKeptByTheEarlierProgramIsRecordedAfterTheUpgrade)
{
    const settlement::PrintContext print{1, {200010, 200011, 200012}, Money::fromYuan(900), QStringLiteral("李强")};
    const qint64 refunded =
        settlement::KeepPrint(print, QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), settlement::kPrintedWrongly);
    settlement::PrintContext negative = print;
    negative.amount = Money::fromYuan(-900);
    negative.refundOf = refunded;
    const qint64 refund = settlement::KeepPrint(negative, QStringLiteral("FP2026-0101"), QStringLiteral("00012005"),
                                                settlement::kNegativeNotRecorded, {}, bill_purpose::refund());
    settlement::PrintContext other = negative;
    other.months = {200010, 200011};
    other.refundOf = 0;
    const qint64 unmatched = settlement::KeepPrint(other, QStringLiteral("FP2026-0101"), QStringLiteral("00012006"),
                                                   settlement::kNegativeNotRecorded, {}, bill_purpose::refund());
    // The earlier schema: the holds as it kept them, without the column.
    sql(QStringLiteral("ALTER TABLE 待核实事项 DROP COLUMN 退票原事项ID"));
    schema::addMissingTables();
    schema::addMissingTables();
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 退票原事项ID FROM 待核实事项 WHERE ID = ?"), {refund}).toLongLong(), refunded);
    EXPECT_TRUE(db::first(QStringLiteral("SELECT 退票原事项ID FROM 待核实事项 WHERE ID = ?"), {unmatched})->isNull(0));
    // The unmatched one is out of the way of the months offered.
    sql(QStringLiteral("DELETE FROM 待核实事项应收 WHERE 事项ID = ?"), {unmatched});
    sql(QStringLiteral("DELETE FROM 待核实事项 WHERE ID = ?"), {unmatched});

    SetRefundRecorder(taxcontrol::RecordKeptRefund);
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // …是否现在记录这次退票？
    const auto opened = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    SetRefundRecorder({});
    EXPECT_TRUE(*opened);
    ASSERT_GE(shown.texts().size(), 3) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(shown.texts().at(1), "所选月份的票据 FP2026-0101 00012004 已打印退票的负数发票 FP2026-0101 00012005，但退票没有记录。"
                                   "是否现在记录这次退票？\n是：两张发票都记为作废，并记录退票\n否：现在不记录");
    EXPECT_EQ(shown.texts().at(2), "退票操作完成！");
    EXPECT_EQ(openMarks(), 0);
}

// A bill on paper that is not the collection's bill (a settlement print
// answered wrong, or stopped midway and said to have come out; one whose
// refund was started) is never offered as the bill to record the
// collection under, though its number is free and its months and amount
// match: only whether it was voided is asked. Nor can a recording settle
// it as recorded: the guard refuses it in the recording's own statement.
TEST_P(PrintingTest, ABillKeptAsNotRecordableIsNeverOfferedAsTheCollectionsBill)
{
    PrintedBill wrong;
    wrong.DJ_ID = 1;
    wrong.receivables = {200010, 200011, 200012};
    wrong.amount = Money::fromYuan(900);
    wrong.batch = QStringLiteral("FP2026-0101");
    wrong.number = QStringLiteral("00012004");
    wrong.what = QStringLiteral("结账税控发票没有正确打印，没有记录");
    wrong.notRecordable = true;
    wrong.user = QStringLiteral("李强");
    wrong.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    const qint64 kept = KeepPrintedBill(wrong);
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    // …是否要再打印一张票据？ unanswered: 否
    const auto opened = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*opened);
    EXPECT_EQ(shown.texts(), (QStringList{"是否要开始打印票据？",
                                          "所选月份已打印过票据 FP2026-0101 00012004，但收款没有记录（该票据应作废）。是否要再打印一张票据？"}));
    EXPECT_FALSE(issued("00012004"));
    EXPECT_EQ(openMarks(), 1);

    // Settled as recorded by any path: refused, nothing of it stays.
    BillsOutSettled s;
    s.printed = {KeptBillAnswer{kept, printed_answer::recorded()}};
    s.by = QStringLiteral("张敏");
    try {
        SettleBillsOut(s, clock_::now());
        ADD_FAILURE() << "a bill printed wrongly was recorded as the collection's bill";
    } catch (const PrintedBillSettled &e) {
        EXPECT_TRUE(e.notRecordable);
        EXPECT_EQ(e.message(), "票据 FP2026-0101 00012004 不能记录为收款的票据（打印结果未知、没有正确打印或正在退票）");
    }
    EXPECT_EQ(openMarks(), 1);
}

// Months billed in advance (" 预开票据") collected later: before anything is
// printed the cashier is asked, the bill named, whether to record the
// collection under it (否 by default); 是 records the money under that
// very bill (its receipt columns, the months paid with its number) and
// prints nothing.
TEST_P(PrintingTest, ACollectionOfMonthsBilledInAdvanceIsRecordedUnderThatBill)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    issueInAdvance();
    reopenPanel();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这张票据记录收款？
    const auto opened = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*opened);
    ASSERT_EQ(shown.texts(), (QStringList{"是否要开始打印票据？", kAdvanceBill + kRecordUnderIt, "收款记录处理完成！"}));
    EXPECT_TRUE(shown.shown().at(1).defaultNo);
    EXPECT_EQ(serial(), 1);
    const db::Row bill = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_EQ(bill.toInt("预开"), 0);
    EXPECT_EQ(bill.date("收款日期"), QDate(2026, 12, 14));
    EXPECT_EQ(bill.text("收款方式"), "现金");
    EXPECT_EQ(bill.text("收款人"), "张敏");
    EXPECT_EQ(bill.money("金额"), Money::fromYuan(900));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012004' "
                                   "AND 票据入库单编号 = 'FP2026-0101' AND ZJ_SKRQ IS NOT NULL AND 收款方式 = '现金' AND 收入 = 300")),
              3);
    // One bill for the money: no other number of the book was issued.
    EXPECT_FALSE(issued("00012005"));
    expectPaidUpTo("202612");
}

// Each way of recording without a print, with the office's period closed
// at another workstation while the cashier reads its last question: the
// write refuses it ("该月已封帐,不能收款!"), no bill, bill line, month or
// hold is written, and with the period open again the same panel records.
TEST_P(PrintingTest, EveryWayRecordsNothingInAPeriodClosedWhileItsQuestionIsOpen)
{
    struct Case
    {
        const char *way;
        std::function<void()> setUp;
        QList<msg::Answer> answers;
        QString lastQuestion;
        QString done;
    };
    const QString noPrint = QStringLiteral("确定无需打印发票？");
    const QList<Case> cases = {
        {"from a book", [&] { recordFromBook(); }, {msg::Yes}, noPrint, QStringLiteral("收款记录处理完成！")},
        {"in advance",
         [&] {
             c<QCheckBox>("Check2")->setChecked(true);
             recordFromBook();
         },
         {msg::Yes}, noPrint, QStringLiteral("预开票据记录处理完成！所选月份还没有收款")},
        {"no bill record", [&] { chooseNoBillRecord(); }, {msg::Yes},
         QStringLiteral("不记录票据信息：只记录收款，不打印票据。是否继续？"), QStringLiteral("收款记录处理完成！")},
        // Last: the bill issued in advance stays for it.
        {"under the bill issued in advance",
         [&] {
             issueInAdvance();
             reopenPanel();
         },
         {msg::Yes, msg::Yes}, kAdvanceBill + kRecordUnderIt, QStringLiteral("收款记录处理完成！")},
    };
    remember(QStringLiteral("FP01 增值税普通发票"));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.way);
        reopenPanel();
        k.setUp();
        shown.clear();
        const QStringList before = billsAndLedger();
        shown.whenShown([&](const QString &text) {
            if (text == k.lastQuestion)
                sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))});
        });
        for (msg::Answer a : k.answers)
            shown.answer(a);
        ui::click(w, QStringLiteral("Command12"));
        shown.whenShown({});
        EXPECT_EQ(shown.last(), "该月已封帐,不能收款!") << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(billsAndLedger(), before);
        sql(QStringLiteral("DELETE FROM 封帐 WHERE 封帐日期 = ?"), {db::dateValue(QDate(2026, 12, 31))});
        shown.clear();
        for (msg::Answer a : k.answers)
            shown.answer(a);
        ui::click(w, QStringLiteral("Command12"));
        EXPECT_EQ(shown.last(), k.done) << shown.texts().join(u'\n').toStdString();
        if (QString::fromUtf8(k.way) != QStringLiteral("under the bill issued in advance"))
            sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 收入 = NULL, 发票号码 = NULL, "
                               "票据入库单编号 = NULL WHERE DJ_ID = 1 AND ZJ_CNY >= '202610'"));
        if (QString::fromUtf8(k.way) == QStringLiteral("from a book") || QString::fromUtf8(k.way) == QStringLiteral("in advance")) {
            sql(QStringLiteral("DELETE FROM 票据开票数据 WHERE 票据编号 = '00012004'"));
            sql(QStringLiteral("UPDATE 票据 SET 开票日期 = NULL, 预开 = 0, 金额 = NULL, 税额 = NULL, DJ_ID = NULL, 开票部门编号 = NULL, "
                               "管理处 = NULL, 付款人 = NULL, 开票人 = NULL, 收款日期 = NULL, 收款人 = NULL, 收款方式 = NULL, "
                               "无需打印票据 = NULL WHERE ID = 200004"));
        }
    }
}

// A print over months billed in advance, with the office's period closed
// at another workstation while the cashier answers for that bill: the
// trial before the print refuses it, the invoice dialog never opens, and
// nothing is written (the bill issued in advance stays valid).
TEST_P(PrintingTest, APeriodClosedWhileABillOutIsAnsweredForPrintsNothing)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    issueInAdvance();
    reopenPanel();
    const QStringList before = billsAndLedger();
    shown.whenShown([&](const QString &text) {
        if (text.startsWith(QStringLiteral("预开票据 FP2026-0101 00012004 是否已经收回作废？")))
            sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 31))});
    });
    // Print, not under the bill issued in advance, another bill, not taken back.
    for (const msg::Answer a : {msg::Yes, msg::No, msg::Yes, msg::No})
        shown.answer(a);
    const auto opened = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    shown.whenShown({});
    EXPECT_FALSE(*opened);
    EXPECT_EQ(shown.last(), "该月已封帐,不能收款!") << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(billsAndLedger(), before);
    EXPECT_EQ(serial(), 1);
}

// "白名单同步处理" follows a recording that collected months: not a bill
// issued in advance, which collects none; the collection under that bill
// later does.
TEST_P(PrintingTest, TheWhiteListFollowsOnlyARecordingThatCollected)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    issueInAdvance();
    EXPECT_FALSE(c<QFrame>("Picture4")->isVisible());
    EXPECT_FALSE(c<QFrame>("Picture3")->isVisible());
    reopenPanel();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这张票据记录收款？
    ui::click(w, QStringLiteral("Command12"));
    ASSERT_EQ(shown.last(), "收款记录处理完成！");
    EXPECT_TRUE(c<QFrame>("Picture3")->isVisible());
}

// Every way of collecting or invoicing months billed in advance asks before
// it prints or records anything, naming the bill; 否 (the default) to
// recording under it and to another bill leaves everything as it was.
// Another bill goes only after 是 to the way's own question, and the bill
// issued in advance never stays valid beside it: asked whether it came back
// voided (否 by default), it is voided with the new bill's recording, in its
// transaction.
TEST_P(PrintingTest, EveryWayAsksAboutMonthsBilledInAdvanceBeforeItIssuesAnything)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    issueInAdvance();
    const struct {
        const char *way;
        std::function<void()> choose;
        QString wayQuestion, another;
        bool recordOffered;
    } ways[] = {
        {"printed", [] {}, QStringLiteral("是否要开始打印票据？"), QStringLiteral("是否要再打印一张票据？"), true},
        {"recorded without printing", [&] { recordFromBook("00012005"); }, QStringLiteral("确定无需打印发票？"),
         QStringLiteral("是否要再记录一张票据？"), true},
        {"不记录票据信息", [&] { chooseNoBillRecord(); }, QStringLiteral("不记录票据信息：只记录收款，不打印票据。是否继续？"),
         QStringLiteral("是否不记录票据，只记录收款？"), true},
        {"issued in advance again",
         [&] {
             c<QCheckBox>("Check2")->setChecked(true);
             recordFromBook("00012005");
         },
         QStringLiteral("确定无需打印发票？"), QStringLiteral("是否要再预开一张票据？"), false},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        reopenPanel();
        way.choose();
        const QStringList before = billsAndLedger();
        shown.clear();
        shown.answer(msg::Yes);   // the way's own question; the rest unanswered: 否
        const auto opened = watchForDialog(w);
        ui::click(w, QStringLiteral("Command12"));
        QCoreApplication::processEvents();
        EXPECT_FALSE(*opened);
        QStringList expected{way.wayQuestion};
        if (way.recordOffered)
            expected << kAdvanceBill + kRecordUnderIt;
        expected << kAdvanceBill + way.another;
        EXPECT_EQ(shown.texts(), expected);
        for (const msg::Shown &box : shown.shown())
            EXPECT_TRUE(box.defaultNo) << box.text.toStdString();
        EXPECT_EQ(billsAndLedger(), before);
    }

    // 是 to another bill (recorded from the book), 否 (the default) to
    // whether the bill issued in advance came back: the months are collected
    // under the new bill, and the bill issued in advance is voided with it.
    reopenPanel();
    recordFromBook("00012005");
    for (const msg::Answer a : {msg::Yes, msg::No, msg::Yes, msg::No})
        shown.answer(a);
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.last(), "收款记录处理完成！") << shown.texts().join(u'\n').toStdString();
    ASSERT_GE(shown.texts().size(), 5);
    EXPECT_EQ(shown.texts().at(3), "预开票据 FP2026-0101 00012004 是否已经收回作废？\n"
                                   "已收回作废：现在记为已作废，然后再记录一张票据\n"
                                   "没有收回：再记录一张票据，新的票据记录时同时作废这张预开票据（作废原因“再记录一张票据”），"
                                   "请向顾客收回这张票据\n"
                                   "取消：这次不收款，也不打印、开具票据");
    EXPECT_TRUE(shown.shown().at(3).defaultCancel);
    EXPECT_EQ(shown.shown().at(3).buttonTexts, (QStringList{"已收回作废", "没有收回，再记录一张票据", "取消"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012005' AND ZJ_SKRQ IS NOT NULL")), 3);
    const db::Row advance = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_FALSE(advance.isNull("作废日期"));
    EXPECT_EQ(advance.text("作废原因"), "再记录一张票据");
    EXPECT_EQ(advance.text("作废人"), "张敏");
}

// Months that are not exactly the bill's, or not at the amounts billed: the
// question says why the collection cannot be recorded under it and offers
// only another bill (否 by default); 是 prints one for the months ticked,
// and the bill issued in advance is voided with its recording: the month
// left out loses its number (due again, without a bill). A print left
// without a bill leaves the bill issued in advance as it was.
TEST_P(PrintingTest, MonthsOtherThanTheAdvanceBillsAreBilledAgainOnlyAfterYes)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"), QStringLiteral("00012005"));
    openPanel();
    issueInAdvance();

    // A discount lowered November since the bill was issued.
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 280 WHERE ZJ_ID = 200011"));
    reopenPanel();
    shown.answer(msg::Yes);
    const auto opened = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*opened);
    EXPECT_EQ(shown.texts(), (QStringList{"是否要开始打印票据？", kAdvanceBill +
                                                                "202611的金额已改为 280.00 元，与开票时的 300.00 元不同，"
                                                                "不能按这张票据记录收款。\n是否要再打印一张票据？"}));
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_JE = 300 WHERE ZJ_ID = 200011"));

    // December left out; the VAT dialog left without a bill first.
    const QString leftOut = QStringLiteral("预开票据 FP2026-0101 00012004 是否已经收回作废？\n"
                                           "它作废后，这次不收款的月份（202612）不再有票据。\n"
                                           "已收回作废：现在记为已作废，然后再打印一张票据\n"
                                           "没有收回：再打印一张票据，新的票据记录时同时作废这张预开票据（作废原因“再打印一张票据”），"
                                           "请向顾客收回这张票据\n"
                                           "取消：这次不收款，也不打印、开具票据");
    const auto tickOctoberAndNovember = [&] {
        reopenPanel();
        clickRow(4);
        ui::click(w, QStringLiteral("Command2"));
    };
    tickOctoberAndNovember();
    shown.answer(msg::Yes);
    shown.answer(msg::Yes);
    shown.answer(msg::No);   // not taken back: voided with the new bill
    const QStringList before = billsAndLedger();
    confirmPrinting([&](frm增值税发票打印 *d) { d->done(QDialog::Rejected); });
    EXPECT_EQ(billsAndLedger(), before);

    tickOctoberAndNovember();
    shown.answer(msg::Yes);
    shown.answer(msg::Yes);
    shown.answer(msg::No);
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        pressIn(d, "Command2");
    });
    ASSERT_GE(shown.texts().size(), 3);
    EXPECT_EQ(shown.texts().at(1), kAdvanceBill + "所选月份与这张票据的月份（202610,202611,202612）不同，不能按这张票据记录收款。\n"
                                                  "是否要再打印一张票据？");
    EXPECT_TRUE(shown.shown().at(1).defaultNo);
    EXPECT_EQ(shown.texts().at(2), leftOut);
    EXPECT_TRUE(shown.shown().at(2).defaultCancel);
    EXPECT_TRUE(issued("00012005"));
    EXPECT_EQ(billOf(200010), "FP2026-0101/00012005");
    EXPECT_EQ(billOf(200011), "FP2026-0101/00012005");
    EXPECT_EQ(billOf(200012), "/");
    const db::Row december = *db::first(QStringLiteral("SELECT ZJ_SKRQ, 收入 FROM WYZJ WHERE ZJ_ID = 200012"));
    EXPECT_TRUE(december.isNull("ZJ_SKRQ"));
    EXPECT_TRUE(december.isNull("收入"));
    const db::Row advance = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_FALSE(advance.isNull("作废日期"));
    EXPECT_EQ(advance.text("作废原因"), "再打印一张票据");
}

// A bill issued in advance said to have come back voided (是) is voided at
// once, whatever becomes of the new print: its months, the ones billed now
// and the one left out, are due again without a bill, and nothing is asked
// about it any more.
TEST_P(PrintingTest, AnAdvanceBillSaidToHaveComeBackIsVoidedAtOnce)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    issueInAdvance();
    reopenPanel();
    clickRow(4);
    ui::click(w, QStringLiteral("Command2"));
    for (const msg::Answer a : {msg::Yes, msg::Yes, msg::Yes})
        shown.answer(a);
    confirmPrinting([&](frm增值税发票打印 *d) { d->done(QDialog::Rejected); });
    const db::Row advance = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE ID = 200004"));
    EXPECT_FALSE(advance.isNull("作废日期"));
    EXPECT_EQ(advance.text("作废原因"), "预开票据已收回作废");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND 发票号码 IS NULL "
                                   "AND 票据入库单编号 IS NULL AND 收入 IS NULL AND ZJ_SKRQ IS NULL")),
              3);
    reopenPanel();
    shown.answer(msg::Yes);
    confirmPrinting([&](frm增值税发票打印 *d) { d->done(QDialog::Rejected); });
    EXPECT_EQ(shown.texts(), QStringList{"是否要开始打印票据？"});
}

// The export is kept for its months before the import file is handed to
// the invoicing program: should the program end while the invoicing program
// holds it (here: the dialog goes without any of its closing steps), the
// next confirmation of those months, in a later window, asks first.
TEST_P(PrintingTest, AnExportOutWhenTheProgramEndsHoldsItsMonths)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("silent"));
    openPanel();
    const QString file = dirs.exportDir + QStringLiteral("/88800000001.XML");

    // The mark cannot be stored: no file is written.
    confirmPrinting([&](frm增值税发票打印 *d) {
        sql(QStringLiteral("ALTER TABLE 待核实事项应收 RENAME TO 待核实事项应收_x"));
        pressIn(d, "Command1");
        sql(QStringLiteral("ALTER TABLE 待核实事项应收_x RENAME TO 待核实事项应收"));
        EXPECT_TRUE(shown.last().startsWith(QStringLiteral("导出文件没有写出"))) << shown.last().toStdString();
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_FALSE(d->waiting());
    });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项")), 0);

    // (That document number was taken: the next export has the next one.)
    const QString next = dirs.exportDir + QStringLiteral("/88800000002.XML");
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(QFile::exists(next));
        const auto h = db::first(QStringLiteral("SELECT * FROM 待核实事项 WHERE 核实时间 IS NULL"));
        ASSERT_TRUE(h);
        EXPECT_EQ(h->text(QStringLiteral("类型")), "已打印票据");
        EXPECT_EQ(h->text(QStringLiteral("明细")), "单据号 88800000002（可能已开出）");
        // A document number is no number of the stock: no key names it.
        EXPECT_TRUE(h->text(QStringLiteral("票据入库单编号")).isEmpty());
        EXPECT_TRUE(h->text(QStringLiteral("票据编号")).isEmpty()) << h->text(QStringLiteral("票据编号")).toStdString();
        EXPECT_EQ(h->text(QStringLiteral("月份")), "202610,202611,202612");
        EXPECT_EQ(h->money(QStringLiteral("金额")), Money::fromYuan(900));
        EXPECT_EQ(h->toInt(QStringLiteral("DJ_ID")), 1);
        // The program ends: nothing of the dialog's own closing runs.
        d->done(QDialog::Rejected);
    });
    EXPECT_EQ(openMarks(), 1);

    reopenPanel();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    const auto opened = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*opened);
    // Resuming the export (否 by default, Enter) is declined: before it is
    // asked about as a bill kept, what the invoicing program did with its
    // document is asked (取消 by default: nothing more).
    ASSERT_EQ(shown.texts().size(), 3) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.texts().at(1).startsWith("所选月份已导出增值税发票（单据号 88800000002），还不知道是否已开出"));
    EXPECT_TRUE(shown.texts().at(2).startsWith("所选月份已导出增值税发票（单据号 88800000002，张敏 于 2026-12-14 09:30 导出），"
                                               "收款没有记录，还不知道开票软件是否开出了这张发票"))
        << shown.texts().at(2).toStdString();
    EXPECT_TRUE(shown.shown().at(1).defaultNo);
    EXPECT_TRUE(shown.shown().at(2).defaultCancel);
    EXPECT_EQ(openMarks(), 1);
    EXPECT_EQ(serial(), 3);
}

// A bill kept as printed and not recorded is settled later where the next
// collection asks about it: recorded as the collection (the bill of the
// stock is still free and covers exactly the ticked months and amount), or
// said voided (its number voided while still unused).
TEST_P(PrintingTest, AKeptBillIsRecordedOrSaidVoidedLater)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"));
    const auto printAndLeave = [&] {
        openPanel();
        shown.answer(msg::Yes);
        confirmPrinting([&](frm增值税发票打印 *d) {
            ASSERT_TRUE(exportedAndLocated(d));
            shown.answer(msg::Yes);   // close without "打印完成"
            d->reject();
        });
        ASSERT_EQ(openMarks(), 1);
    };
    const QString kept = QStringLiteral("所选月份已打印过票据 FP2026-0101 00012004，但收款没有记录。\n");

    // Recorded under it: no second print, the bill is issued and the mark
    // settled with the recording.
    printAndLeave();
    ASSERT_EQ(db::first(QStringLiteral("SELECT 明细 FROM 待核实事项"))->text(0), "FP2026-0101 00012004");
    reopenPanel();
    shown.answer(msg::Yes);
    shown.answer(msg::Yes);
    const auto opened = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*opened);
    EXPECT_EQ(shown.texts(), (QStringList{"是否要开始打印票据？", kept + kRecordUnderIt, "收款记录处理完成！"}));
    EXPECT_TRUE(shown.shown().at(1).defaultNo);
    EXPECT_TRUE(issued("00012004"));
    EXPECT_EQ(billOf(200012), "FP2026-0101/00012004");
    expectPaidUpTo("202612");
    const db::Row h = *db::first(QStringLiteral("SELECT * FROM 待核实事项"));
    EXPECT_EQ(h.text("核实结果"), "已记录收款");
    EXPECT_EQ(h.text("核实人"), "张敏");
    EXPECT_EQ(serial(), 2);

    // Said voided: the number is voided, the mark settled, and the print
    // goes on.
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 收入 = NULL, 发票号码 = NULL, "
                       "票据入库单编号 = NULL WHERE ZJ_ID IN (200010, 200011, 200012)"));
    sql(QStringLiteral("DELETE FROM 待核实事项应收"));
    sql(QStringLiteral("DELETE FROM 待核实事项"));
    fake.kill();
    fake.waitForFinished();
    startFake(QStringLiteral("success"), QStringLiteral("00012005"));
    delete w;
    w = nullptr;
    printAndLeave();
    ASSERT_EQ(db::first(QStringLiteral("SELECT 明细 FROM 待核实事项 WHERE 核实时间 IS NULL"))->text(0), "FP2026-0101 00012005");
    reopenPanel();
    for (const msg::Answer a : {msg::Yes, msg::No, msg::Yes, msg::Yes})
        shown.answer(a);
    bool printing = false;
    confirmPrinting([&](frm增值税发票打印 *d) {
        printing = true;
        d->done(QDialog::Rejected);
    });
    EXPECT_TRUE(printing);
    const QString kept5 = QStringLiteral("所选月份已打印过票据 FP2026-0101 00012005，但收款没有记录");
    EXPECT_EQ(shown.texts(), (QStringList{"是否要开始打印票据？", kept5 + "。\n" + kRecordUnderIt,
                                          kept5 + "（该票据应作废）。是否要再打印一张票据？",
                                          "票据 FP2026-0101 00012005 是否已经作废？\n"
                                          "已作废：现在记为已作废（票据号码还没有登记的，同时在票据中作废），然后再打印一张票据\n"
                                          "没有作废：再打印一张票据，新的票据记录后，它记为“再打印一张票据”，它的号码同样不再使用\n"
                                          "取消：这次不收款，也不打印、开具票据"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shown.shown().at(i).defaultNo) << shown.shown().at(i).text.toStdString();
    EXPECT_TRUE(shown.shown().at(3).defaultCancel);
    EXPECT_EQ(shown.shown().at(3).buttonTexts, (QStringList{"已作废", "没有作废，再打印一张票据", "取消"}));
    const db::Row voided = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012005'"));
    EXPECT_FALSE(voided.isNull("作废日期"));
    EXPECT_EQ(voided.text("作废人"), "1001");
    EXPECT_EQ(db::first(QStringLiteral("SELECT 核实结果 FROM 待核实事项 WHERE 明细 = 'FP2026-0101 00012005'"))->text(0), "已作废");
    EXPECT_EQ(openMarks(), 0);
}

// A kept bill is asked about by recording a bill number by hand ("无需打印
// 票据") and by "不记录票据信息" too; 否 records nothing, 是 records and
// settles the mark in the same stroke.
TEST_P(PrintingTest, RecordingByHandOrWithoutABillAsksAboutAKeptBill)
{
    const struct {
        const char *way;
        bool byHand;
        QString wayQuestion, another, answer, recordedWith;
    } ways[] = {
        {"无需打印票据", true, QStringLiteral("确定无需打印发票？"), QStringLiteral("是否要再记录一张票据？"), QStringLiteral("再记录一张票据"),
         QStringLiteral("新的票据")},
        {"不记录票据信息", false, QStringLiteral("不记录票据信息：只记录收款，不打印票据。是否继续？"),
         QStringLiteral("是否不记录票据，只记录收款？"), QStringLiteral("不记录票据只记录收款"), QStringLiteral("收款")},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 收入 = NULL, 发票号码 = NULL, "
                           "票据入库单编号 = NULL WHERE ZJ_ID IN (200010, 200011, 200012)"));
        PrintedBill b;
        b.DJ_ID = 1;
        b.receivables = {200010, 200011, 200012};
        b.amount = Money::fromYuan(900);
        b.shown = QStringLiteral("单据号 88800000009（可能已开出）");
        b.what = QStringLiteral("增值税发票打印窗口关闭时开票结果未知");
        b.user = QStringLiteral("张敏");
        b.when = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
        const qint64 mark = KeepPrintedBill(b);
        delete w;
        w = nullptr;
        openPanel();
        if (way.byHand)
            recordFromBook();
        else
            chooseNoBillRecord();
        const QStringList before = billsAndLedger();
        const QString question =
            QStringLiteral("所选月份已打印过票据 单据号 88800000009（可能已开出），但收款没有记录（该票据应作废）。") + way.another;
        shown.clear();
        shown.answer(msg::Yes);
        ui::click(w, QStringLiteral("Command12"));
        EXPECT_EQ(shown.texts(), (QStringList{way.wayQuestion, question}));
        EXPECT_TRUE(shown.shown().last().defaultNo);
        EXPECT_EQ(billsAndLedger(), before);

        shown.clear();
        for (const msg::Answer a : {msg::Yes, msg::Yes, msg::No})
            shown.answer(a);
        ui::click(w, QStringLiteral("Command12"));
        EXPECT_EQ(shown.last(), "收款记录处理完成！") << shown.texts().join(u'\n').toStdString();
        // "Not voided" says what it waits for: with no bill, the collection.
        ASSERT_GE(shown.texts().size(), 3);
        EXPECT_EQ(shown.texts().at(2).section(u'\n', 2, 2).toStdString(),
                  QStringLiteral("没有作废：%1，%2记录后，它记为“%1”，它的号码同样不再使用").arg(way.answer, way.recordedWith).toStdString());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND ZJ_SKRQ IS NOT NULL")), 3);
        const db::Row h = *db::first(QStringLiteral("SELECT * FROM 待核实事项 WHERE ID = ?"), {mark});
        EXPECT_EQ(h.text("核实结果"), way.answer);
        EXPECT_FALSE(h.isNull("核实时间"));
    }
}

// The printed way tries the ledger write-back (and undoes it) before the
// VAT dialog opens: a month collected or discounted elsewhere since it was
// listed is not printed for, and the list is read again.
TEST_P(PrintingTest, AMonthCollectedElsewhereMeanwhileIsNotPrintedFor)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    const struct {
        const char *what;
        QString change, message;
    } cases[] = {
        {"collected", QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = '2026-12-14', 收款方式 = '现金' WHERE ZJ_ID = 200012"),
         QStringLiteral("所选应收已在其他地方收款或更改，请重新选择")},
        {"discounted", QStringLiteral("UPDATE WYZJ SET ZJ_JE = 280 WHERE ZJ_ID = 200012"),
         QStringLiteral("所选应收已在其他地方收款或更改，请重新选择")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, ZJ_JE = 300 WHERE ZJ_ID = 200012"));
        delete w;
        w = nullptr;
        openPanel();
        sql(c.change);
        shown.clear();
        shown.answer(msg::Yes);
        const auto opened = watchForDialog(w);
        ui::click(w, QStringLiteral("Command12"));
        QCoreApplication::processEvents();
        EXPECT_FALSE(*opened);
        EXPECT_EQ(shown.last(), c.message);
        EXPECT_EQ(serial(), 1);
        EXPECT_TRUE(QDir(dirs.exportDir).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011) AND ZJ_SKRQ IS NOT NULL")), 0);
        // Read again: December is no longer offered as it was.
        EXPECT_EQ(ui::text(w, QStringLiteral("Text1(1)")), QString::fromUtf8(c.what) == QStringLiteral("collected") ? "600.00" : "880.00");
    }
}

// After every kind of collection, and after every tick, the panel's lines,
// 合计收入 and 合计税额 agree with its 合计 (and 合计收款).
TEST_P(PrintingTest, TheInvoiceLinesFollowTheTicksAfterEveryKindOfCollection)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"));
    FakeHttpServer http;
    ASSERT_TRUE(http.start());
    http.setHandler([](const FakeHttpRequest &) {
        QStringEncoder gbk("GB18030");
        const QByteArray inner = gbk.encode(QStringLiteral("<FP_DM>044031900111</FP_DM><FP_HM>00012345</FP_HM>"));
        return FakeHttpResponse::text(QStringLiteral("<returnMessage>开票成功</returnMessage><content>") +
                                      QString::fromLatin1(inner.toBase64()) + QStringLiteral("</content>"));
    });
    sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '电子发票接口URL'"), {http.url(QStringLiteral("/fp"))});
    sql(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = '扫码支付接口URL'"), {http.url(QStringLiteral("/pay"))});
    // The panel: one line of the months ticked, its totals and the grid's.
    const auto expectPanel = [&](const char *months, int n, const char *total, const char *net, const char *tax) {
        auto *lines = c<FlexGrid>("MSFlexGrid3");
        ASSERT_EQ(lines->rows(), 2);
        EXPECT_EQ(lines->textMatrix(1, 1), QString::fromUtf8(months));
        EXPECT_EQ(lines->textMatrix(1, 3), QString::number(n));
        EXPECT_EQ(lines->textMatrix(1, 5), QString::fromUtf8(total));
        EXPECT_EQ(ui::text(w, QStringLiteral("Text1(1)")), QString::fromUtf8(total));
        EXPECT_EQ(ui::text(w, QStringLiteral("Text1(2)")), QString::fromUtf8(net));
        EXPECT_EQ(ui::text(w, QStringLiteral("Text1(3)")), QString::fromUtf8(tax));
        EXPECT_EQ(ui::text(w, QStringLiteral("Text2")), QString::fromUtf8(total));
    };
    const struct {
        const char *kind;
        std::function<void()> collect;
    } kinds[] = {
        {"printed",
         [&] {
             shown.answer(msg::Yes);
             confirmPrinting([&](frm增值税发票打印 *d) {
                 ASSERT_TRUE(exportedAndLocated(d));
                 pressIn(d, "Command2");
             });
         }},
        {"recorded without printing",
         [&] {
             recordFromBook("00012005");
             pressConfirm();
         }},
        {"不记录票据信息",
         [&] {
             chooseNoBillRecord();
             pressConfirm();
         }},
        {"e-invoice",
         [&] {
             ui::click(w, QStringLiteral("Option2(0)"));
             ui::click(w, QStringLiteral("Command12"));
         }},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        // The months due again: the kind before taken back, its bill voided.
        sql(QStringLiteral("UPDATE 票据 SET 作废日期 = '2026-12-14 08:00:00', 作废原因 = '打印错误' WHERE 开票日期 IS NOT NULL "
                           "AND 作废日期 IS NULL AND EXISTS (SELECT 1 FROM WYZJ w WHERE w.ZJ_ID IN (200010, 200011, 200012) "
                           "AND w.发票号码 = 票据.票据编号 AND COALESCE(w.票据入库单编号, '') = 票据.入库单编号)"));
        sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 收入 = NULL, 发票号码 = NULL, "
                           "票据入库单编号 = NULL WHERE ZJ_ID IN (200010, 200011, 200012)"));
        delete w;
        w = nullptr;
        openPanel();
        shown.clear();
        // October alone is collected.
        clickRow(3);
        clickRow(4);
        expectPanel("202610", 1, "300.00", "283.02", "16.98");
        ui::click(w, QStringLiteral("Command2"));
        k.collect();
        ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID = 200010 AND ZJ_SKRQ IS NOT NULL")), 1)
            << shown.texts().join(u'\n').toStdString();
        // November and December, still due, are ticked again.
        ASSERT_EQ(c<FlexGrid>("MSFlexGrid1")->textMatrix(3, 6), "202612");
        expectPanel("202611,202612", 2, "600.00", "566.04", "33.96");
        clickRow(3);
        expectPanel("202611", 1, "300.00", "283.02", "16.98");
        clickRow(3);
        expectPanel("202611,202612", 2, "600.00", "566.04", "33.96");
        // A scan offers what is ticked.
        auto *methods = c<QComboBox>("Combo3");
        methods->setCurrentIndex(methods->findText(QStringLiteral("微信支付")));
        Q_EMIT methods->activated(methods->currentIndex());
        ui::click(w, QStringLiteral("Command16"));
        EXPECT_EQ(ui::text(w, QStringLiteral("Text3(1)")), "600.00");
    }
}

// The printed number is located in the books drawn by the department of
// the office whose invoice it is (翠湖苑, D02), whatever the cashier's own.
TEST_P(PrintingTest, ThePrintedNumberIsLocatedInTheBooksOfTheInvoicesOffice)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    ASSERT_TRUE(WriteVatInterfaceDirs(QStringLiteral("翠湖苑"), dirs));
    sql(QStringLiteral("UPDATE 设置管理处 SET 编号字 = '890', 起始编号 = 1 WHERE GYD_DH = '03'"));
    startFake(QStringLiteral("success"), QStringLiteral("00022004"));
    sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX, CZY_ID) VALUES (22, '0301', '202612', 300, '叁佰圆整', '1001')"));
    w = new frm停车费收费;
    w->show();
    auto *offices = c<QComboBox>("Combo9");
    offices->setCurrentIndex(offices->findText(QStringLiteral("03 "), Qt::MatchStartsWith));
    Q_EMIT offices->activated(offices->currentIndex());
    auto *tree = c<QTreeWidget>("TreeView1");
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(QStringLiteral("006 ")))
            Q_EMIT tree->itemClicked(*it, 0);
    ASSERT_EQ(w->state().payerDeptCode, "D02");
    ui::click(w, QStringLiteral("Command2"));
    ASSERT_TRUE(c<QFrame>("Picture4")->isVisible()) << shown.texts().join(u'\n').toStdString();
    confirmPrinting([&](frm增值税发票打印 *d) {
        QStringList books;
        for (int i = 0; i < d->Combo2->count(); ++i)
            books << d->Combo2->itemText(i);
        EXPECT_TRUE(books.contains(QStringLiteral("FP2026-0201"))) << books.join(u',').toStdString();
        ASSERT_TRUE(exportedAndLocated(d));
        EXPECT_EQ(d->Combo2->currentText(), "FP2026-0201");
        pressIn(d, "Command2");
    });
    const db::Row bill = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = 'FP2026-0201' AND 票据编号 = '00022004'"));
    EXPECT_FALSE(bill.isNull("开票日期"));
    EXPECT_EQ(bill.text("开票部门编号"), "D02");
}

VT_DB_TESTS(PrintingTest);

// The invoicing program answered that it issued 00012004: "打印完成" records
// that invoice, whatever number is typed into "票据" and located afterwards
// (00012005 here, a free number of the same book that was never printed):
// the other number is told and refused, and the answer's is located again.
TEST_P(PrintingTest, TheBillRecordedIsTheOneTheProgramAnsweredWhateverIsLocatedAfterwards)
{
    startFake(QStringLiteral("success"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        d->Combo1->setCurrentIndex(d->Combo1->findText(QStringLiteral("FP01 "), Qt::MatchStartsWith));
        shown.answer(msg::No);   // not remembered
        Q_EMIT d->Combo1->activated(d->Combo1->currentIndex());
        ASSERT_TRUE(exportedAndLocated(d));
        ASSERT_EQ(d->Text1->text(), "00012004");
        d->Text1->setText(QStringLiteral("00012005"));
        Q_EMIT d->Text1->textEdited(d->Text1->text());
        Q_EMIT d->Text1->returnPressed();
        if (d->Command2->isEnabled())
            pressIn(d, "Command2");
    });
    EXPECT_FALSE(issued("00012005"));
    EXPECT_TRUE(issued("00012004"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE 发票号码 = '00012004' AND ZJ_SKRQ IS NOT NULL")), 3);
    EXPECT_EQ(openMarks(), 0);
}

// The months are read when the dialog opens; the export goes out minutes
// later. A month collected in cash at another desk meanwhile, stamped by a
// scan payment there, or its period closed, is seen when the export is
// about to be handed over:
// nothing is exported, no number is located, and the export's mark is taken
// back.
TEST_P(PrintingTest, MonthsCollectedOrScannedElsewhereWhileTheDialogIsOpenAreNotExported)
{
    const struct {
        const char *meanwhile;
        const char *statement;
        const char *undo;
        const char *told;
    } cases[] = {
        {"collected in cash", "UPDATE WYZJ SET ZJ_SKRQ = '2026-12-14', 收款方式 = '现金', 收款人 = '李强' WHERE ZJ_ID = 200011",
         "UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL WHERE ZJ_ID = 200011",
         "发票没有导出：所选应收已在其他地方收款或更改，请重新选择"},
        {"stamped by a scan", "UPDATE WYZJ SET 交易订单号 = 'T5', 商户订单号 = 'M5' WHERE ZJ_ID = 200012",
         "UPDATE WYZJ SET 交易订单号 = NULL, 商户订单号 = NULL WHERE ZJ_ID = 200012",
         "发票没有导出：所选月份已扫码收款（交易单号 T5，商户订单号 M5，金额 0.00 元），但还没有收费确认，不能用其他方式再次收款"},
        {"its period closed", "INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', '2026-12-31')",
         "DELETE FROM 封帐 WHERE 封帐日期 = '2026-12-31'", "发票没有导出：该月已封帐,不能收款!"},
    };
    openPanelUnanswered();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.meanwhile);
        shown.clear();
        confirmPrinting([&](frm增值税发票打印 *d) {
            sql(QString::fromUtf8(c.statement));
            shown.answer(msg::Yes);   // should a wait be running at the end: cancel it
            pressIn(d, "Command1");
            EXPECT_TRUE(shown.texts().contains(QString::fromUtf8(c.told))) << shown.texts().join(u'\n').toStdString();
            EXPECT_FALSE(d->waiting());
            EXPECT_EQ(QDir(dirs.exportDir).entryList(QDir::Files), QStringList());
            EXPECT_EQ(openMarks(), 0);
        });
        EXPECT_FALSE(issued("00012004"));
        EXPECT_EQ(openMarks(), 0);
        sql(QString::fromUtf8(c.undo));
        reopenPanel();
    }
}

// The automatic export gets no answer in time and the cashier turns to the
// manual one; the invoicing program then answers the automatic export after
// all (00012004 printed), and the cashier says the manual import failed
// ("导出失败"). That answer is read, whether the cashier then closes or
// exports again: it is never deleted unread, and the printed invoice is
// recorded, or kept over its months when the dialog is closed over it.
// Years of one item's months unpaid: the line's summary fits its column
// (runs of months as "first-last"), so the bill printed is recorded, with
// every month under it.
TEST_P(PrintingTest, ABillOverManyYearsOfOneItemIsRecordedWithASummaryThatFits)
{
    sql(QStringLiteral("UPDATE 车位申请登记表 SET 登记日期 = '2019-01-01' WHERE 登记ID = 1"));
    for (int y = 2019; y <= 2025; ++y)
        for (int m = 1; m <= 12; ++m)
            sql(QStringLiteral("INSERT INTO WYZJ (DJ_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX, updatedate, CZY_ID) "
                               "VALUES (1, '0301', ?, 300, '叁佰圆整', '2026-12-01 08:00:00', '1001')"),
                {QStringLiteral("%1%2").arg(y).arg(m, 2, 10, QChar(u'0'))});
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("success"));
    openPanel();
    ASSERT_EQ(w->state().selectedIds().size(), 87);
    ASSERT_EQ(w->state().lines.size(), 1);
    EXPECT_EQ(w->state().lines.at(0).摘要, "201901-202512,202610-202612");
    confirmPrinting([&](frm增值税发票打印 *d) {
        ASSERT_TRUE(exportedAndLocated(d));
        EXPECT_EQ(d->MSFlexGrid1->textMatrix(1, 1), "201901-202512,202610-202612");
        pressIn(d, "Command2");
    });
    EXPECT_TRUE(issued("00012004"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL AND 发票号码 = '00012004'")), 87);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT l.摘要 FROM 票据开票数据 l JOIN 票据 b ON b.ID = l.票据ID WHERE b.票据编号 = '00012004' "
                                        "AND b.入库单编号 = 'FP2026-0101'"))
                  .toString(),
              "201901-202512,202610-202612");
    EXPECT_EQ(openMarks(), 0);
}

// A refusal is read once: the manual export made after it is not answered
// by it again, and cancelling that export takes its file out of the manual
// directory and the mark off the months.
TEST_P(PrintingTest, ARefusalReadOnceAndACancelledManualExportLeavesNoFile)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("failure"));
    openPanel();
    shown.clear();
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(waitUntil([&] { return shown.texts().contains(QStringLiteral("批量导出失败")); }));
        pressIn(d, "Command5");
        ASSERT_TRUE(d->Command6->isVisible());
        EXPECT_TRUE(QFile::exists(dirs.manualDir + QStringLiteral("/88800000001.XML")));
        EXPECT_EQ(openMarks(), 1);
        shown.answer(msg::Yes);   // 是否取消这次打印？
        ui::pressKey(d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(shown.texts().count(QStringLiteral("批量导出失败")), 1) << shown.texts().join(u'\n').toStdString();
    for (const QString &t : shown.texts())
        EXPECT_FALSE(t.startsWith(QStringLiteral("开票软件已回写单据号"))) << t.toStdString();
    EXPECT_EQ(QDir(dirs.manualDir).entryList(QDir::Files), QStringList());
    EXPECT_EQ(openMarks(), 0);
    EXPECT_FALSE(issued("00012004"));
    EXPECT_EQ(billOf(200010), "/");
}

TEST_P(PrintingTest, AnAnswerToTheAutomaticExportAfterTheTurnToTheManualOneIsReadAndKept)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("slow"));
    openPanel();
    for (const bool exportAgain : {false, true}) {
        SCOPED_TRACE(exportAgain ? "exported again" : "closed");
        frm增值税发票打印::waitSeconds = 1;
        shown.clear();
        // 是否要开始打印票据？ after the wait: go on printing, the manual way.
        for (const msg::Answer a : {msg::Yes, msg::Yes, msg::Yes})
            shown.answer(a);
        confirmPrinting([&](frm增值税发票打印 *d) {
            pressIn(d, "Command1");
            ASSERT_TRUE(waitUntil([&] { return d->Command7->isVisible(); }, 10000)) << shown.texts().join(u'\n').toStdString();
            const QString answer = dirs.writeBackDir + u'/' + d->documentNumber() + QStringLiteral("_开票结果.txt");
            ASSERT_TRUE(waitUntil([&] { return fake_vat::printedAnswerWhole(answer); }, 15000));
            frm增值税发票打印::waitSeconds = 20;
            shown.answer(exportAgain ? msg::Yes : msg::No);   // 是否继续尝试打印？
            pressIn(d, "Command7");
            if (exportAgain)
                pressIn(d, "Command1");
            ASSERT_TRUE(waitUntil([&] { return d->Command2->isEnabled(); }, 20000)) << shown.texts().join(u'\n').toStdString();
            EXPECT_EQ(d->Text1->text(), "00012004");
            if (exportAgain) {
                pressIn(d, "Command2");
                return;
            }
            shown.answer(msg::Yes);   // close over the printed invoice all the same
            ui::pressKey(d, Qt::Key_Escape);
            EXPECT_FALSE(d->isVisible());
        });
        // The copy exported by hand is not left to be imported again.
        EXPECT_EQ(QDir(dirs.manualDir).entryList(QDir::Files), QStringList());
        if (exportAgain) {
            EXPECT_TRUE(issued("00012004"));
            EXPECT_EQ(billOf(200010), "FP2026-0101/00012004");
            EXPECT_EQ(openMarks(), 0);
        } else {
            EXPECT_FALSE(issued("00012004"));
            const auto mark = db::first(QStringLiteral("SELECT ID, 票据入库单编号, 票据编号 FROM 待核实事项 WHERE 核实时间 IS NULL"));
            ASSERT_TRUE(mark);
            EXPECT_EQ(mark->text(1) + u' ' + mark->text(2), "FP2026-0101 00012004");
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项应收 WHERE 事项ID = %1").arg(mark->text(0))), 3);
            // Said voided, so that the next round prints anew.
            sql(QStringLiteral("DELETE FROM 待核实事项应收"));
            sql(QStringLiteral("DELETE FROM 待核实事项"));
            reopenPanel();
        }
    }
}

// A VAT export out when the program ended, which the invoicing program then
// printed (its answer lies in the write-back directory): the next print of
// exactly those months offers to resume that export (否 by default); 是
// reads the answer to its document and records the collection under the
// invoice printed, with no second export and no "voided" said of it. Then
// an export whose answer never comes is resumed by exporting that same
// document again.
TEST_P(PrintingTest, AnExportOutWhenTheProgramEndedAndPrintedLaterIsRecordedUnderThatInvoice)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("slow"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000001.XML")));
        // The program ends: nothing of the dialog's own closing runs.
        d->done(QDialog::Rejected);
    });
    ASSERT_EQ(openMarks(), 1);
    const QString answer = dirs.writeBackDir + QStringLiteral("/88800000001_开票结果.txt");
    ASSERT_TRUE(waitUntil([&] { return fake_vat::printedAnswerWhole(answer); }, 15000));
    fake.kill();
    fake.waitForFinished();

    reopenPanel();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这次导出继续？
    bool located = false;
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        located = waitUntil([&] { return d->Command2->isEnabled(); }, 20000);
        if (located) {
            EXPECT_EQ(d->Text1->text(), "00012004");
            pressIn(d, "Command2");
        }
    });
    EXPECT_TRUE(located) << shown.texts().join(u'\n').toStdString();
    for (const msg::Shown &box : shown.shown())
        EXPECT_FALSE(box.text.contains(QStringLiteral("是否已经作废"))) << box.text.toStdString();
    // No second document went out.
    EXPECT_FALSE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000002.XML")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012004' "
                                   "AND 票据入库单编号 = 'FP2026-0101' AND ZJ_SKRQ IS NOT NULL")),
              3);
    EXPECT_TRUE(issued("00012004"));
    EXPECT_EQ(openMarks(), 0);
    ASSERT_GE(shown.shown().size(), 2);
    EXPECT_TRUE(shown.shown().at(1).text.startsWith("所选月份已导出增值税发票（单据号 88800000001），还不知道是否已开出"))
        << shown.shown().at(1).text.toStdString();
    EXPECT_TRUE(shown.shown().at(1).defaultNo);
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

// An export sent for a cash collection, out when the program ended and
// printed afterwards, records that cash collection: resumed with another
// method chosen in the window it is not offered (the cashier is told what it
// was sent with, and nothing is recorded under the method chosen now);
// chosen again with 现金 it is resumed and recorded as paid in cash.
TEST_P(PrintingTest, AnExportResumedRecordsTheMethodItWasSentWith)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("slow"));
    openPanel();
    ASSERT_EQ(c<QComboBox>("Combo3")->currentText(), "现金");
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000001.XML")));
        d->done(QDialog::Rejected);   // the program ends
    });
    ASSERT_EQ(openMarks(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 导出单据号 = '88800000001' AND 收款方式 = '现金'")), 1);
    const QString answer = dirs.writeBackDir + QStringLiteral("/88800000001_开票结果.txt");
    ASSERT_TRUE(waitUntil([&] { return fake_vat::printedAnswerWhole(answer); }, 15000));
    fake.kill();
    fake.waitForFinished();

    // Another method chosen now.
    reopenPanel();
    auto *methods = c<QComboBox>("Combo3");
    const int other = methods->findText(QStringLiteral("银行转账"));
    ASSERT_GE(other, 0);
    methods->setCurrentIndex(other);
    Q_EMIT methods->activated(other);
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这次导出继续？ (when offered)
    shown.answer(msg::No);    // 是否要再打印一张票据？
    bool opened = false;
    QTimer::singleShot(0, w, [&] {
        auto *d = dynamic_cast<frm增值税发票打印 *>(QApplication::activeModalWidget());
        if (!d)
            return;
        opened = true;
        pressIn(d, "Command1");
        if (waitUntil([&] { return d->Command2->isEnabled(); }, 20000))
            pressIn(d, "Command2");
        if (d->isVisible())
            d->done(QDialog::Rejected);
    });
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 收款方式 = '银行转账'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00012004' AND 开票日期 IS NOT NULL")), 0);
    EXPECT_TRUE(shown.texts().join(u'\n').contains(QStringLiteral("这次导出是按“现金”收款导出的")))
        << shown.texts().join(u'\n').toStdString();
    // Its answer was read before the export was asked about: the invoice it
    // printed is not recorded under another method either.
    EXPECT_TRUE(shown.texts().join(u'\n').contains(QStringLiteral("它是按“现金”收款开出的，与现在的选择不同")))
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(openMarks(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 票据编号 = '00012004' AND 回写号码 = '00012004'")), 1);

    // 现金 again: recorded under the invoice printed, in cash (nothing is
    // exported again: the answer is known).
    reopenPanel();
    ASSERT_EQ(c<QComboBox>("Combo3")->currentText(), "现金");
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这张票据记录收款？
    const auto dialog = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*dialog);
    EXPECT_EQ(shown.last(), "收款记录处理完成！") << shown.texts().join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000002.XML")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012004' "
                                   "AND ZJ_SKRQ IS NOT NULL AND 收款方式 = '现金'")),
              3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00012004' AND 收款方式 = '现金'")), 1);
    EXPECT_EQ(openMarks(), 0);
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

// Two bills out over the months: a bill issued in advance, said not taken
// back when a VAT export went for them, and that export, out when the
// program ended and printed afterwards. The next print resumes the export
// (its answer read), says the bill issued in advance not taken back as
// before, and records the invoice printed as the collection's bill with the
// advance bill voided; no second export, nothing said voided that was not.
TEST_P(PrintingTest, AnExportOverABillIssuedInAdvanceAnsweredAfterTheProgramEndedIsResumed)
{
    openPanel();
    issueInAdvance();
    reopenPanel();
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("slow"), QStringLiteral("00012005"));
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::No);    // not under the bill issued in advance
    shown.answer(msg::Yes);   // another print
    shown.answer(msg::No);    // not taken back
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000001.XML"))) << shown.texts().join(u'\n').toStdString();
        d->done(QDialog::Rejected);   // the program ends
    });
    ASSERT_EQ(openMarks(), 1);
    const QString answer = dirs.writeBackDir + QStringLiteral("/88800000001_开票结果.txt");
    ASSERT_TRUE(waitUntil([&] { return fake_vat::printedAnswerWhole(answer); }, 15000));
    fake.kill();
    fake.waitForFinished();

    reopenPanel();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这次导出继续？
    shown.answer(msg::Yes);   // the bill issued in advance: another print (the export's invoice)
    shown.answer(msg::No);    // not taken back
    bool located = false;
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        located = waitUntil([&] { return d->Command2->isEnabled(); }, 20000);
        if (located)
            pressIn(d, "Command2");
    });
    EXPECT_TRUE(located) << shown.texts().join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000002.XML")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012005' AND ZJ_SKRQ IS NOT NULL")), 3)
        << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE ID = 200004 AND 作废日期 IS NOT NULL")), 1);
    EXPECT_EQ(openMarks(), 0);
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

// An export kept without an answer, resumed at the next print of its months:
// the same document is exported again (never a second one), under the same
// mark; 否 to resuming asks about it as a bill kept, as before.
TEST_P(PrintingTest, AnExportKeptWithoutAnAnswerIsResumedUnderItsOwnDocument)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    startFake(QStringLiteral("silent"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        d->done(QDialog::Rejected);   // the program ends
    });
    fake.kill();
    fake.waitForFinished();
    ASSERT_EQ(openMarks(), 1);
    const qint64 mark = db::scalar(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 核实时间 IS NULL")).toLongLong();

    // 否 to resuming: what the invoicing program did with the document is
    // asked first (no answer can be read); 取消 stops.
    reopenPanel();
    shown.answer(msg::Yes);
    shown.answer(msg::No);
    shown.answer(msg::Cancel);
    pressConfirm();
    ASSERT_EQ(shown.texts().size(), 3) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.texts().at(2).startsWith("所选月份已导出增值税发票（单据号 88800000001，")) << shown.texts().at(2).toStdString();
    EXPECT_EQ(openMarks(), 1);

    // The invoicing program runs again and answers (the file it finds, or
    // the same document exported again).
    startFake(QStringLiteral("success"), QStringLiteral("00012004"));
    shown.clear();
    shown.answer(msg::Yes);
    shown.answer(msg::Yes);
    bool located = false;
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        EXPECT_TRUE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000001.XML")) ||
                    QFile::exists(dirs.writeBackDir + QStringLiteral("/88800000001_开票结果.txt")));
        EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 核实时间 IS NULL AND ID = ?"), {mark}).toInt(), 1);
        located = waitUntil([&] { return d->Command2->isEnabled(); }, 20000);
        if (located)
            pressIn(d, "Command2");
    });
    EXPECT_TRUE(located) << shown.texts().join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000002.XML")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012004' AND ZJ_SKRQ IS NOT NULL")), 3);
    EXPECT_EQ(openMarks(), 0);
    EXPECT_EQ(serial(), 2);
}

namespace {

// Answers each box by what it says, as a cashier reading it would: the
// first rule whose text the box's text contains gives the answer (OK for a
// box no rule names; an input box is answered from the input queue).
void answerByText(msg::Recorder &r, const QList<QPair<QString, msg::Answer>> &rules)
{
    r.whenShown([&r, rules](const QString &text) {
        if (text.startsWith(QStringLiteral("请输入")))
            return;
        for (const auto &[part, a] : rules)
            if (text.contains(part)) {
                r.answer(a);
                return;
            }
        r.answer(msg::Ok);
    });
}

// The invoicing program's answer to a document, written as it writes it.
void writeAnswer(const QString &writeBackDir, const QString &document, const QString &number)
{
    QFile f(writeBackDir + u'/' + document + QStringLiteral("_开票结果.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToGbk(QStringLiteral("开票结果：%1：1，开票成功，%2\r\n").arg(document, number)));
}

} // namespace

// A VAT export out when the program ended, answered afterwards (00012006
// printed, the answer lying unread in the write-back directory), and the
// payer then collected by another bill ("无需打印票据", 00012004). The answer
// is read before anything settles the export: the mark names 00012006, the
// cashier is told, and "没有作废，再记录一张票据" voids 00012006 with the new
// bill's recording, so it is never offered or issued to another payer.
TEST_P(PrintingTest, AnExportAnsweredAfterTheProgramEndedIsReadBeforeAnotherBillSettlesIt)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000001.XML")));
        d->done(QDialog::Rejected);   // the program ends
    });
    ASSERT_EQ(openMarks(), 1);
    writeAnswer(dirs.writeBackDir, QStringLiteral("88800000001"), QStringLiteral("00012006"));

    reopenPanel();
    recordFromBook();
    answerByText(shown, {{QStringLiteral("确定无需打印发票？"), msg::Yes},
                         {QStringLiteral("是否按这张票据记录收款"), msg::No},
                         {QStringLiteral("是否要再记录一张票据"), msg::Yes},
                         {QStringLiteral("是否已经作废"), msg::No},
                         {QStringLiteral("还不知道开票软件是否开出"), msg::Cancel}});
    ui::click(w, QStringLiteral("Command12"));
    shown.whenShown({});
    EXPECT_EQ(shown.last(), "收款记录处理完成！") << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.texts().contains(
        QStringLiteral("开票软件已为单据号 88800000001 开出增值税发票 00012006（入库单 FP2026-0101），收款没有记录。下面按这张发票询问。")))
        << shown.texts().join(u'\n').toStdString();
    for (qint64 zj : {200010, 200011, 200012})
        EXPECT_EQ(billOf(zj), "FP2026-0101/00012004");
    // 00012006 is on the first payer's paper: spent, never free again.
    const db::Row printed = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012006'"));
    EXPECT_FALSE(printed.isNull("作废日期"));
    EXPECT_TRUE(printed.isNull("开票日期"));
    for (const BillNumber &n : LoadBillNumbers(QStringLiteral("FP2026-0101")))
        EXPECT_NE(n.票据编号, "00012006");
    EXPECT_EQ(openMarks(), 0);
    const db::Row mark = *db::first(QStringLiteral("SELECT * FROM 待核实事项"));
    EXPECT_EQ(mark.text("核实结果"), "再记录一张票据");
    EXPECT_EQ(mark.text("票据编号"), "00012006");
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

// A VAT export whose answer cannot be read (the invoicing program never
// wrote one) is settled by no answer about its paper: before another bill
// the cashier is asked what the invoicing program shows for its document.
// 取消 (the default) leaves everything as it was; "已开出，输入号码" takes
// the number printed, which is then asked about as the bill it is (said
// voided here: its number is voided); "没有开出" takes the import file out
// (the invoicing program never prints it) and lets the months go.
TEST_P(PrintingTest, AnExportWithoutAnAnswerIsAnsweredFromTheInvoicingProgramBeforeAnotherBill)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    const QString file = dirs.exportDir + QStringLiteral("/88800000001.XML");
    const auto exportAndEnd = [&](const QString &exported) {
        openPanel();
        confirmPrinting([&](frm增值税发票打印 *d) {
            pressIn(d, "Command1");
            ASSERT_TRUE(QFile::exists(exported));
            d->done(QDialog::Rejected);   // the program ends
        });
        ASSERT_EQ(openMarks(), 1);
        reopenPanel();
        chooseNoBillRecord();
    };
    const QString unknown = QStringLiteral("还不知道开票软件是否开出了这张发票");

    exportAndEnd(file);
    const QStringList before = billsAndLedger();
    answerByText(shown, {{QStringLiteral("不记录票据信息：只记录收款"), msg::Yes},
                         {QStringLiteral("是否不记录票据，只记录收款"), msg::Yes},
                         {unknown, msg::Cancel},
                         {QStringLiteral("是否已经作废"), msg::No}});
    ui::click(w, QStringLiteral("Command12"));
    shown.whenShown({});
    ASSERT_TRUE(shown.last().contains(unknown)) << shown.texts().join(u'\n').toStdString();
    const msg::Shown asked = shown.shown().last();
    EXPECT_TRUE(asked.text.startsWith(QStringLiteral("所选月份已导出增值税发票（单据号 88800000001，张敏 于 2026-12-14 09:30 导出），收款没有记录，") + unknown))
        << asked.text.toStdString();
    EXPECT_TRUE(asked.text.contains(QDir::toNativeSeparators(file)));
    EXPECT_TRUE(asked.defaultCancel);
    EXPECT_EQ(asked.buttonTexts, (QStringList{"已开出，输入号码", "没有开出", "取消"}));
    EXPECT_EQ(billsAndLedger(), before);

    // The number the invoicing program shows, then said voided.
    shown.clear();
    shown.answerInput(QStringLiteral("00012005"));
    answerByText(shown, {{QStringLiteral("不记录票据信息：只记录收款"), msg::Yes},
                         {QStringLiteral("是否不记录票据，只记录收款"), msg::Yes},
                         {unknown, msg::Yes},
                         {QStringLiteral("是否按这张票据记录收款"), msg::No},
                         {QStringLiteral("是否已经作废"), msg::Yes}});
    ui::click(w, QStringLiteral("Command12"));
    shown.whenShown({});
    EXPECT_EQ(shown.last(), "收款记录处理完成！") << shown.texts().join(u'\n').toStdString();
    const db::Row voided = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012005'"));
    EXPECT_FALSE(voided.isNull("作废日期"));
    EXPECT_EQ(voided.text("作废人"), "1001");
    const db::Row said = *db::first(QStringLiteral("SELECT * FROM 待核实事项"));
    EXPECT_EQ(said.text("核实结果"), "已作废");
    EXPECT_EQ(said.text("回写结果"), "已开出");
    EXPECT_EQ(said.text("回写号码"), "00012005");
    EXPECT_EQ(said.text("回写人"), "张敏");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND ZJ_SKRQ IS NOT NULL")), 3);
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();

    // "没有开出": the import file goes, the export is settled as not issued.
    sql(QStringLiteral("UPDATE WYZJ SET ZJ_SKRQ = NULL, 收款方式 = NULL, 收款人 = NULL, 收入 = NULL WHERE ZJ_ID IN (200010, 200011, 200012)"));
    sql(QStringLiteral("DELETE FROM 待核实事项应收"));
    sql(QStringLiteral("DELETE FROM 待核实事项"));
    delete w;
    w = nullptr;
    QFile::remove(file);
    const QString second = dirs.exportDir + QStringLiteral("/88800000002.XML");
    exportAndEnd(second);
    shown.clear();
    answerByText(shown, {{QStringLiteral("不记录票据信息：只记录收款"), msg::Yes},
                         {QStringLiteral("是否不记录票据，只记录收款"), msg::Yes},
                         {unknown, msg::No}});
    ui::click(w, QStringLiteral("Command12"));
    shown.whenShown({});
    EXPECT_EQ(shown.last(), "收款记录处理完成！") << shown.texts().join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(second));
    const db::Row notIssued = *db::first(QStringLiteral("SELECT * FROM 待核实事项"));
    EXPECT_EQ(notIssued.text("核实结果"), "开票软件没有开出");
    EXPECT_EQ(notIssued.text("回写结果"), "没有开出");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND ZJ_SKRQ IS NOT NULL")), 3);
}

// One VAT export, answered after the program ended (00012004 printed),
// resumed at two desks at once: desk B reads the answer and records the
// collection under it while desk A's dialog is open on the same export. The
// answer is read once across desks: A's reading finds it taken (the export
// recorded at B), says so and closes; it keeps nothing over the months B
// collected and never tells its cashier the invoice is still unrecorded.
TEST_P(PrintingTest, AnExportResumedAtTwoDesksIsRecordedOnceAndNeverKeptAgain)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(QFile::exists(dirs.exportDir + QStringLiteral("/88800000001.XML")));
        d->done(QDialog::Rejected);   // the program ends
    });
    ASSERT_EQ(openMarks(), 1);
    writeAnswer(dirs.writeBackDir, QStringLiteral("88800000001"), QStringLiteral("00012004"));

    reopenPanel();   // desk A
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这次导出继续？
    bool recordedAtB = false, aClosed = false;
    confirmPrinting([&](frm增值税发票打印 *d) {
        // Desk B, meanwhile: the same payer, the same export resumed, its
        // answer read and the collection recorded under it.
        auto *b = new frm停车费收费;
        b->show();
        auto *offices = ui::control<QComboBox>(b, QStringLiteral("Combo9"));
        const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        auto *tree = ui::control<QTreeWidget>(b, QStringLiteral("TreeView1"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(QStringLiteral("005 ")))
                Q_EMIT tree->itemClicked(*it, 0);
        ui::click(b, QStringLiteral("Command2"));
        shown.answer(msg::Yes);   // 是否要开始打印票据？
        shown.answer(msg::Yes);   // 是否按这次导出继续？
        QTimer::singleShot(0, b, [&] {
            auto *atB = dynamic_cast<frm增值税发票打印 *>(QApplication::activeModalWidget());
            ASSERT_NE(atB, nullptr);
            ASSERT_NE(atB, d);
            pressIn(atB, "Command1");
            if (waitUntil([&] { return atB->Command2->isEnabled(); }, 20000))
                pressIn(atB, "Command2");
            if (atB->isVisible())
                atB->done(QDialog::Rejected);
        });
        ui::click(b, QStringLiteral("Command12"));
        delete b;
        recordedAtB = count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012004' AND ZJ_SKRQ IS NOT NULL")) == 3;
        // Desk A reads the same answer.
        shown.clear();
        pressIn(d, "Command1");
        aClosed = waitUntil([&] { return !d->isVisible() || d->Command2->isEnabled(); }, 20000) && !d->isVisible();
    });
    EXPECT_TRUE(recordedAtB) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(aClosed) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.texts().join(u'\n').contains(QStringLiteral("已在其他工作站处理"))) << shown.texts().join(u'\n').toStdString();
    for (const QString &t : shown.texts())
        EXPECT_FALSE(t.contains(QStringLiteral("还没有登记到收款中")) || t.contains(QStringLiteral("票据定位失败"))) << t.toStdString();
    EXPECT_EQ(openMarks(), 0);
    EXPECT_TRUE(issued("00012004"));
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

// Two desks resume the same export (both asked "是否按这次导出继续？" before
// either handed it over). Desk B's program (another run, at another
// workstation) has it on its way: its invoicing program took the document.
// Desk A's 导出 hands nothing over again, is told who has it, and A's
// dialog closing leaves B's wait as it stands, so that no third desk is
// asked about the export as one of unknown outcome while B's program may
// still print it. Once B's wait is over (its program ended there), A takes
// the export over and it is A's own.
TEST_P(PrintingTest, AnExportOnItsWayFromAnotherProgramIsNeitherTakenNorReleasedHere)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    const QString file = dirs.exportDir + QStringLiteral("/88800000001.XML");
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(QFile::exists(file));
        d->done(QDialog::Rejected);   // the program ends
    });
    ASSERT_EQ(openMarks(), 1);
    const qint64 mark = db::scalar(QStringLiteral("SELECT ID FROM 待核实事项 WHERE 核实时间 IS NULL")).toLongLong();
    const auto waiter = [&] {
        const db::Row r = *db::first(QStringLiteral("SELECT 等待程序, CASE WHEN ") + ledger::requestOnItsWay(QString()) +
                                         QStringLiteral(" THEN 1 ELSE 0 END FROM 待核实事项 WHERE ID = ?"),
                                     {mark});
        return std::make_pair(r.text(0), r.toInt(1) != 0);
    };
    const QString atB = QStringLiteral("desk-b-run");
    const int collectedBefore = count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL"));
    for (const bool overAtB : {false, true}) {
        SCOPED_TRACE(overAtB ? "B's wait over" : "B still waiting");
        QFile::remove(file);   // the invoicing program at B took the document
        // Neither desk has it on its way yet: both resume it.
        sql(QStringLiteral("UPDATE 待核实事项 SET 等待截止 = NULL WHERE ID = ?"), {mark});
        reopenPanel();
        shown.answer(msg::Yes);   // 是否要开始打印票据？
        shown.answer(msg::Yes);   // 是否按这次导出继续？
        QStringList told;
        std::pair<QString, bool> whileOpen, afterClosing;
        bool handedOver = false;
        confirmPrinting([&](frm增值税发票打印 *d) {
            // Desk B's program puts the same export on its way, as its
            // KeepOnItsWay does (its wait ends in a minute and a half by the
            // server's clock), or did so long ago.
            sql(QStringLiteral("UPDATE 待核实事项 SET 等待开始 = %1, 等待截止 = %2, 等待秒数 = 60, 工作站 = 'DESK-B', "
                               "等待程序 = ?, 经办人 = '王芳' WHERE ID = ?")
                    .arg(ledger::requestClock(), overAtB ? QStringLiteral("?") : ledger::requestWaitEnds()),
                overAtB ? QVariantList{db::dateTimeValue(QDateTime(QDate(2026, 1, 1), QTime(9, 0))), atB, mark}
                        : QVariantList{ledger::waitValue(60), atB, mark});
            shown.clear();
            // The cashier says to export again ("是否仍要重新导出？" 是).
            answerByText(shown, {{QStringLiteral("是否仍要重新导出"), msg::Yes}});
            pressIn(d, "Command1");
            shown.whenShown({});
            told = shown.texts();
            handedOver = QFile::exists(file);
            whileOpen = waiter();
            d->done(QDialog::Rejected);
            afterClosing = waiter();
        });
        const QString all = told.join(u'\n');
        if (!overAtB) {
            EXPECT_FALSE(handedOver);
            EXPECT_TRUE(all.contains(QStringLiteral("单据号 88800000001 的导出没有再次交给开票软件")) &&
                        all.contains(QStringLiteral("王芳在工作站 DESK-B")))
                << all.toStdString();
            EXPECT_EQ(whileOpen, std::make_pair(atB, true));
            EXPECT_EQ(afterClosing, std::make_pair(atB, true));
        } else {
            EXPECT_TRUE(handedOver) << all.toStdString();
            EXPECT_EQ(whileOpen, std::make_pair(collection::ThisProgramRun(), true));
            EXPECT_EQ(afterClosing, std::make_pair(collection::ThisProgramRun(), false));
        }
        EXPECT_EQ(openMarks(), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL")), collectedBefore);
    }
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

// Desk A's VAT dialog waits for its export (the invoicing program took the
// file and is printing it). Desk B meanwhile collects the same months without
// a bill: the invoicing program shows nothing issued yet, so "没有开出" would
// be its cashier's true answer at that moment, and it would settle the export
// and free the months while the number printed next (00012004) was left free
// in the stock for another payer. While A waits, B is told the export is on
// its way and nothing is asked, deleted or recorded; A's answer then records
// the collection under the number printed.
TEST_P(PrintingTest, AnExportStillAwaitedAtItsDeskIsOnItsWayAtAnotherDesk)
{
    // At a desk east of UTC (UTC+8, its database session and its computer):
    // the export is on its way for its wait and the margin by the server's
    // clock in UTC, as every desk reads it, not for eight hours more.
    desk_clock::inZone(QStringLiteral("Etc/GMT-8"));
    remember(QStringLiteral("FP01 增值税普通发票"));
    const QString file = dirs.exportDir + QStringLiteral("/88800000001.XML");
    const QString unknown = QStringLiteral("还不知道开票软件是否开出了这张发票");
    openPanel();   // desk A
    bool recordedAtA = false;
    qint64 ahead = -1;
    QStringList atB;
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        ASSERT_TRUE(QFile::exists(file));
        QFile::remove(file);   // taken by the invoicing program, which has not answered yet
        ahead = desk_clock::secondsAheadOfServer(
            db::first(QStringLiteral("SELECT 等待截止 FROM 待核实事项 WHERE 等待截止 IS NOT NULL"))->dateTime(QStringLiteral("等待截止")));

        // Desk B: the same payer, collected without a bill.
        auto *b = new frm停车费收费;
        b->show();
        auto *offices = ui::control<QComboBox>(b, QStringLiteral("Combo9"));
        const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
        offices->setCurrentIndex(i);
        Q_EMIT offices->activated(i);
        auto *tree = ui::control<QTreeWidget>(b, QStringLiteral("TreeView1"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(QStringLiteral("005 ")))
                Q_EMIT tree->itemClicked(*it, 0);
        ui::click(b, QStringLiteral("Command2"));
        auto *types = ui::control<QComboBox>(b, QStringLiteral("Combo4"));
        types->setCurrentIndex(types->count() - 1);
        Q_EMIT types->activated(types->currentIndex());
        shown.clear();
        // What the invoicing program shows at this moment: nothing issued.
        answerByText(shown, {{QStringLiteral("不记录票据信息：只记录收款"), msg::Yes},
                             {QStringLiteral("是否不记录票据，只记录收款"), msg::Yes},
                             {unknown, msg::No},
                             {QStringLiteral("是否已经作废"), msg::No}});
        ui::click(b, QStringLiteral("Command12"));
        shown.whenShown({});
        atB = shown.texts();
        delete b;

        // The invoicing program prints it now; desk A records its answer.
        shown.clear();
        writeAnswer(dirs.writeBackDir, QStringLiteral("88800000001"), QStringLiteral("00012004"));
        if (waitUntil([&] { return !d->isVisible() || d->Command2->isEnabled(); }, 20000) && d->isVisible()) {
            pressIn(d, "Command2");
            recordedAtA = true;
        }
    });
    EXPECT_GT(ahead, 0);
    EXPECT_LE(ahead, frm增值税发票打印::waitSeconds + kAnswerMarginSeconds);
    const QString toldAtB = atB.join(u'\n');
    for (const QString &t : atB)
        EXPECT_FALSE(t.contains(unknown)) << t.toStdString();
    EXPECT_TRUE(toldAtB.contains(QStringLiteral("增值税发票导出正在等待结果"))) << toldAtB.toStdString();
    EXPECT_FALSE(toldAtB.contains(QStringLiteral("收款记录处理完成"))) << toldAtB.toStdString();
    EXPECT_TRUE(recordedAtA) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(issued("00012004"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND 发票号码 = '00012004' AND ZJ_SKRQ IS NOT NULL")), 3);
    EXPECT_EQ(openMarks(), 0);
    // Once its dialog closed, the export is no longer on its way.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE 等待截止 IS NOT NULL")), 0);
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

// The settlement's tax-control invoice is being printed at desk A (kept as
// printing, on its way from there) when desk B collects the same months
// without a bill: "已作废或没有开出", true before the print comes out, would
// settle it and void its number while the customer is about to hold it. B
// is told who prints it where and asked nothing; nothing is recorded.
TEST_P(PrintingTest, ASettlementInvoiceBeingPrintedIsOnItsWayAtTheFrontDesk)
{
    const settlement::PrintContext print{1, {200010, 200011, 200012}, Money::fromYuan(900), QStringLiteral("李强")};
    const qint64 printing = settlement::KeepPrint(print, QStringLiteral("FP2026-0101"), QStringLiteral("00012004"),
                                                  settlement::kPrinting,
                                                  QStringLiteral("FP2026-0101 ") + settlement::NumberWhilePrinting("00012004"));
    ASSERT_TRUE(KeepOnItsWay(printing, settlement::kPrintOnItsWaySeconds));
    WaitingHere(printing, true);   // as desk A's dialog waits for it

    auto *b = new frm停车费收费;
    b->show();
    auto *offices = ui::control<QComboBox>(b, QStringLiteral("Combo9"));
    const int i = offices->findText(QStringLiteral("01 "), Qt::MatchStartsWith);
    offices->setCurrentIndex(i);
    Q_EMIT offices->activated(i);
    auto *tree = ui::control<QTreeWidget>(b, QStringLiteral("TreeView1"));
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(QStringLiteral("005 ")))
            Q_EMIT tree->itemClicked(*it, 0);
    ui::click(b, QStringLiteral("Command2"));
    auto *types = ui::control<QComboBox>(b, QStringLiteral("Combo4"));
    types->setCurrentIndex(types->count() - 1);
    Q_EMIT types->activated(types->currentIndex());
    shown.clear();
    answerByText(shown, {{QStringLiteral("不记录票据信息：只记录收款"), msg::Yes},
                         {QStringLiteral("是否不记录票据，只记录收款"), msg::Yes},
                         {QStringLiteral("是否已经作废"), msg::Yes}});
    ui::click(b, QStringLiteral("Command12"));
    shown.whenShown({});
    const QString atB = shown.texts().join(u'\n');
    delete b;
    EXPECT_TRUE(atB.contains(QStringLiteral("所选月份的票据正在其他工作站打印：税控发票打印正在等待结果"))) << atB.toStdString();
    EXPECT_FALSE(atB.contains(QStringLiteral("是否已经作废"))) << atB.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND ZJ_SKRQ IS NOT NULL")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 待核实事项 WHERE ID = %1 AND 核实时间 IS NULL").arg(printing)), 1);
    EXPECT_FALSE(issued("00012004"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = '00012004' AND 作废日期 IS NOT NULL")), 0);
}

// A settlement invoice (00012004) refunded, its negative invoice (00012005)
// printed and left unrecorded, and then the refunded invoice answered voided
// at the settlement ("这张票据是否已经作废…？" 是). The negative invoice is
// still recordable: choosing the payer asks about it ("否" by default), and
// "是" records it with its line, leaving the refunded invoice as the
// settlement voided it (told), and nothing is kept any more.
TEST_P(PrintingTest, ARefundIsRecordedAfterItsInvoiceWasAnsweredVoidedAtTheSettlement)
{
    const settlement::PrintContext print{1, {200010, 200011, 200012}, Money::fromYuan(900), QStringLiteral("李强")};
    const qint64 refunded =
        settlement::KeepPrint(print, QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), settlement::kPrintedWrongly);
    settlement::PrintContext negative = print;
    negative.amount = Money::fromYuan(-900);
    negative.refundOf = refunded;
    settlement::KeepPrint(negative, QStringLiteral("FP2026-0101"), QStringLiteral("00012005"), settlement::kNegativeNotRecorded,
                          {}, bill_purpose::refund());
    // The settlement's answer: the refunded invoice was voided.
    settlement::KeptBill answered;
    answered.hold.ID = refunded;
    answered.billId = 200004;
    ASSERT_TRUE(settlement::VoidKeptBill(answered, QStringLiteral("李强"), QStringLiteral("1002")));

    SetRefundRecorder(taxcontrol::RecordKeptRefund);
    shown.answer(msg::Yes);   // 是否现在记录这次退票？
    openPanel();
    SetRefundRecorder({});
    ASSERT_GE(shown.texts().size(), 2) << shown.texts().join(u'\n').toStdString();
    EXPECT_TRUE(shown.texts().at(0).startsWith(
        QStringLiteral("该登记的退票的负数发票 FP2026-0101 00012005 已打印，但退票没有记录；原发票 FP2026-0101 00012004（已由 李强 于 ")))
        << shown.texts().at(0).toStdString();
    EXPECT_TRUE(shown.texts().at(0).contains(QStringLiteral("处理：已作废）。是否现在记录这次退票？")))
        << shown.texts().at(0).toStdString();
    EXPECT_TRUE(shown.shown().at(0).defaultNo);
    EXPECT_EQ(shown.texts().at(1), "退票操作完成！\n原发票 00012004（入库单 FP2026-0101）已作废（打印错误），没有再作废；只记录了负数发票。");
    const db::Row printed = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = 'FP2026-0101' AND 票据编号 = '00012005'"));
    EXPECT_EQ(printed.text("作废原因"), "退票红冲");
    EXPECT_FALSE(printed.isNull("开票日期"));
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE ID = 200004")).toString(), "打印错误");
    QStringList lines;
    for (const db::Row &l : db::select(QStringLiteral("SELECT 票据编号, 摘要, 金额 FROM 票据开票数据 WHERE 入库单编号 = 'FP2026-0101'")))
        lines << l.text(0) + u'|' + l.text(1) + u'|' + l.money(QStringLiteral("金额")).toString(2);
    EXPECT_EQ(lines, QStringList{"00012005|退 00012004|-900.00"});
    EXPECT_EQ(openMarks(), 0);
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

// A negative invoice whose print was cut short (the refund run stopped, the
// program ended mid-run: its outcome unknown, held under the number expected)
// and one kept without a number are asked about when their payer is chosen,
// with the answers the tax-control program shows: printed (its number typed
// and recorded, the refunded invoice voided as 退票红冲 with it, the number
// expected but not printed voided as a print error), or not printed (its hold
// settled so, its expected number free again, the refunded invoice still
// kept); 取消 (the default) leaves it as it is.
TEST_P(PrintingTest, ANegativeInvoiceOfUnknownOutcomeOrWithoutANumberIsAskedAbout)
{
    const struct {
        const char *left;
        QString expected;      // the number kept (empty: none)
        QString what;
        msg::Answer answer;
        QString typed;
    } cases[] = {
        {"printed, of unknown outcome", QStringLiteral("00000005"), settlement::kNegativePrinting, msg::Yes, QStringLiteral("00000006")},
        {"not printed, of unknown outcome", QStringLiteral("00000005"), settlement::kNegativePrinting, msg::No, QString()},
        {"printed without a number", QString(), settlement::kNegativeNotRecorded, msg::Yes, QStringLiteral("00000007")},
        {"left as it is", QString(), settlement::kNegativeNotRecorded, msg::Cancel, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        const settlement::PrintContext print{1, {200010, 200011, 200012}, Money::fromYuan(900), QStringLiteral("李强")};
        const qint64 refunded =
            settlement::KeepPrint(print, QStringLiteral("FP2026-0101"), QStringLiteral("00012004"), settlement::kPrintedWrongly);
        settlement::PrintContext negative = print;
        negative.amount = Money::fromYuan(-900);
        negative.refundOf = refunded;
        // Its book is the department's tax-control book.
        const qint64 kept = settlement::KeepPrint(
            negative, QStringLiteral("SK2026-0101"), c.expected, c.what,
            c.expected.isEmpty() ? QStringLiteral("SK2026-0101 负数发票（退 00012004，号码未知）")
                                 : QStringLiteral("SK2026-0101 ") + settlement::NumberWhilePrinting(c.expected),
            bill_purpose::refund());
        const QStringList before = billsAndLedger();
        SetRefundRecorder(taxcontrol::RecordKeptRefund);
        shown.clear();
        shown.answer(c.answer);
        if (!c.typed.isEmpty())
            shown.answerInput(c.typed);
        delete w;
        w = nullptr;
        openPanel();
        SetRefundRecorder({});
        ASSERT_FALSE(shown.shown().isEmpty());
        const msg::Shown asked = shown.shown().first();
        EXPECT_TRUE(asked.defaultCancel);
        EXPECT_EQ(asked.buttonTexts, (QStringList{"已打印，输入号码", "没有打印", "取消"}));
        EXPECT_TRUE(asked.text.contains(QStringLiteral("（退 FP2026-0101 00012004，李强 于 2026-12-14 09:30 ")))
            << asked.text.toStdString();
        const db::Row h = *db::first(QStringLiteral("SELECT * FROM 待核实事项 WHERE ID = ?"), {kept});
        if (c.answer == msg::Cancel) {
            EXPECT_EQ(billsAndLedger(), before);
        } else if (c.answer == msg::No) {
            EXPECT_EQ(h.text("核实结果"), "负数发票没有打印");
            EXPECT_TRUE(h.isNull("票据编号"));
            EXPECT_TRUE(db::first(QStringLiteral("SELECT 作废日期 FROM 票据 WHERE ID = 250005"))->isNull(0));
            EXPECT_TRUE(HoldOpen(refunded));
        } else {
            EXPECT_EQ(shown.texts().at(2), "退票操作完成！") << shown.texts().join(u'\n').toStdString();
            EXPECT_FALSE(HoldOpen(kept));
            EXPECT_FALSE(HoldOpen(refunded));
            EXPECT_EQ(db::scalar(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE ID = 200004")).toString(), "退票红冲");
            const db::Row out = *db::first(QStringLiteral("SELECT * FROM 票据 WHERE 入库单编号 = 'SK2026-0101' AND 票据编号 = ?"), {c.typed});
            EXPECT_EQ(out.text("作废原因"), "退票红冲");
            EXPECT_FALSE(out.isNull("开票日期"));
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据 WHERE 票据编号 = ? AND 金额 = -900"), {c.typed}), 1);
            if (!c.expected.isEmpty())
                EXPECT_EQ(db::scalar(QStringLiteral("SELECT 作废原因 FROM 票据 WHERE ID = 250005")).toString(), "打印错误");
        }
        for (const QString &v : testdb::LedgerViolations())
            ADD_FAILURE() << v.toStdString();
        // The next case starts from the stock and the holds as they were.
        sql(QStringLiteral("DELETE FROM 票据开票数据 WHERE 票据ID IN (200004, 250005, 250006, 250007)"));
        sql(QStringLiteral("UPDATE 票据 SET 开票日期 = NULL, 作废日期 = NULL, 作废原因 = NULL, 作废人 = NULL "
                           "WHERE ID IN (200004, 250005, 250006, 250007)"));
        sql(QStringLiteral("DELETE FROM 待核实事项应收"));
        sql(QStringLiteral("DELETE FROM 待核实事项"));
    }
}

// The guard every way of settling a kept bill passes: a VAT export whose
// answer was never read is settled by no answer about its paper (at the
// front desk, the settlement, a recording over it), whatever window asks;
// once its answer is stored (the number printed located and named by key)
// it is settled as any kept bill, its number voided with "another bill".
TEST_P(PrintingTest, AKeptExportIsSettledByNoAnswerWhileItsAnswerIsUnread)
{
    PrintedBill b;
    b.DJ_ID = 1;
    b.receivables = {200010, 200011, 200012};
    b.amount = Money::fromYuan(900);
    b.document = QStringLiteral("88800000007");
    b.shown = QStringLiteral("单据号 88800000007（可能已开出）");
    b.what = QStringLiteral("增值税发票已导出，还没有开票结果");
    b.user = QStringLiteral("张敏");
    b.when = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    const qint64 mark = KeepPrintedBill(b);
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
    for (const QString &answer : {printed_answer::voided(), QStringLiteral("再打印一张票据"), QStringLiteral("再开具一张电子发票")})
        EXPECT_EQ(SettlePrintedBills({mark}, QStringLiteral("李强"), answer, now), 0) << answer.toStdString();
    settlement::KeptBill k;
    k.hold.ID = mark;
    EXPECT_FALSE(settlement::VoidKeptBill(k, QStringLiteral("李强"), QStringLiteral("1002")));
    BillsOutSettled s;
    s.printed = {KeptBillAnswer{mark, QStringLiteral("再打印一张票据")}};
    s.by = QStringLiteral("李强");
    try {
        SettleBillsOutNow(s, now);
        ADD_FAILURE() << "settled while its answer is unread";
    } catch (const PrintedBillSettled &e) {
        EXPECT_TRUE(e.answerUnknown);
        EXPECT_EQ(e.message(), "增值税发票 单据号 88800000007（可能已开出） 的开票结果还没有读取（开票软件可能已开出发票），请先核对开票结果");
    }
    EXPECT_TRUE(HoldOpen(mark));

    const ExportAnswerStored stored = StoreExportAnswer(mark, export_result::issued(), QStringLiteral("00012006"), QStringLiteral("张敏"), now);
    EXPECT_EQ(stored.outcome, ExportAnswerStored::Outcome::Stored);
    EXPECT_EQ(stored.batch, "FP2026-0101");
    // Read once: a second reading is told who read it.
    const ExportAnswerStored again = StoreExportAnswer(mark, export_result::issued(), QStringLiteral("00012006"), QStringLiteral("李强"), now);
    EXPECT_EQ(again.outcome, ExportAnswerStored::Outcome::ReadElsewhere);
    EXPECT_EQ(again.message(QStringLiteral("88800000007")),
              "单据号 88800000007 的开票结果已由 张敏 于 2026-12-14 10:00 读取（已开出发票 00012006），正在其他工作站处理，这里不再记录");
    EXPECT_EQ(SettlePrintedBills({mark}, QStringLiteral("李强"), QStringLiteral("再打印一张票据"), now), 1);
    EXPECT_FALSE(db::first(QStringLiteral("SELECT 作废日期 FROM 票据 WHERE ID = 200006"))->isNull(0));
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

// One VAT export answer read at two desks at once: desk B asks its cashier
// what the invoicing program shows for the export (its answer file not yet
// there) while desk A reads the answer (00012006) and goes on with it. B's
// cashier then types the same number: B is told the answer was read at the
// other desk, and stops there. It never offers to record the collection
// under the bill A is recording, nor records anything; once A has answered
// for it, B asks about it as it then stands.
TEST_P(PrintingTest, AnExportAnswerReadAtAnotherDeskMeanwhileIsLeftToThatDesk)
{
    PrintedBill b;
    b.DJ_ID = 1;
    b.receivables = {200010, 200011, 200012};
    b.amount = Money::fromYuan(900);
    b.document = QStringLiteral("88800000007");
    b.shown = QStringLiteral("单据号 88800000007（可能已开出）");
    b.what = QStringLiteral("增值税发票已导出，还没有开票结果");
    b.user = QStringLiteral("李强");
    b.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    const qint64 mark = KeepPrintedBill(b);
    ASSERT_GT(mark, 0);
    openPanel();
    recordFromBook();
    const QString unknown = QStringLiteral("还不知道开票软件是否开出了这张发票");
    bool readAtA = false;
    shown.answerInput(QStringLiteral("00012006"));
    shown.whenShown([&](const QString &text) {
        if (text.contains(unknown)) {
            // Desk A reads the export's answer file meanwhile.
            std::thread a([&] {
                db::WorkerConnection connection;
                readAtA = StoreExportAnswer(mark, export_result::issued(), QStringLiteral("00012006"), QStringLiteral("李强"),
                                            QDateTime(QDate(2026, 12, 14), QTime(9, 31)))
                              .outcome == ExportAnswerStored::Outcome::Stored;
            });
            a.join();
            shown.answer(msg::Yes);   // 已开出，输入号码
        } else if (text.startsWith(QStringLiteral("确定无需打印发票"))) {
            shown.answer(msg::Yes);
        }
    });
    ui::click(w, QStringLiteral("Command12"));
    shown.whenShown({});
    ASSERT_TRUE(readAtA);
    const QString all = shown.texts().join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("单据号 88800000007 的开票结果已由 李强 于 2026-12-14 09:31 读取（已开出发票 00012006），正在其他工作站处理")))
        << all.toStdString();
    for (const QString &t : shown.texts())
        EXPECT_FALSE(t.contains(QStringLiteral("是否按这张票据记录收款")) || t.contains(QStringLiteral("是否要再记录一张票据")))
            << t.toStdString();
    EXPECT_NE(shown.last(), "收款记录处理完成！");
    // Nothing here but what desk A stored.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE ZJ_ID IN (200010, 200011, 200012) AND ZJ_SKRQ IS NOT NULL")), 0);
    EXPECT_FALSE(issued("00012004"));
    const db::Row kept = *db::first(QStringLiteral("SELECT * FROM 待核实事项 WHERE ID = ?"), {mark});
    EXPECT_TRUE(kept.isNull("核实时间"));
    EXPECT_EQ(kept.text("回写人"), "李强");
    EXPECT_EQ(kept.text("票据编号"), "00012006");

    // Desk A is done with it (its cashier left it as it is): B, choosing
    // again, is asked about the bill as it stands.
    reopenPanel();
    recordFromBook();
    answerByText(shown, {{QStringLiteral("确定无需打印发票？"), msg::Yes}, {QStringLiteral("是否按这张票据记录收款"), msg::No},
                         {QStringLiteral("是否要再记录一张票据"), msg::No}});
    ui::click(w, QStringLiteral("Command12"));
    shown.whenShown({});
    EXPECT_TRUE(shown.texts().join(u'\n').contains(QStringLiteral("所选月份已打印过票据 FP2026-0101 00012006，但收款没有记录。")))
        << shown.texts().join(u'\n').toStdString();
}

// Two bills kept by text naming the same free number, as an earlier version
// could leave them: one settled (answered voided, its number never voided
// in the stock, so that the number was offered and printed again) and one
// still open, kept later for another print of it. The open one is the paper
// the customer may hold: connecting keys it with the number, and the
// settled one's fill never voids a number an open kept bill holds.
TEST_P(PrintingTest, AFillNeverVoidsANumberAnOpenKeptBillHolds)
{
    const auto keep = [&](bool settled) {
        const qint64 id = db::insert(QStringLiteral("INSERT INTO 待核实事项 (类型, DJ_ID, 月份, 金额, 明细, 发生时间, 经办人, 核实人, "
                                                    "核实时间, 核实结果, 结果未知, 不可记录) "
                                                    "VALUES ('已打印票据', 1, '202610,202611,202612', 900, 'FP2026-0101 00012004', ?, "
                                                    "'李强', ?, ?, ?, 0, 0)"),
                                     {db::dateTimeValue(QDateTime(QDate(2026, 12, settled ? 12 : 13), QTime(16, 0))),
                                      settled ? QVariant(QStringLiteral("张敏")) : QVariant(),
                                      settled ? db::dateTimeValue(QDateTime(QDate(2026, 12, 12), QTime(17, 0))) : QVariant(),
                                      settled ? QVariant(QStringLiteral("已作废")) : QVariant()},
                                     QStringLiteral("ID"));
        if (!settled)
            for (qint64 zj : {200010, 200011, 200012})
                sql(QStringLiteral("INSERT INTO 待核实事项应收 (事项ID, ZJ_ID) VALUES (?, ?)"), {id, zj});
        return id;
    };
    keep(true);
    const qint64 open = keep(false);
    schema::addMissingTables();
    schema::addMissingTables();
    const db::Row h = *db::first(QStringLiteral("SELECT 明细, 票据入库单编号, 票据编号 FROM 待核实事项 WHERE ID = ?"), {open});
    EXPECT_EQ(h.text(QStringLiteral("票据编号")), "00012004") << h.text(QStringLiteral("明细")).toStdString();
    EXPECT_EQ(h.text(QStringLiteral("明细")), "FP2026-0101 00012004");
    EXPECT_TRUE(db::first(QStringLiteral("SELECT 作废日期 FROM 票据 WHERE ID = 200004"))->isNull(0));
    // Recorded under it at the front desk: the bill is issued as printed.
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    shown.clear();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // …是否按这张票据记录收款？
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_TRUE(issued("00012004")) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(billOf(200012), "FP2026-0101/00012004");
    for (const QString &v : testdb::LedgerViolations())
        ADD_FAILURE() << v.toStdString();
}

// A VAT export out when the program ended (the invoicing program took its
// file), resumed two days later, after the item's tax rate went from 6 % to
// 9 %: the same document goes out again exactly as it went the first time
// (its import file byte for byte: the invoice in hand), and the invoice the
// invoicing program printed for it is recorded as it was sent (6 %, dated
// and collected on the 14th), not as the window builds it now.
TEST_P(PrintingTest, AnExportResumedLaterIsRecordedAsItWasSent)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    const QString file = dirs.exportDir + QStringLiteral("/88800000001.XML");
    QByteArray sent;
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        sent = f.readAll();
        d->done(QDialog::Rejected);   // the program ends
    });
    ASSERT_EQ(openMarks(), 1);
    ASSERT_TRUE(sent.contains(ToGbk(QStringLiteral("<Slv>0.06</Slv>"))));
    ASSERT_TRUE(QFile::remove(file));   // taken by the invoicing program
    sql(QStringLiteral("UPDATE 税控盘收费项目设置 SET 税率 = 9 WHERE 管理处 = '01' AND DH = '0301'"));
    clock_::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));

    reopenPanel();
    ASSERT_EQ(w->state().lines.size(), 1);
    ASSERT_EQ(w->state().lines.first().税率, Money::parse(QStringLiteral("0.09")));
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这次导出继续？
    shown.answer(msg::Yes);   // 开票软件已取走导入文件…是否仍要重新导出？
    bool located = false;
    confirmPrinting([&](frm增值税发票打印 *d) {
        // As it goes: the lines it was sent with.
        EXPECT_EQ(d->MSFlexGrid1->textMatrix(1, 6), "0.06");
        pressIn(d, "Command1");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << shown.texts().join(u'\n').toStdString();
        EXPECT_EQ(f.readAll(), sent);
        writeAnswer(dirs.writeBackDir, QStringLiteral("88800000001"), QStringLiteral("00012004"));
        located = waitUntil([&] { return d->Command2->isEnabled(); });
        if (located)
            pressIn(d, "Command2");
    });
    ASSERT_TRUE(located) << shown.texts().join(u'\n').toStdString();
    EXPECT_EQ(serial(), 2);   // no second document
    expectRecordedAsSent();
}

// The invoice a VAT export printed, its answer read at the next print of
// its months two days later (the rate changed meanwhile), is recorded under
// that invoice as the export was sent. Its collection date, the 14th, lies
// in a period closed meanwhile: the cashier is told so, and nothing is
// recorded (the export kept) until the period is opened again.
TEST_P(PrintingTest, AnExportsInvoiceReadLaterIsRecordedAsSentOnlyInAnOpenPeriod)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        d->done(QDialog::Rejected);   // the program ends
    });
    ASSERT_EQ(openMarks(), 1);
    writeAnswer(dirs.writeBackDir, QStringLiteral("88800000001"), QStringLiteral("00012004"));
    sql(QStringLiteral("UPDATE 税控盘收费项目设置 SET 税率 = 9 WHERE 管理处 = '01' AND DH = '0301'"));
    clock_::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    sql(QStringLiteral("INSERT INTO 封帐 (职能部门代号, 封帐日期) VALUES ('D01', ?)"), {db::dateValue(QDate(2026, 12, 15))});

    reopenPanel();
    shown.answer(msg::Yes);   // 是否要开始打印票据？ (and 否, the default, to every other question)
    const auto dialog = watchForDialog(w);
    ui::click(w, QStringLiteral("Command12"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*dialog);
    const QString told = shown.texts().join(u'\n');
    EXPECT_TRUE(told.contains(QStringLiteral("它的收款日期是 2026-12-14（导出时的收款日期），该期间已封帐（封帐至 2026-12-15），"
                                             "不能按这次导出记录收款")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("是否按这张票据记录收款"))) << told.toStdString();
    EXPECT_FALSE(issued("00012004"));
    EXPECT_EQ(openMarks(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM WYZJ WHERE DJ_ID = 1 AND ZJ_SKRQ IS NOT NULL AND ZJ_CNY >= '202610'")), 0);

    // Opened again: recorded under it, as it was sent.
    sql(QStringLiteral("DELETE FROM 封帐 WHERE 职能部门代号 = 'D01'"));
    reopenPanel();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这张票据记录收款？
    ui::click(w, QStringLiteral("Command12"));
    EXPECT_EQ(shown.last(), "收款记录处理完成！") << shown.texts().join(u'\n').toStdString();
    expectRecordedAsSent(false);
}

// An export kept by an earlier version, which kept neither its lines nor its
// collection date: its invoice is recorded on the day it went (its lines as
// the window builds them, the only ones known).
TEST_P(PrintingTest, AnExportKeptByAnEarlierVersionIsRecordedOnTheDayItWent)
{
    remember(QStringLiteral("FP01 增值税普通发票"));
    openPanel();
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        d->done(QDialog::Rejected);   // the program ends
    });
    ASSERT_EQ(openMarks(), 1);
    for (const char *table : {"待核实事项导出", "待核实事项开票数据", "待核实事项开票应收"})
        sql(QStringLiteral("DELETE FROM %1").arg(QString::fromUtf8(table)));
    sql(QStringLiteral("UPDATE 待核实事项 SET 收款日期 = NULL"));
    writeAnswer(dirs.writeBackDir, QStringLiteral("88800000001"), QStringLiteral("00012004"));
    clock_::setFixed(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));

    reopenPanel();
    shown.answer(msg::Yes);   // 是否要开始打印票据？
    shown.answer(msg::Yes);   // 是否按这次导出继续？
    bool located = false;
    confirmPrinting([&](frm增值税发票打印 *d) {
        pressIn(d, "Command1");
        located = waitUntil([&] { return d->Command2->isEnabled(); });
        if (located)
            pressIn(d, "Command2");
    });
    ASSERT_TRUE(located) << shown.texts().join(u'\n').toStdString();
    expectRecordedAsSent();
}
