// The edit panel's checks and its mapping to columns (tables of cases), and
// the writes of spaces, ownership periods and categories on both engines.
#include "common/login_state.h"
#include "platform/clock.h"
#include "resources/ownership_categories.h"
#include "resources/space_store.h"
#include "support/test_db.h"

#include <thread>

using namespace spaces;

namespace {

// Baseline input that checkPanel accepts: only the number, vehicle type and category are filled.
// Every table case below starts from a fresh copy and changes one or two fields. So each failure
// can be traced to that change alone.
PanelInput validPanel()
{
    PanelInput in;
    in.number = QStringLiteral("007");
    in.vehicleType = QStringLiteral("小型车");
    in.category = QStringLiteral("业主产权");
    return in;
}

// Returns the value of the first column whose name matches, searching the pairs in order. A
// missing name records a non-fatal failure and returns a null QVariant, so the caller's EXPECT
// also fails instead of crashing.
QVariant column(const Columns &cols, const QString &name)
{
    for (const auto &c : cols)
        if (c.first == name)
            return c.second;
    ADD_FAILURE() << "no column " << name.toStdString();
    return {};
}

} // namespace

// checkPanel reports only the first failing field. Two cases prove an order by breaking two fields
// at once. Clearing both number and type yields the number's message, so the number is checked
// before the type. Breaking both dates yields Text7, so the owned date is checked before the
// billed date. The type failure carries an empty focus name.
TEST(SpacePanelCheck, FirstFailingFieldIsReportedWithItsFocus)
{
    // Each case holds a label for failure output, a change applied to the baseline, and the
    // expected message and focus name as UTF-8 text.
    struct Case { const char *what; std::function<void(PanelInput &)> change; const char *message; const char *focus; };
    const Case cases[] = {
        {"number", [](PanelInput &p) { p.number.clear(); p.vehicleType.clear(); }, "请输入车位编号", "Text1(0)"},
        {"type", [](PanelInput &p) { p.vehicleType.clear(); }, "请输入车型", ""},
        {"category", [](PanelInput &p) { p.category.clear(); }, "请输入产权类别", "ImageCombo1"},
        {"amount", [](PanelInput &p) { p.amount = QStringLiteral("12a"); }, "请输入金额", "Text4"},
        // A number too large to be held, or below 0, is never stored in its place.
        {"amount too large", [](PanelInput &p) { p.amount = QStringLiteral("999999999999999999999999"); },
         "金额数值过大", "Text4"},
        {"amount below 0", [](PanelInput &p) { p.amount = QStringLiteral(" -350 "); }, "金额不能为负数", "Text4"},
        {"standard too large", [](PanelInput &p) { p.feeStandard = QStringLiteral("999999999999999999999999"); },
         "停车费收费标准数值过大", "Text1(3)"},
        {"standard below 0", [](PanelInput &p) { p.feeStandard = QStringLiteral("-50"); }, "停车费收费标准不能为负数",
         "Text1(3)"},
        {"owned", [](PanelInput &p) { p.ownedSince = QStringLiteral("2021-02-30"); p.billedFrom = QStringLiteral("x"); },
         "日期非法", "Text7"},
        {"billed", [](PanelInput &p) { p.billedFrom = QStringLiteral("2021-13-01"); }, "日期非法", "Text8"},
    };
    for (const Case &c : cases) {
        PanelInput in = validPanel();
        c.change(in);
        // A truthy result means a failure was found. ASSERT_TRUE ends the test before f is
        // dereferenced when a case unexpectedly passes.
        const auto f = checkPanel(in);
        ASSERT_TRUE(f) << c.what;
        EXPECT_EQ(f->message, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(f->focus, QString::fromUtf8(c.focus)) << c.what;
    }
}

// Inputs that checkPanel must let through. Blank or padded amounts are accepted, and a slash date
// with unpadded month and day is accepted. A non-numeric fee standard is not checked at all; the
// mapping test shows it stored as 0.
TEST(SpacePanelCheck, AcceptedInput)
{
    const std::function<void(PanelInput &)> fine[] = {
        [](PanelInput &) {},
        [](PanelInput &p) { p.amount = QStringLiteral("   "); },        // blanks count as empty
        [](PanelInput &p) { p.amount = QStringLiteral(" 12.5 "); },
        [](PanelInput &p) { p.ownedSince = QStringLiteral("2021/7/1"); p.billedFrom = QStringLiteral("2021-07-01"); },
        [](PanelInput &p) { p.feeStandard = QStringLiteral("abc"); },    // not checked; stored as 0
    };
    for (const auto &change : fine) {
        PanelInput in = validPanel();
        change(in);
        // The streamed message runs only when the expectation fails, that is, when checkPanel
        // returned a failure, so dereferencing its result there is sound.
        EXPECT_FALSE(checkPanel(in)) << checkPanel(in)->message.toStdString();
    }
}

// spaceColumns and ownerColumns turn the panel texts into column/value pairs. Amounts are stored
// as text with four decimals ("350.5" becomes "350.5000"). The charge item keeps only the code
// before the first space ("P01 车位管理费" becomes "P01"). Owner, plate and amount are trimmed. The
// self-use flag becomes 1. Both date spellings become QDate values.
TEST(SpacePanelMapping, ControlsToColumns)
{
    PanelInput in = validPanel();
    in.name = QStringLiteral("VIP1");
    in.location = QStringLiteral("B1 层东侧");
    in.feeStandard = QStringLiteral("350.5");
    in.selfUse = true;
    in.chargeItem = QStringLiteral("P01 车位管理费");
    in.amount = QStringLiteral(" 120.5 ");
    in.owner = QStringLiteral(" 张三 ");
    in.ownerZhId = QStringLiteral("CH0001");
    in.plate = QStringLiteral(" 粤B12345 ");
    in.ownedSince = QStringLiteral("2021/7/1");
    in.billedFrom = QStringLiteral("2021-08-01");
    in.phone = QStringLiteral("13800000000");

    const Columns space = spaceColumns(in);
    EXPECT_EQ(column(space, "车位名称"), QVariant("VIP1"));
    EXPECT_EQ(column(space, "车型"), QVariant("小型车"));
    EXPECT_EQ(column(space, "位置说明"), QVariant("B1 层东侧"));
    EXPECT_EQ(column(space, "产权类别"), QVariant("业主产权"));
    EXPECT_EQ(column(space, "收费标准"), QVariant("350.5000"));

    const Columns owner = ownerColumns(in);
    EXPECT_EQ(column(owner, "自用"), QVariant(1));
    EXPECT_EQ(column(owner, "收费项目"), QVariant("P01"));
    EXPECT_EQ(column(owner, "费用"), QVariant("120.5000"));
    EXPECT_EQ(column(owner, "产权人"), QVariant("张三"));
    EXPECT_EQ(column(owner, "ZH_ID"), QVariant("CH0001"));
    EXPECT_EQ(column(owner, "车牌号"), QVariant("粤B12345"));
    EXPECT_EQ(column(owner, "购买时间"), QVariant(QDate(2021, 7, 1)));
    EXPECT_EQ(column(owner, "计费日期"), QVariant(QDate(2021, 8, 1)));
    EXPECT_EQ(column(owner, "联系电话"), QVariant("13800000000"));
}

// Blank texts map to null columns rather than empty strings, the unchecked self-use box maps to 0,
// and an empty fee standard maps to "0.0000". In the fee table, only a leading numeric part is
// read. "80元" becomes "80.0000", ".5" becomes "0.5000", and "x1", having no leading number,
// becomes "0.0000".
TEST(SpacePanelMapping, EmptyFieldsBecomeNullOrZero)
{
    PanelInput in = validPanel();
    in.amount = QStringLiteral("  ");
    in.owner = QStringLiteral("  ");
    const Columns space = spaceColumns(in);
    EXPECT_TRUE(column(space, "车位名称").isNull());
    EXPECT_TRUE(column(space, "位置说明").isNull());
    EXPECT_EQ(column(space, "收费标准"), QVariant("0.0000"));
    const Columns owner = ownerColumns(in);
    EXPECT_EQ(column(owner, "自用"), QVariant(0));
    for (const char *c : {"收费项目", "费用", "产权人", "ZH_ID", "车牌号", "购买时间", "计费日期", "联系电话"})
        EXPECT_TRUE(column(owner, c).isNull()) << c;
    struct Fee { const char *text; const char *stored; };
    for (const Fee &f : {Fee{"12.5", "12.5000"}, Fee{"80元", "80.0000"}, Fee{"x1", "0.0000"}, Fee{".5", "0.5000"}}) {
        in.feeStandard = QString::fromUtf8(f.text);
        EXPECT_EQ(column(spaceColumns(in), "收费标准"), QVariant(f.stored)) << f.text;
    }
}

// historyRowTexts yields ten texts per period. Self-use becomes 是, 否, or empty when unset. The
// charge code is replaced by its full entry from the offered list, or by empty text when the list
// lacks it. The amount drops trailing zeros: 120.5 shows "120.5" and 80 yuan shows "80".
TEST(SpaceHistoryRow, TextsOfAPeriod)
{
    OwnershipRecord r;
    r.id = 7;
    r.购买时间 = QDate(2019, 5, 1);
    r.产权人 = QStringLiteral("张三");
    r.自用 = 1;
    r.收费项目 = QStringLiteral("P01");
    r.费用 = Money::parse(QStringLiteral("120.5"));
    r.ZH_ID = QStringLiteral("CH1");
    const QStringList items = {QStringLiteral("P01 车位管理费"), QStringLiteral("P02 停车费")};
    EXPECT_EQ(historyRowTexts(r, items),
              (QStringList{"2019-05-01", "", "张三", "是", "P01 车位管理费", "120.5", "", "", "", "CH1"}));
    r.自用 = 0;
    r.收费项目 = QStringLiteral("X9");     // no longer offered
    r.费用 = Money::fromYuan(80);
    const QStringList t = historyRowTexts(r, items);
    EXPECT_EQ(t.at(3), "否");
    EXPECT_EQ(t.at(4), "");
    EXPECT_EQ(t.at(5), "80");
    // 自用 is optional, and an unset value shows as empty text rather than 否.
    r.自用.reset();
    EXPECT_EQ(historyRowTexts(r, items).at(3), "");
}

// ---------------------------------------------------------------- database

class SpaceStoreTest : public DbTest
{
protected:
    // When the base setup skipped or failed, returning early keeps the fixture from writing to an
    // unusable database. The user id and fixed clock set here are the values later found in CZY_ID
    // and updatedate.
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gUserId = QStringLiteral("1001");
        clock_::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 30, 0)));
        // A new space is stored only in a garage that exists.
        sql(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('03', '1', '一号库', 30, 0)"));
        sql(QStringLiteral("INSERT INTO 车库名 (管理处, 车库编号, 车库名, 容量, Sc) VALUES ('03', '2', '二号库', 30, 0)"));
    }

    // Inserts a bare space in garage 1 of office 03, with the category 业主产权 and no ownership row
    // or link. An empty owner is stored as null. The generated ID is returned.
    qint64 addSpace(const QString &number, const QString &owner = {})
    {
        return db::insert(QStringLiteral("INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车型, 产权类别, 产权人, Sc) "
                                         "VALUES ('03', '1', ?, '小型车', '业主产权', ?, 0)"),
                          {number, db::textOrNull(owner)}, QStringLiteral("ID"));
    }
    // Adds one ownership period for a space, with 自用 0. A null QVariant for since gives an undated
    // period.
    qint64 addOwnership(qint64 space, const QString &owner, const QVariant &since)
    {
        return db::insert(QStringLiteral("INSERT INTO 车位产权 (车位ID, 产权人, 购买时间, 自用) VALUES (?, ?, ?, 0)"),
                          {space, owner, since}, QStringLiteral("ID"));
    }
    // Points the space's 产权人ID at a period, which makes that period the current one.
    void makeCurrent(qint64 space, qint64 ownership)
    {
        sql(QStringLiteral("UPDATE 车位说明表 SET 产权人ID = ? WHERE ID = ?"), {ownership, space});
    }
    // The argument is appended after FROM, so tests pass a table name followed by a WHERE clause
    // to count a subset.
    qint64 count(const QString &table)
    {
        return db::scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }
    // A save of the panel as it loads the space and the period.
    SaveRequest request(std::optional<qint64> space = std::nullopt, std::optional<qint64> ownership = std::nullopt)
    {
        SaveRequest r;
        r.office = QStringLiteral("03");
        r.garage = QStringLiteral("1");
        r.spaceId = space;
        r.ownershipId = ownership;
        r.panel = validPanel();
        // loadSpace is looked up by office, garage and number and then dereferenced, so the space
        // must exist in office 03, garage 1. Its loadedOf snapshot is what the save compares
        // against.
        if (space) {
            const QString number = db::scalar(QStringLiteral("SELECT 车位编号 FROM 车位说明表 WHERE ID = ?"), {*space}).toString();
            r.loaded = loadedOf(*loadSpace(r.office, r.garage, number));
        }
        // With an ownership id, the request edits that period; without one, saveSpace starts a new
        // period.
        if (ownership)
            r.loadedOwnership = loadedOf(*loadOwnership(*ownership));
        return r;
    }
};

