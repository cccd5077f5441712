// Text values through the db helper: every bound text is stored exactly or
// refused with a message before anything runs, the same on both engines; a
// database's own refusals come back as messages naming what to change,
// never with the statement or a database's raw words.
#include "common/db.h"
#include "common/db_errors.h"
#include "common/db_text.h"
#include "support/test_db.h"

namespace {

// Builds a one-character string holding U+0000, which the corpus and the search test both use.
QString nul() { return QString(QChar(u'\0')); }

// What no message may show: statement text, or a database's raw wording.
void expectPlainMessage(const db::Error &e)
{
    // Every needle is matched case-insensitively, so "Select" or "error:" anywhere in the user's
    // text also fails; "qpsqlpstmt" and "LINE " are words that appear in the raw PostgreSQL texts
    // of the 42601 case further down.
    for (const char *raw : {"INSERT", "UPDATE", "SELECT", "EXECUTE", "VALUES", "varying", "ERROR:", "LINE ",
                            "constraint failed", "violates", "qpsqlpstmt", "drop table"})
        EXPECT_FALSE(e.text().contains(QLatin1String(raw), Qt::CaseInsensitive))
            << raw << " in: " << e.text().toStdString();
    // An empty message fails too, so staying silent can never pass this check.
    EXPECT_FALSE(e.text().isEmpty());
}

// One corpus entry: a text to bind, whether it must round-trip unchanged, and, when refused, a
// piece of text the message has to contain.
struct Value
{
    const char *name;
    QString text;
    bool stored;              // else refused with a message
    const char *mentions;     // what the refusal names
};

// The two length entries straddle the 值 column's limit of 1000, counted in characters rather than
// UTF-16 units: 1000 emoji are 2000 QChar units and must still be stored, while 1001 CJK
// characters must be refused with a message naming 1000.
QList<Value> corpus()
{
    return {
        {"quotes", QStringLiteral("O'Brien \"车\" `x`"), true, ""},
        {"injection", QStringLiteral("'; drop table 系统设置表; --"), true, ""},
        {"wildcards", QStringLiteral("100%_车位\\_%"), true, ""},
        {"emoji", QStringLiteral("车位🚗🅿️"), true, ""},
        {"outside GBK", QStringLiteral("𠀀𪚥ß"), true, ""},
        {"line breaks and tabs", QStringLiteral("一\r\n二\n三\t四"), true, ""},
        {"exactly the column's length", QString(1000, u'字'), true, ""},
        {"emoji up to the length", QStringLiteral("🚗").repeated(1000), true, ""},
        {"10,000 characters", QString(10000, u'x'), false, "值"},
        {"one too many", QString(1001, u'字'), false, "1000"},
        {"NUL", QStringLiteral("a") + nul() + QStringLiteral("b"), false, "U+0000"},
        {"escape", QStringLiteral("a\x1b[0m"), false, "U+001B"},
        {"half a surrogate pair", QStringLiteral("a") + QChar(0xD83D), false, "U+D83D"},
    };
}

class DbTextTest : public DbTest
{
};

TEST_P(DbTextTest, EveryBoundTextIsStoredExactlyOrRefusedWithAMessage)
{
    // Each value is tried once as an INSERT and once as an UPDATE, because a refusal must come
    // before the statement runs on both paths.
    for (const Value &v : corpus()) {
        SCOPED_TRACE(v.name);
        for (const bool update : {false, true}) {
            SCOPED_TRACE(update ? "update" : "insert");
            // Emptying the table first leaves at most the one 'k' row per pass, which the count
            // checks below rely on.
            sql(QStringLiteral("DELETE FROM 系统设置表"));
            try {
                if (update) {
                    sql(QStringLiteral("INSERT INTO 系统设置表 (名称, 值) VALUES ('k', 'old')"));
                    // The value under test is the first bind here and the second in the INSERT, so
                    // a check that only looked at one bind position would be caught.
                    db::exec(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = ?"), {v.text, QStringLiteral("k")});
                } else {
                    db::exec(QStringLiteral("INSERT INTO 系统设置表 (名称, 值) VALUES (?, ?)"), {QStringLiteral("k"), v.text});
                }
                EXPECT_TRUE(v.stored) << "stored a text it should refuse";
                // Reading the value back and comparing it exactly shows that quotes, wildcards,
                // supplementary characters and line breaks were neither altered nor escaped.
                EXPECT_EQ(db::scalar(QStringLiteral("SELECT 值 FROM 系统设置表 WHERE 名称 = 'k'")).toString(), v.text);
            } catch (const db::Error &e) {
                // The database's own wording is printed only as test output, to diagnose a wrong
                // refusal; it never goes into the user's message.
                EXPECT_FALSE(v.stored) << e.databaseText().toStdString();
                EXPECT_TRUE(e.text().contains(QString::fromUtf8(v.mentions))) << e.text().toStdString();
                expectPlainMessage(e);
                // After a refusal, the insert pass must leave no row and the update pass must
                // leave 'old' in place. A count of rows differing from 'old' is 0 in both cases.
                EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 系统设置表 WHERE 值 <> 'old'")).toInt(), 0);
            }
        }
    }
    // The last corpus entry is refused on the update pass, so exactly the 'k' row with 'old'
    // should remain, and the query itself shows that the injection text dropped nothing.
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 系统设置表")).toInt(), 1);   // the table is still there
}

TEST_P(DbTextTest, AControlCharacterInASearchIsRefusedBeforeTheStatementRuns)
{
    // Comparing db::statementCount before and after shows that the refusal happened in the helper,
    // before any statement was sent.
    const qint64 before = db::statementCount();
    try {
        db::select(QStringLiteral("SELECT 名称 FROM 系统设置表 WHERE 值 LIKE ?"), {QStringLiteral("%a") + nul()});
        FAIL() << "a NUL reached the database";
    } catch (const db::Error &e) {
        // No isPostgres branch here: both engines must report the same code and the same wording
        // for a control character.
        EXPECT_EQ(e.nativeCode(), QStringLiteral("22021"));
        EXPECT_EQ(e.text(), QStringLiteral("“值”中含有不能保存的控制字符（U+0000），请删除后再保存。"));
        expectPlainMessage(e);
    }
    EXPECT_EQ(db::statementCount(), before);
    // Wildcards in a bound search value are the user's text, not an error.
    sql(QStringLiteral("INSERT INTO 系统设置表 (名称, 值) VALUES (?, ?)"), {QStringLiteral("p"), QStringLiteral("100%_")});
    // A bound value containing % and _ is stored and matched as literal text, and exactly one row
    // comes back.
    EXPECT_EQ(db::select(QStringLiteral("SELECT 名称 FROM 系统设置表 WHERE 值 = ?"), {QStringLiteral("100%_")}).size(), 1);
}

TEST_P(DbTextTest, TheDatabasesOwnRefusalsNameWhatToChangeAlikeOnBothEngines)
{
    struct Case
    {
        const char *name;
        QString statement;
        QVariantList binds;
        QString message;
    };
    // Seeds the 小型车 row so that the "unique" case collides with it; the "not null" case leaves 车型
    // unset, and both messages name 车型 as the field to change.
    sql(QStringLiteral("INSERT INTO 车型 (车型, Sc) VALUES ('小型车', 0)"));
    const QList<Case> cases = {
        {"unique", QStringLiteral("INSERT INTO 车型 (车型, Sc) VALUES (?, 0)"), {QStringLiteral("小型车")},
         QStringLiteral("“车型”与已有的记录相同（另一台电脑可能刚刚保存过），请改用别的值后再保存。")},
        {"not null", QStringLiteral("INSERT INTO 车型 (种类) VALUES (?)"), {QStringLiteral("x")},
         QStringLiteral("“车型”不能为空，请填写后再保存。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            db::exec(c.statement, c.binds);
            FAIL() << "the database took it";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.text(), c.message) << e.databaseText().toStdString();
            expectPlainMessage(e);
        }
    }
    // A rule of the table.
    sql(QStringLiteral("CREATE TABLE t_rule (n INTEGER CHECK (n > 0))"));
    // Only the start of the message is checked; the table of raw refusals below shows the
    // constraint's name following it in quotes.
    try {
        db::exec(QStringLiteral("INSERT INTO t_rule (n) VALUES (?)"), {-1});
        FAIL();
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("输入的数据不符合规则"))) << e.text().toStdString();
        expectPlainMessage(e);
    }
}

