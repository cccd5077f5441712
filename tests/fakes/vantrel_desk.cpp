// Vantrel at another workstation of the same computer, on the same SQLite
// database: opens the file as the program does (connection::open), then
// takes one command a line on standard input and answers one line:
//
//   exec <statement>    runs it as a change: "ok", or "error <text>"
//   value <statement>   the first value of its first row, or "error <text>"
//   end                 ends as the program ends
//   crash               ends at once, closing nothing (the power gone)
//
//   vantrel_desk <database file>
//
// Its first line is "open", or "refused <text>" when the log-in would not
// connect (it then ends).
#include "common/db.h"
#include "shell/connection.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return 2;
    QTextStream in(stdin);
    QTextStream out(stdout);
    const auto say = [&out](const QString &line) {
        out << QString(line).replace(u'\n', u' ') << Qt::endl;
    };
    QString error;
    if (!connection::open(QStringLiteral("QSQLITE"), {}, {}, args.at(1), {}, &error)) {
        say(QStringLiteral("refused ") + error);
        return 0;
    }
    say(QStringLiteral("open"));
    for (;;) {
        const QString line = in.readLine();
        if (line.isNull() || line == QLatin1String("end"))
            return 0;
        if (line == QLatin1String("crash"))
            std::_Exit(0);
        const qsizetype blank = line.indexOf(u' ');
        const QString command = line.left(blank);
        const QString statement = line.mid(blank + 1);
        try {
            if (command == QLatin1String("exec")) {
                db::exec(statement);
                say(QStringLiteral("ok"));
            } else if (command == QLatin1String("value")) {
                say(db::scalar(statement).toString());
            } else {
                say(QStringLiteral("error unknown command"));
            }
        } catch (const db::Error &e) {
            say(QStringLiteral("error ") + e.text());
        }
    }
}