// With neither id set, saveSpace inserts the space and one ownership period. It links the space's
// 产权人ID to that period and copies owner, date and amount onto the space row. It also stamps the
// space with the logged-in user and the fixed clock from SetUp.
TEST_P(SpaceStoreTest, NewSpaceGetsItsOwnershipAndTheLink)
{
    SaveRequest req = request();
    req.panel.owner = QStringLiteral("张三");
    req.panel.amount = QStringLiteral("120");
    req.panel.ownedSince = QStringLiteral("2024-01-01");
    const SaveOutcome out = saveSpace(req);
    ASSERT_TRUE(out.refusal.isEmpty());
    EXPECT_TRUE(out.isCurrent);
    const auto s = db::first(QStringLiteral("SELECT * FROM 车位说明表 WHERE ID = ?"), {out.spaceId});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text("管理处"), "03");
    EXPECT_EQ(s->text("车库编号"), "1");
    EXPECT_EQ(s->text("车位编号"), "007");
    EXPECT_EQ(s->text("产权人"), "张三");
    EXPECT_EQ(s->toInt("产权人ID"), out.ownershipId);
    EXPECT_EQ(s->date("购买时间"), QDate(2024, 1, 1));
    EXPECT_EQ(s->money("费用"), Money::fromYuan(120));
    EXPECT_EQ(s->text("CZY_ID"), "1001");
    EXPECT_EQ(s->dateTime("updatedate"), QDateTime(QDate(2024, 3, 5), QTime(9, 30, 0)));
    EXPECT_EQ(s->toInt("Sc"), 0);
    EXPECT_EQ(out.stored.产权人, "张三");
    EXPECT_EQ(out.stored.spaceId, out.spaceId);
    EXPECT_EQ(count("车位产权"), 1);
}