// A database that has no room left refuses the change: the message says in
// Chinese that nothing was saved and why, and nothing of it stays. SQLite's
// largest size stands in for a full disk; PostgreSQL's words for a full
// disk are in the table of raw refusals below.
TEST_P(DbTextTest, AFullDatabaseSaysThatNothingWasSaved)
{
    // PostgreSQL has no per-database page cap like max_page_count, so the test is SQLite-only.
    if (isPostgres())
        GTEST_SKIP() << "a size limit of the database is SQLite's";
    sql(QStringLiteral("INSERT INTO 系统设置表 (名称, 值) VALUES ('k', 'old')"));
    const int rows = db::scalar(QStringLiteral("SELECT COUNT(*) FROM 系统设置表")).toInt();
    // Capping max_page_count at the current page_count means any write that needs one more page is
    // refused.
    const qint64 pages = db::scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    db::scalar(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    try {
        // The UPDATE and the 200 inserts of 200-character rows share one transaction, so when the
        // inserts outgrow the cap the earlier UPDATE must be undone as well.
        db::Transaction t;
        db::exec(QStringLiteral("UPDATE 系统设置表 SET 值 = ? WHERE 名称 = 'k'"), {QStringLiteral("new")});
        for (int i = 0; i < 200; ++i)
            db::exec(QStringLiteral("INSERT INTO 系统设置表 (名称, 值) VALUES (?, ?)"),
                     {QStringLiteral("n%1").arg(i), QString(200, u'x')});
        t.commit();
        FAIL() << "the database took it";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.text(), dberrors::kDiskFullMessage) << e.databaseText().toStdString();
        // The low byte of an SQLite extended result code is its primary code; 13 is the code that
        // the raw-refusal table below maps to the disk-full message.
        EXPECT_EQ(e.number() & 0xff, 13) << e.nativeCode().toStdString();
        expectPlainMessage(e);
    }
    // The row count and the 'old' value must both be unchanged, which proves the whole transaction
    // was rolled back.
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM 系统设置表")).toInt(), rows);
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT 值 FROM 系统设置表 WHERE 名称 = 'k'")).toString(), QStringLiteral("old"));
}

