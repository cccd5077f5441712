#pragma once
// Database fixtures: every database test runs once on SQLite and once on
// PostgreSQL, each time on a fresh database of its own that becomes the
// program's connection and that the settings store points at.
#include "common/db.h"

#include <QTemporaryDir>
#include <QVariantList>
#include <gtest/gtest.h>

namespace testdb {

QString engineName(db::Engine e);
// PostgreSQL is configured through the usual PG* variables.
bool postgresConfigured();

class Database
{
public:
    ~Database();
    // Creates the database with the schema (and demo data when asked), opens
    // it as the program's connection and writes the DBConfig settings.
    void create(db::Engine engine, bool withDemoData, const QString &folder);
    void drop();
    const QString &name() const { return m_name; }
    bool created() const { return m_created; }

private:
    db::Engine m_engine = db::Engine::SQLite;
    QString m_name;
    bool m_created = false;
};

} // namespace testdb

namespace db {
// Names the engine in test output.
inline void PrintTo(Engine e, std::ostream *os) { *os << testdb::engineName(e).toStdString(); }
} // namespace db

class DbTest : public ::testing::TestWithParam<db::Engine>
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual bool withDemoData() const { return false; }

    db::Engine engine() const { return GetParam(); }
    bool isPostgres() const { return GetParam() == db::Engine::PostgreSQL; }
    // Runs a fixture statement.
    int sql(const QString &statement, const QVariantList &binds = {}) { return db::exec(statement, binds); }
    QTemporaryDir m_dir;
    testdb::Database m_db;
};

// A fixture with the demo data loaded.
class DemoDbTest : public DbTest
{
protected:
    bool withDemoData() const override { return true; }
};

#define VT_DB_TESTS(Suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Db, Suite,                                                           \
                             ::testing::Values(db::Engine::SQLite, db::Engine::PostgreSQL),       \
                             [](const ::testing::TestParamInfo<db::Engine> &i) {                  \
                                 return testdb::engineName(i.param).toStdString();                \
                             })

// Logs in as the demo data's cashier: 1001 张敏, 收费员 of D01 滨江花园管理处,
// without the special audit right.
void logInAsDemoCashier();

// Resets the process-wide state a test may leave behind: log-in state,
// command line, open windows, message recorder, clock, end handler.
void resetProcessState();