// An ownership period is created even when the owner is blank; its amount and charge item stay
// null and 自用 is 0.
TEST_P(SpaceStoreTest, EmptyOwnerStillGetsAnOwnershipRecord)
{
    const SaveOutcome out = saveSpace(request());
    const auto o = loadOwnership(out.ownershipId);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->产权人.isEmpty());
    EXPECT_EQ(o->自用, 0);
    EXPECT_FALSE(o->费用);
    EXPECT_FALSE(o->收费项目);
}

// The refusal leaves both tables untouched: one space (the one added here) and no period. Garage 2
// has no 007, so the same number is accepted there. Garage 9 was never inserted, so the save is
// refused with kGarageGone and writes no row.
TEST_P(SpaceStoreTest, NumberAlreadyInTheGarageIsRefused)
{
    addSpace(QStringLiteral("007"));
    const SaveOutcome out = saveSpace(request());
    EXPECT_EQ(out.refusal, kNumberTaken.arg("007"));
    EXPECT_EQ(count("车位说明表"), 1);
    EXPECT_EQ(count("车位产权"), 0);
    // Another garage or a retired space does not count.
    SaveRequest other = request();
    other.garage = QStringLiteral("2");
    EXPECT_TRUE(saveSpace(other).refusal.isEmpty());
    // A garage deleted meanwhile takes no space.
    other.garage = QStringLiteral("9");
    EXPECT_EQ(saveSpace(other).refusal, kGarageGone);
    EXPECT_EQ(count("车位说明表 WHERE 车库编号 = '9'"), 0);
}