// A refusal at COMMIT (a full disk as the -wal file is written; here a rule
// checked at the end of the transaction) keeps the engine's code, so the
// message names it instead of "(0)".
TEST_P(DbTextTest, ARefusalAtCommitKeepsTheEnginesCode)
{
    // SQLite enforces REFERENCES only once foreign_keys is switched on for the connection;
    // PostgreSQL always enforces it.
    if (!isPostgres())
        sql(QStringLiteral("PRAGMA foreign_keys = ON"));
    sql(QStringLiteral("CREATE TABLE t_parent (id INTEGER PRIMARY KEY)"));
    // DEFERRABLE INITIALLY DEFERRED postpones the check to COMMIT, so the INSERT of a missing
    // parent 5 succeeds and the refusal comes from t.commit().
    sql(QStringLiteral("CREATE TABLE t_child (p INTEGER REFERENCES t_parent (id) DEFERRABLE INITIALLY DEFERRED)"));
    try {
        db::Transaction t;
        db::exec(QStringLiteral("INSERT INTO t_child (p) VALUES (?)"), {5});
        t.commit();
        FAIL() << "the database took it";
    } catch (const db::Error &e) {
        // 787 is the SQLite code that the raw table below pairs with "FOREIGN KEY constraint
        // failed"; both codes must give the same message.
        EXPECT_EQ(e.nativeCode(), isPostgres() ? QStringLiteral("23503") : QStringLiteral("787"));
        EXPECT_EQ(e.text(), QStringLiteral("所选的项目已不存在（可能刚被另一台电脑删除），请刷新后重新选择。"));
    }
    // A failed commit must not leave a transaction open; otherwise the next statement would run
    // inside it.
    EXPECT_FALSE(db::inTransaction());
    EXPECT_EQ(db::scalar(QStringLiteral("SELECT COUNT(*) FROM t_child")).toInt(), 0);
}

