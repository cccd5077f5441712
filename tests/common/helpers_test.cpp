// The shared helper routines: key filters, column fitting, centring, the
// audit log and loading a file into a field.
#include "common/grid.h"
#include "common/helpers.h"
#include "common/login_state.h"
#include "common/message_box.h"
#include "platform/clock.h"
#include "support/test_db.h"
#include "support/ui.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <memory>

namespace {

// FilterDecimalKey returns the key to let through, or 0 to drop it. A point is dropped only when
// the box's text already holds one. Minus, digits, backspace (8) and Enter (13) pass on either
// box, and any other key in the table is dropped.
TEST(KeyFilters, DecimalKeyOnABoxThatHoldsAPoint)
{
    QLineEdit box(QStringLiteral("12.5"));
    QLineEdit plain(QStringLiteral("12"));
    // The recorder captures every message box shown while it lives; here it proves that the
    // decimal filter drops keys silently.
    msg::Recorder rec;
    struct Case { int key; QLineEdit *box; int expected; };
    const Case cases[] = {
        {'.', &box, 0}, {'.', &plain, '.'},
        {'-', &box, '-'}, {'-', &plain, '-'},
        {'0', &box, '0'}, {'9', &box, '9'}, {8, &box, 8}, {13, &box, 13},
        {'a', &box, 0}, {' ', &box, 0}, {',', &plain, 0}, {'+', &plain, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FilterDecimalKey(c.key, c.box), c.expected) << "key " << c.key << " on " << c.box->text().toStdString();
    EXPECT_TRUE(rec.shown().isEmpty());
}

// The digit filter lets through only digits, backspace and Enter. Any other key returns 0 and
// shows exactly one message with the program title, no icon and a single OK button.
TEST(KeyFilters, DigitKeyPassesDigitsAndNamesTheRest)
{
    struct Case { int key; int expected; };
    const Case cases[] = {{'0', '0'}, {'5', '5'}, {'9', '9'}, {8, 8}, {13, 13},
                          {'-', 0}, {'.', 0}, {'a', 0}, {' ', 0}};
    for (const Case &c : cases) {
        // A fresh recorder per case makes each message count start at zero.
        msg::Recorder rec;
        // The box passed is null, so the check on a key's own value does not depend on the box.
        EXPECT_EQ(FilterDigitKey(c.key, nullptr), c.expected) << "key " << c.key;
        if (c.expected) {
            EXPECT_TRUE(rec.shown().isEmpty()) << "key " << c.key;
        } else {
            ASSERT_EQ(rec.shown().size(), 1) << "key " << c.key;
            EXPECT_EQ(rec.last(), QStringLiteral("只能输入数字"));
            EXPECT_EQ(rec.shown().first().title, msg::programTitle());
            EXPECT_EQ(rec.shown().first().icon, msg::Icon::None);
            EXPECT_EQ(rec.shown().first().buttons, msg::Buttons::Ok);
        }
    }
}

TEST(KeyFilters, InstalledFiltersActOnTypedKeys)
{
    QLineEdit amount;
    InstallDecimalFilter(&amount);
    QLineEdit number;
    InstallDigitFilter(&number);
    msg::Recorder rec;
    // Typing "1", ".", "5", ".", "x" leaves "1.5": the second point and the letter are dropped
    // without a word.
    for (const QString &k : {QStringLiteral("1"), QStringLiteral("."), QStringLiteral("5"), QStringLiteral("."),
                             QStringLiteral("x")})
        ui::pressKey(&amount, k.at(0).unicode(), k);
    EXPECT_EQ(amount.text(), QStringLiteral("1.5"));
    ui::pressKey(&number, '7', QStringLiteral("7"));
    ui::pressKey(&number, '-', QStringLiteral("-"));
    EXPECT_EQ(number.text(), QStringLiteral("7"));
    // Only the rejected minus on the digit box produced a message; the rejected keys on the amount
    // box produced none.
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("只能输入数字")});
    // Keys that type nothing (arrows, Delete) are not filtered.
    ui::pressKey(&number, Qt::Key_Left);
    EXPECT_EQ(rec.shown().size(), 1);
}