// Dropping the ownership table makes the second write throw db::Error. The space count of 0 shows
// the space insert is not kept when the ownership write fails.
TEST_P(SpaceStoreTest, AFailedOwnershipLeavesNoSpaceBehind)
{
    sql(QStringLiteral("DROP TABLE 车位产权"));
    EXPECT_THROW(saveSpace(request()), db::Error);
    EXPECT_EQ(count("车位说明表"), 0);
}

// Saving a past period updates only that period's owner; isCurrent is false. The space row keeps
// the current owner and link, but its own fields, such as the name, are still written. Saving the
// current period afterwards copies the owner onto the space without adding a third period.
TEST_P(SpaceStoreTest, EditingAPastPeriodLeavesTheSpaceOwnerAlone)
{
    const qint64 space = addSpace(QStringLiteral("007"), QStringLiteral("李四"));
    const qint64 past = addOwnership(space, QStringLiteral("张三"), QDate(2017, 3, 1));
    const qint64 current = addOwnership(space, QStringLiteral("李四"), QDate(2019, 5, 1));
    makeCurrent(space, current);

    SaveRequest req = request(space, past);
    req.panel.owner = QStringLiteral("张三丰");
    req.panel.name = QStringLiteral("VIP");
    const SaveOutcome out = saveSpace(req);
    EXPECT_TRUE(out.refusal.isEmpty()) << out.refusal.toStdString();
    EXPECT_FALSE(out.isCurrent);
    EXPECT_EQ(loadOwnership(past)->产权人, "张三丰");
    EXPECT_EQ(loadOwnership(current)->产权人, "李四");
    const auto s = db::first(QStringLiteral("SELECT * FROM 车位说明表 WHERE ID = ?"), {space});
    EXPECT_EQ(s->text("产权人"), "李四");
    EXPECT_EQ(s->toInt("产权人ID"), current);
    EXPECT_EQ(s->text("车位名称"), "VIP");    // the space's own fields are saved

    req = request(space, current);
    req.panel.owner = QStringLiteral("李四光");
    EXPECT_TRUE(saveSpace(req).isCurrent);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 产权人 FROM 车位说明表 WHERE ID = ?"), {space}).toString(), "李四光");
    EXPECT_EQ(count("车位产权"), 2);
}