// columnLength reads the length from the schema's table of column lengths and returns 0 for TEXT
// and for columns that are not character columns, such as ZJ_JE.
TEST_P(DbTextTest, TheLengthTableIsTheSchemasOwn)
{
    EXPECT_EQ(dbtext::columnLength(QStringLiteral("车位申请登记表"), QStringLiteral("地址")), 200);
    EXPECT_EQ(dbtext::columnLength(QStringLiteral("SETUPSFXM"), QStringLiteral("显示名称")), 100);   // added later
    EXPECT_EQ(dbtext::columnLength(QStringLiteral("wyzj"), QStringLiteral("zj_cny")), 6);
    EXPECT_EQ(dbtext::columnLength(QStringLiteral("楼表"), QStringLiteral("字3")), 10);
    EXPECT_EQ(dbtext::columnLength(QStringLiteral("车库临停计费标准"), QStringLiteral("时段计费标准")), 0);   // TEXT
    EXPECT_EQ(dbtext::columnLength(QStringLiteral("WYZJ"), QStringLiteral("ZJ_JE")), 0);
    if (!isPostgres())
        return;
    // Every character column PostgreSQL made from the schema has the table's length.
    const db::Rows columns = db::select(QStringLiteral(
        "SELECT table_name, column_name, character_maximum_length FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND data_type = 'character varying'"));
    // Requiring more than 250 rows keeps the loop below from passing on an empty or mis-scoped
    // query.
    EXPECT_GT(columns.size(), 250);
    // Each varchar column PostgreSQL created must report the same limit that columnLength gives
    // for it.
    for (const db::Row &r : columns)
        EXPECT_EQ(dbtext::columnLength(r.text(QStringLiteral("table_name")), r.text(QStringLiteral("column_name"))),
                  r.toInt(QStringLiteral("character_maximum_length")))
            << r.text(QStringLiteral("table_name")).toStdString() << "." << r.text(QStringLiteral("column_name")).toStdString();
}

// Instantiates the parameterised DbTextTest cases; isPostgres tells each run which engine it has.
VT_DB_TESTS(DbTextTest);