// Pasted, dropped or input-method text cannot bring into a filtered box what
// a typed key could not; the digit box says so as for a key.
TEST(KeyFilters, PastedAndInputMethodTextIsHeldToTheFilter)
{
    QLineEdit amount;
    InstallDecimalFilter(&amount);
    QLineEdit number;
    InstallDigitFilter(&number);
    // Delivers text the way an input method commits it, without any key event.
    auto commit = [](QLineEdit *box, const QString &text) {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(box, &e);
    };
    // Pasting goes through the system clipboard, as a user's paste does.
    auto paste = [](QLineEdit *box, const QString &text) {
        QApplication::clipboard()->setText(text);
        box->paste();
    };
    msg::Recorder rec;
    // The digit box turns down a whole piece of text when any character in it is not a digit. Each
    // of these three is rejected with its own message, and the box stays empty.
    paste(&number, QStringLiteral("12a"));
    commit(&number, QStringLiteral("5元"));
    commit(&number, QStringLiteral("-"));
    EXPECT_EQ(number.text(), QString());
    EXPECT_EQ(rec.texts(), (QStringList{"只能输入数字", "只能输入数字", "只能输入数字"}));
    // Text made only of digits is taken whole, whether pasted or committed, and appends to what is
    // there.
    paste(&number, QStringLiteral("34"));
    commit(&number, QStringLiteral("6"));
    EXPECT_EQ(number.text(), QStringLiteral("346"));

    rec.clear();
    // "12.5" is taken. ".3" would bring a second point, "元" is no number character, and "12,5"
    // brings both a comma and another point, so all three are turned down.
    paste(&amount, QStringLiteral("12.5"));
    paste(&amount, QStringLiteral(".3"));       // a second point
    commit(&amount, QStringLiteral("元"));
    paste(&amount, QStringLiteral("12,5"));
    EXPECT_EQ(amount.text(), QStringLiteral("12.5"));
    commit(&amount, QStringLiteral("-"));
    EXPECT_EQ(amount.text(), QStringLiteral("12.5-"));   // "-" passes anywhere, as a key does
    EXPECT_TRUE(rec.shown().isEmpty());                   // the amount filter shows nothing
}

// Each column is sized to its widest text, header included, unless its header alignment is 9,
// which leaves the width as it was.
TEST(AutoFitGridColumns, FitsEveryColumnButTheGeneralOnes)
{
    QWidget window;
    FlexGrid grid(&window);
    grid.setCols(4);
    grid.setRows(3);
    // Column 3's header is empty and no cell of it is filled, so it has no text to measure.
    grid.setFormatString(QStringLiteral("<序|^项目名称|名称|>"));
    grid.setFixedAlignment(2, 9);
    grid.setFixedAlignment(3, 7);
    grid.setColWidth(2, 1234);
    grid.setColWidth(3, 5000);
    // Column 0's widest text is the body cell "12345678"; column 1's is its header "项目名称", which
    // is wider than "停车费".
    grid.setTextMatrix(1, 0, QStringLiteral("1"));
    grid.setTextMatrix(2, 0, QStringLiteral("12345678"));
    grid.setTextMatrix(1, 1, QStringLiteral("停车费"));
    grid.setTextMatrix(2, 2, QStringLiteral("a very long text that would widen the column"));
    AutoFitGridColumns(&grid, &window);

    const QFontMetricsF fm(window.font());
    // Pixel width times 15 gives twips, plus 90 twips of padding. A text 60 pixels wide fits to 60
    // * 15 + 90 = 990, and an empty column to 90.
    auto fitted = [&](const QString &widest) { return qRound(fm.horizontalAdvance(widest) * 15 + 90); };
    EXPECT_EQ(grid.colWidth(0), fitted(QStringLiteral("12345678")));
    EXPECT_EQ(grid.colWidth(1), fitted(QStringLiteral("项目名称")));
    EXPECT_EQ(grid.colWidth(2), 1234);   // general: left as it was
    EXPECT_EQ(grid.colWidth(3), 90);     // all cells empty, narrower than before

    FlexGrid empty(&window);
    empty.setCols(2);
    // With no rows there is nothing to measure, so the width stays at 777 even though alignment 1
    // is not the general one.
    empty.setRows(0);
    empty.setFixedAlignment(0, 1);
    empty.setColWidth(0, 777);
    AutoFitGridColumns(&empty, &window);
    EXPECT_EQ(empty.colWidth(0), 777);
}

// The frame holding the child moves to the middle of the area's viewport, with the spare space
// halved by integer division. For example, a viewport 880 wide puts a 300-wide frame at x = (880 -
// 300) / 2 = 290.
TEST(CenterInMdi, PlacesAChildInTheMiddleOfTheClientArea)
{
    QMainWindow main;
    auto *area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(900, 700);
    main.show();
    auto *child = new QWidget;
    QMdiSubWindow *sub = area->addSubWindow(child);
    sub->resize(300, 200);
    sub->show();
    CenterInMdi(child);
    const QSize client = area->viewport()->size();
    EXPECT_EQ(sub->pos(), QPoint((client.width() - 300) / 2, (client.height() - 200) / 2));
}