// A request with a space but no ownership adds a period and relinks the space to it. It does not
// insert a second space row.
TEST_P(SpaceStoreTest, NewPeriodOfAnExistingSpaceBecomesCurrent)
{
    const qint64 space = addSpace(QStringLiteral("007"), QStringLiteral("李四"));
    const qint64 old = addOwnership(space, QStringLiteral("李四"), QDate(2019, 5, 1));
    makeCurrent(space, old);
    SaveRequest req = request(space);
    req.panel.owner = QStringLiteral("王五");
    const SaveOutcome out = saveSpace(req);
    EXPECT_NE(out.ownershipId, old);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 产权人ID FROM 车位说明表 WHERE ID = ?"), {space}).toLongLong(),
              out.ownershipId);
    EXPECT_EQ(count("车位说明表"), 1);
}

// Periods are inserted in the order B, A, undated, so only sorting can produce the expected order.
// Undated comes first, then ascending by purchase date.
TEST_P(SpaceStoreTest, HistoryUndatedFirstThenByDate)
{
    const qint64 space = addSpace(QStringLiteral("007"));
    addOwnership(space, QStringLiteral("B"), QDate(2019, 5, 1));
    addOwnership(space, QStringLiteral("A"), QDate(2017, 3, 1));
    addOwnership(space, QStringLiteral("N"), QVariant());
    QStringList owners;
    for (const OwnershipRecord &r : loadHistory(space))
        owners << r.产权人;
    EXPECT_EQ(owners, (QStringList{"N", "A", "B"}));
}

// deleteOutcome checks run in this order. A period named by a WYZJ row's CW_ID is refused with
// HasReceivables. The period the space links to is refused with IsCurrent. Any other period is
// deleted, and deleting it again reports Gone. The receivable row itself is left in place.
TEST_P(SpaceStoreTest, DeletingAPeriodWithReceivablesOrTheCurrentOneIsRefused)
{
    const qint64 space = addSpace(QStringLiteral("007"));
    const qint64 billed = addOwnership(space, QStringLiteral("A"), QDate(2017, 3, 1));
    const qint64 plain = addOwnership(space, QStringLiteral("B"), QDate(2018, 3, 1));
    const qint64 current = addOwnership(space, QStringLiteral("C"), QDate(2019, 3, 1));
    makeCurrent(space, current);
    sql(QStringLiteral("INSERT INTO WYZJ (CW_ID, ZJ_LX, ZJ_CNY, ZJ_JE) VALUES (?, 'P01', '201801', 100)"), {billed});

    EXPECT_EQ(deleteOwnership(billed), DeleteOutcome::HasReceivables);
    EXPECT_EQ(deleteOwnership(current), DeleteOutcome::IsCurrent);
    EXPECT_EQ(deleteOwnership(plain), DeleteOutcome::Deleted);
    EXPECT_EQ(deleteOwnership(plain), DeleteOutcome::Gone);
    EXPECT_EQ(count("车位产权"), 2);
    EXPECT_EQ(count("WYZJ"), 1);
}

