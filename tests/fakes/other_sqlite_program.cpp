// Another program on the same SQLite database (another workstation's
// program, the sqlite3 shell): opens the database file, runs one statement,
// prints the first column of its first row and closes the connection again.
// Closing is what matters: SQLite checkpoints and deletes the -wal file when
// it finds no other process holding the database.
//
//   other_sqlite_program <database file> <statement>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    QTextStream out(stdout);
    QTextStream err(stderr);
    int rc = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(args.at(1));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            err << db.lastError().text() << Qt::endl;
            return 1;
        }
        QSqlQuery q(db);
        if (!q.exec(args.at(2))) {
            err << q.lastError().text() << Qt::endl;
            rc = 1;
        } else if (q.next()) {
            out << q.value(0).toString() << Qt::endl;
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    return rc;
}