namespace {
// A form that calls MaximiseWhenActivated from its own show event, as the windows do. Its combo
// box lets the test open a popup list over it.
class MaximisedChild : public QWidget
{
public:
    MaximisedChild() { new QComboBox(this); }
    QComboBox *combo() const { return findChild<QComboBox *>(); }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        MaximiseWhenActivated(this);
    }
};
} // namespace

// Two frames are opened in turn, and each must come up maximised once it is made active.
TEST(MaximiseWhenActivated, AFrameOpensFillingTheAreaAndKeepsTheStateTheUserGivesIt)
{
    QMainWindow main;
    auto *area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(900, 700);
    main.show();
    QMdiSubWindow *frames[2] = {};
    for (QMdiSubWindow *&frame : frames) {
        auto *child = new MaximisedChild;
        child->combo()->addItems({QStringLiteral("一"), QStringLiteral("二")});
        frame = area->addSubWindow(child);
        child->show();
        frame->show();
        area->setActiveSubWindow(frame);
        // Activation is handled through queued events, so they are processed before the frame's
        // state is read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame->isMaximized());
    }
    QComboBox *combo = static_cast<MaximisedChild *>(frames[1]->widget())->combo();
    // The popup list is a separate top-level window. Opening it must neither hide it at once nor
    // take the active frame away from frames[1].
    combo->showPopup();
    QTest::qWait(50);
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(area->activeSubWindow(), frames[1]);
    combo->hidePopup();

    // Restored by the user, a frame stays as the user left it when it comes
    // to the front again.
    frames[1]->showNormal();
    frames[0]->showNormal();
    frames[0]->setGeometry(20, 20, 400, 300);
    area->setActiveSubWindow(frames[1]);
    area->setActiveSubWindow(frames[0]);
    QCoreApplication::processEvents();
    // Coming back to the front, frame 0 keeps the user's geometry instead of being maximised
    // again.
    EXPECT_FALSE(frames[0]->isMaximized());
    EXPECT_EQ(frames[0]->geometry(), QRect(20, 20, 400, 300));
    EXPECT_EQ(area->activeSubWindow(), frames[0]);
}

// The file is read as raw bytes into the field. An empty file returns true but leaves the field as
// it was, and a missing file returns false, leaves the field, and shows one information message
// titled "文件不存在" that names the file.
TEST(LoadFileIntoField, ReplacesTheFieldKeepsItForAnEmptyFileAndReportsAMissingOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    // The length is given explicitly because the literal starts with a zero byte, which would
    // otherwise end the array at once.
    const QByteArray bytes("\x00\x01\xff picture", 12);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const QString empty = dir.filePath(QStringLiteral("empty.bin"));
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();

    msg::Recorder rec;
    QByteArray field("old content");
    // The old field content is replaced outright, not appended to.
    EXPECT_TRUE(LoadFileIntoField(field, path));
    EXPECT_EQ(field, bytes);
    EXPECT_TRUE(LoadFileIntoField(field, empty));
    EXPECT_EQ(field, bytes);
    EXPECT_TRUE(rec.shown().isEmpty());

    EXPECT_FALSE(LoadFileIntoField(field, dir.filePath(QStringLiteral("missing.bin"))));
    EXPECT_EQ(field, bytes);
    ASSERT_EQ(rec.shown().size(), 1);
    EXPECT_EQ(rec.shown().first().title, QStringLiteral("文件不存在"));
    EXPECT_EQ(rec.shown().first().icon, msg::Icon::Information);
    EXPECT_TRUE(rec.last().contains(QStringLiteral("missing.bin"))) << rec.last().toStdString();
}

class LogTransactionTest : public DbTest
{
};