TEST_P(SpaceStoreTest, CategoriesAreUniqueByNameAndKeptWhileInUse)
{
    qint64 owner = 0;
    // save returns a falsy result on success and writes the new row's id through the last pointer.
    // The name "  业主产权 " is stored trimmed.
    EXPECT_FALSE(categories::save(std::nullopt, QStringLiteral("  业主产权 "), categories::kPalette[3], true, &owner));
    qint64 other = 0;
    EXPECT_FALSE(categories::save(std::nullopt, QStringLiteral("公共车位"), categories::kPalette[4], false, &other));
    QList<categories::Category> list = categories::load();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).name, "业主产权");
    EXPECT_EQ(list.at(0).colour, 0x00C0FFC0);
    EXPECT_TRUE(list.at(0).shown);
    EXPECT_FALSE(list.at(1).shown);

    // Duplicate names are judged after trimming. This holds both for a new row and for renaming a
    // different row to an existing name. Saving a row under its own name is allowed and updates
    // its colour.
    EXPECT_EQ(categories::save(std::nullopt, QStringLiteral("业主产权"), categories::kPalette[0], false)->message,
              categories::kDuplicateName);
    EXPECT_EQ(categories::save(list.at(1), QStringLiteral("业主产权 "), categories::kPalette[0], false)->message,
              categories::kDuplicateName);
    EXPECT_FALSE(categories::save(list.at(0), QStringLiteral("业主产权"), categories::kPalette[5], false));   // same row
    EXPECT_EQ(categories::load().at(0).colour, categories::kPalette[5]);

    addSpace(QStringLiteral("007"));   // 业主产权
    // addSpace always writes 业主产权, so that category is now in use and cannot be removed. The
    // unused one can be removed once, and a second remove reports kGone.
    EXPECT_EQ(categories::remove(owner)->message, categories::kInUse);
    EXPECT_FALSE(categories::remove(other));
    EXPECT_EQ(categories::remove(other)->message, categories::kGone);
    EXPECT_EQ(categories::load().size(), 1);
}

// A space loaded after another workstation (a newer version) added a column
// to 车位说明表 while this one runs: its values are its own, each in its
// place, so that a save writes back what was shown.
TEST_P(SpaceStoreTest, ASpaceLoadedAfterAColumnAddedElsewhereKeepsItsValues)
{
    SaveRequest req = request();
    req.panel.owner = QStringLiteral("张三");
    req.panel.feeStandard = QStringLiteral("350");
    req.panel.amount = QStringLiteral("120");
    const SaveOutcome out = saveSpace(req);
    ASSERT_TRUE(out.refusal.isEmpty()) << out.refusal.toStdString();
    // The space is loaded once before any column is added, so the later loads run after the table
    // changed under an already-used connection.
    ASSERT_TRUE(loadSpace(QStringLiteral("03"), QStringLiteral("1"), QStringLiteral("007")));
    for (const char *column : {"备用一", "备用二"}) {
        QString error;
        // The column is added from another thread on its own worker connection. The error text is
        // captured by reference and read only after join.
        std::thread other([&] {
            try {
                db::WorkerConnection c;
                db::exec(QStringLiteral("ALTER TABLE 车位说明表 ADD COLUMN %1 INTEGER").arg(QString::fromUtf8(column)));
            } catch (const db::Error &e) {
                error = e.text();
            }
        });
        other.join();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // Each pass adds one more column, so the check covers a load after a first and after a
        // second change of the table.
        const auto s = loadSpace(QStringLiteral("03"), QStringLiteral("1"), QStringLiteral("007"));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->id, out.spaceId);
        EXPECT_EQ(s->车位编号, "007");
        EXPECT_EQ(s->产权人, "张三");
        EXPECT_EQ(s->收费标准, Money::fromYuan(350));
        EXPECT_EQ(s->费用, Money::fromYuan(120));
        EXPECT_EQ(s->车型, QStringLiteral("小型车"));
    }
}

// Instantiates the parameterised SpaceStoreTest cases above; their TEST_P bodies run only through
// this instantiation.
VT_DB_TESTS(SpaceStoreTest);