// userMessage is called directly with a code and a raw text, so these cases need no database and
// can cover both engines' wording in one run.
TEST(DbErrors, RawRefusalsOfEitherEngineBecomeMessagesWithoutTheStatement)
{
    struct Case
    {
        const char *code;
        const char *text;
        const char *message;
    };
    // The same code can need different messages depending on the text: 42601 with an unterminated
    // string maps to the character message, while a real syntax error gets the generic message
    // with its code; 23503 on insert and on delete also differ. Entries with an empty code are
    // matched on their wording alone.
    const Case cases[] = {
        {"22001", "ERROR:  value too long for type character varying(50)\n(22001)",
         "有一项输入的内容超过了它能保存的 50 个字，请缩短后再保存。"},
        {"42601", "ERROR:  unterminated quoted string at or near \"'a\"\nLINE 1: EXECUTE qpsqlpstmt_1 ('a\n(42601)",
         "输入的文字中含有不能保存的字符（如控制字符），请删除后再保存。"},
        {"42601", "ERROR:  syntax error at or near \"FROM\"\nLINE 1: SELECT x FROM", "数据库无法执行这项操作（42601），请与系统管理员联系。"},
        {"1", "near \"FROM\": syntax error", "数据库无法执行这项操作（1），请与系统管理员联系。"},
        {"23503", "ERROR:  insert or update on table \"a\" violates foreign key constraint \"a_b_fkey\"",
         "所选的项目已不存在（可能刚被另一台电脑删除），请刷新后重新选择。"},
        {"787", "FOREIGN KEY constraint failed", "所选的项目已不存在（可能刚被另一台电脑删除），请刷新后重新选择。"},
        {"23503", "ERROR:  update or delete on table \"b\" violates foreign key constraint \"a_b_fkey\" on table \"a\"\n"
                  "DETAIL:  Key (id)=(1) is still referenced from table \"a\".",
         "这条记录还被其他记录引用，不能删除或修改；请先处理引用它的记录。"},
        {"23505", "ERROR:  duplicate key value violates unique constraint \"ux_车库名_编号\"",
         "“管理处、车库编号”与已有的记录相同（另一台电脑可能刚刚保存过），请改用别的值后再保存。"},
        {"2067", "UNIQUE constraint failed: 车库名.管理处, 车库名.车库编号",
         "“管理处、车库编号”与已有的记录相同（另一台电脑可能刚刚保存过），请改用别的值后再保存。"},
        {"23514", "ERROR:  new row for relation \"t\" violates check constraint \"t_n_check\"",
         "输入的数据不符合规则“t_n_check”，请修改后再保存。"},
        {"42501", "ERROR:  permission denied for table 车型",
         "这个登录用户没有使用表“车型”的权限，这次的操作没有完成，也没有保存任何修改。请让数据库管理员给这个登录用户授权后再试。"},
        {"42501", "ERROR:  permission denied for schema public\nLINE 1: CREATE TABLE t",
         "这个登录用户没有使用模式“public”的权限，这次的操作没有完成，也没有保存任何修改。请让数据库管理员给这个登录用户授权后再试。"},
        {"42501", "ERROR:  must be owner of table 待核实事项",
         "这个登录用户没有进行这项操作的权限，这次的操作没有完成，也没有保存任何修改。请让数据库管理员给这个登录用户授权后再试。"},
        {"", "connection to server at \"localhost\" (::1), port 5432 failed: FATAL:  permission denied for database \"vt\"\n"
             "DETAIL:  User does not have CONNECT privilege.",
         "这个登录用户没有连接数据库“vt”的权限。请让数据库管理员给这个登录用户授权后再试。"},
        {"5", "database is locked",
         "数据库文件正被另一个程序写入（另一个收费程序、数据库工具或备份程序等），还没有完成。这次没有保存任何修改，请稍后再试。"},
        {"55P03", "ERROR:  canceling statement due to lock timeout\nCONTEXT:  while locking tuple (0,1) in relation \"WYZJ\"",
         "所需的数据正被另一台工作站或另一个程序使用，还没有完成。这次没有保存任何修改，请稍后再试。"},
        {"40P01", "ERROR:  deadlock detected",
         "另一台工作站或另一个程序同时在修改同样的数据，两边互相等待，数据库停止了这一边的操作。这次没有保存任何修改，请再试一次。"},
        {"25P02", "ERROR:  current transaction is aborted, commands ignored until end of transaction block",
         "这次的操作中途出错，没有完成，也没有保存任何修改。请再试一次；一再出现时请与系统管理员联系。"},
        {"13", "database or disk is full", "数据库所在的磁盘已满（或数据库已达到允许的大小），这次的修改没有保存。请腾出磁盘空间或与系统管理员联系后再试。"},
        {"", "database or disk is full Unable to commit transaction",
         "数据库所在的磁盘已满（或数据库已达到允许的大小），这次的修改没有保存。请腾出磁盘空间或与系统管理员联系后再试。"},
        {"53100", "ERROR:  could not extend file \"base/16384/16385\": No space left on device\nHINT:  Check free disk space.\n(53100)",
         "数据库所在的磁盘已满（或数据库已达到允许的大小），这次的修改没有保存。请腾出磁盘空间或与系统管理员联系后再试。"},
    };
    // Every raw text is also printed on failure, so a mismatch shows which refusal was mapped
    // wrongly.
    for (const Case &c : cases)
        EXPECT_EQ(dberrors::userMessage(QString::fromUtf8(c.code), QString::fromUtf8(c.text)), QString::fromUtf8(c.message))
            << c.text;
    // A database that can be read but not written, and a file moved under
    // the program: said in Chinese, with what to do.
    const std::pair<const char *, const char *> readOnly[] = {
        {"8", "数据库文件只能读取，不能写入"},
        {"1544", "数据库文件只能读取，不能写入"},   // SQLITE_READONLY_DIRECTORY
        {"1032", "数据库文件在程序运行时被移动或改名了"},
        {"25006", "数据库服务器现在只允许读取，不允许修改"},
    };
    for (const auto &[code, says] : readOnly) {
        // 25006 is paired with PostgreSQL's read-only text and the others with SQLite's. 1544 is
        // 6×256+8 and 1032 is 4×256+8, both with primary code 8, yet 1032 must give a different
        // message, so the mapping has to look at the full extended code.
        const QString text = dberrors::userMessage(QString::fromUtf8(code),
                                                   QString::fromUtf8(QByteArray(code) == "25006"
                                                                         ? "ERROR:  cannot execute DELETE in a read-only transaction"
                                                                         : "attempt to write a readonly database"));
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(says)) && text.contains(QStringLiteral("这次的修改没有保存")))
            << code << ": " << text.toStdString();
    }
    // The disk or the network failing under the file (SQLite's I/O errors,
    // whatever their extended code), and a kept statement whose table
    // another program changed: in Chinese, never the engine's English.
    const std::pair<const char *, const char *> english[] = {
        {"10", "disk I/O error"},
        {"266", "disk I/O error"},    // SQLITE_IOERR_READ
        {"778", "disk I/O error"},    // SQLITE_IOERR_WRITE
        {"0A000", "ERROR:  cached plan must not change result type\n(0A000)"},
    };
    // 266 is 256+10 and 778 is 3×256+10, so every I/O case shares primary code 10; each must still
    // give a Chinese message saying nothing was saved, with no English from the engine.
    for (const auto &[code, said] : english) {
        const QString text = dberrors::userMessage(QString::fromUtf8(code), QString::fromUtf8(said));
        EXPECT_TRUE(text.contains(QStringLiteral("没有保存任何修改")) && !text.contains(QStringLiteral("disk I/O"))
                    && !text.contains(QStringLiteral("cached plan")))
            << code << ": " << text.toStdString();
    }
}

} // namespace