// Writes one audit row from the logged-in operator and the three arguments.
TEST_P(LogTransactionTest, WritesTheOperatorAndTheServerTime)
{
    // The operator code set here is the one expected in the 代号 column.
    login_state::set({QStringLiteral("1001"), QStringLiteral("张敏")});
    // The client clock is pinned far from now, so a row dated near the real time can only have
    // taken its time from the server.
    clock_::setFixed(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
    msg::Recorder rec;
    LogTransaction(QStringLiteral("新增 12"), QStringLiteral("车型"), QStringLiteral("车型设置"));
    const auto rows = db::select(QStringLiteral("SELECT 代号, 日期, 操作, 表名, 窗体 FROM 事务记录"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].text(QStringLiteral("代号")), QStringLiteral("1001"));
    EXPECT_EQ(rows[0].text(QStringLiteral("操作")), QStringLiteral("新增 12"));
    EXPECT_EQ(rows[0].text(QStringLiteral("表名")), QStringLiteral("车型"));
    EXPECT_EQ(rows[0].text(QStringLiteral("窗体")), QStringLiteral("车型设置"));
    const QDateTime written = rows[0].dateTime(QStringLiteral("日期"));
    EXPECT_GE(written, before) << written.toString().toStdString();   // the server's time, not the pinned clock
    EXPECT_LE(written, QDateTime::currentDateTime().addSecs(5));
    EXPECT_TRUE(rec.shown().isEmpty());
}

// Closing the connection makes the insert fail. LogTransaction must absorb that: it throws
// nothing, shows nothing, and leaves no row once the connection is back.
TEST_P(LogTransactionTest, NeverReportsAFailure)
{
    db::connection().close();
    msg::Recorder rec;
    EXPECT_NO_THROW(LogTransaction(QStringLiteral("删除 1"), QStringLiteral("车库名"), QStringLiteral("车库设置")));
    EXPECT_TRUE(rec.shown().isEmpty());
    ASSERT_TRUE(db::connection().open());
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 事务记录")).toInt(), 0);
}

// Inside the caller's open transaction, an audit insert that fails must not spoil the transaction.
// The caller's own row and the audit row written after the failure both commit.
TEST_P(LogTransactionTest, AFailedAuditRowLeavesTheCallersTransactionWhole)
{
    // Three hundred characters, for a server that enforces the column length.
    const QString tooLong(300, u'长');   // longer than the column on a server that checks
    {
        db::Transaction t;
        sql(QStringLiteral("INSERT INTO 事务记录 (代号, 操作) VALUES ('x', 'the change itself')"));
        LogTransaction(tooLong, QStringLiteral("车型"), QStringLiteral("车型设置"));
        LogTransaction(QStringLiteral("second"), QStringLiteral("车型"), QStringLiteral("车型设置"));
        EXPECT_NO_THROW(t.commit());
    }
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 事务记录 WHERE 操作 = 'the change itself'")).toInt(), 1);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 事务记录 WHERE 操作 = 'second'")).toInt(), 1);
}

VT_DB_TESTS(LogTransactionTest);

// Between cases the tests close every window a case left open. A window that
// belongs to another (a combo box's list, a tool window over its form) goes
// with its owner, never before it: deleted on its own first, it would leave
// its owner pointing at it, as a form's combo box then reads its list while
// the form closes. Twenty forms, so that no order of the open windows lets
// the fault pass.
TEST(ResetProcessState, AWindowThatBelongsToAnotherGoesWithItsOwner)
{
    // Sets the shared flag from its destructor body, which runs before Qt deletes the widget's
    // children.
    class Owner : public QWidget
    {
    public:
        explicit Owner(std::shared_ptr<bool> going) : m_going(std::move(going)) {}
        ~Owner() override { *m_going = true; }

    private:
        std::shared_ptr<bool> m_going;
    };
    // A tool window owned by a form. It counts itself as deleted early when the owner's flag is
    // still false, that is, when it went before its owner's destructor began.
    class Owned : public QWidget
    {
    public:
        // Qt::Tool makes it a window of its own while the form stays its parent, so it shows up
        // among the top-level windows too.
        Owned(QWidget *owner, std::shared_ptr<bool> ownerGoing, int *early)
            : QWidget(owner, Qt::Tool), m_ownerGoing(std::move(ownerGoing)), m_early(early)
        {
        }
        ~Owned() override
        {
            if (!*m_ownerGoing)
                ++*m_early;
        }

    private:
        std::shared_ptr<bool> m_ownerGoing;
        int *m_early;
    };

    int deletedBeforeTheirOwner = 0;
    QList<QPointer<QComboBox>> combos;
    // Twenty forms, each with its own flag, tool window and combo box.
    for (int i = 0; i < 20; ++i) {
        auto going = std::make_shared<bool>(false);
        auto *form = new Owner(going);
        new Owned(form, going, &deletedBeforeTheirOwner);
        auto *combo = new QComboBox(form);
        combo->addItems({QStringLiteral("甲"), QStringLiteral("乙")});
        ASSERT_NE(combo->view(), nullptr);   // its list, a window of its own
        ASSERT_TRUE(combo->view()->window()->isWindow());
        // QPointer turns null once its combo is deleted, which is how the end of the test sees
        // every combo gone.
        combos << combo;
        form->show();
    }
    // Every check after this reads what resetProcessState left: no tool window went before its
    // form, each combo went, and no top-level widget remains.
    resetProcessState();
    EXPECT_EQ(deletedBeforeTheirOwner, 0);
    for (const QPointer<QComboBox> &c : combos)
        EXPECT_TRUE(c.isNull());
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

} // namespace
