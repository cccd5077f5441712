#include "common/db_errors.h"

#include "common/db_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace dberrors {
namespace {

QString captured(const QString &text, const QString &pattern, int group = 1)
{
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(group).trimmed() : QString();
}

// "a.b, c.d" (SQLite) or "b, d" → "b、d"
QString fieldList(const QString &columns)
{
    QStringList out;
    for (QString c : columns.split(u',')) {
        c = c.trimmed();
        c.remove(u'"');
        const qsizetype dot = c.lastIndexOf(u'.');
        if (dot >= 0)
            c = c.mid(dot + 1);
        if (!c.isEmpty())
            out << c;
    }
    return out.join(QStringLiteral("、"));
}

QString quotedField(const QString &columns)
{
    const QString f = fieldList(columns);
    return f.isEmpty() ? QString() : QStringLiteral("“%1”").arg(f);
}

// The database's first line without its severity prefix, with nothing a
// database quotes back from the statement.
QString plainFirstLine(QString text)
{
    text = text.trimmed();
    const qsizetype nl = text.indexOf(u'\n');
    if (nl >= 0)
        text.truncate(nl);
    static const QRegularExpression severity(QStringLiteral("^(ERROR|FATAL|PANIC):\\s*"));
    text.remove(severity);
    for (const QString &cut : {QStringLiteral(" at or near "), QStringLiteral(" at character "),
                               QStringLiteral("LINE "), QStringLiteral("QUERY:"), QStringLiteral("STATEMENT:")}) {
        const qsizetype at = text.indexOf(cut);
        if (at >= 0)
            text.truncate(at);
    }
    static const QRegularExpression codeSuffix(QStringLiteral("\\(\\w{5}\\)\\s*$"));
    text.remove(codeSuffix);
    return text.trimmed().left(200);
}

// "表“员工档案”" for "permission denied for table 员工档案"; empty when the
// text names nothing this program knows how to say.
QString deniedObject(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("permission denied for (table|relation|view|sequence|schema|database|function)"
                                                      "\\s+\"?([^\"\\s]+)\"?"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QString kind = m.captured(1).toLower();
    const QString noun = kind == QLatin1String("sequence") ? QStringLiteral("序列")
                         : kind == QLatin1String("schema")   ? QStringLiteral("模式")
                         : kind == QLatin1String("database") ? QStringLiteral("数据库")
                         : kind == QLatin1String("function") ? QStringLiteral("函数")
                         : kind == QLatin1String("view")     ? QStringLiteral("视图")
                                                             : QStringLiteral("表");
    return QStringLiteral("%1“%2”").arg(noun, m.captured(2));
}

} // namespace

bool isLockWaitCode(const QString &code)
{
    if (code == QLatin1String("55P03") || code == QLatin1String("40P01"))
        return true;
    bool numeric = false;
    const int sqlite = code.size() < 5 ? code.toInt(&numeric) : -1;
    return numeric && ((sqlite & 0xff) == 5 || (sqlite & 0xff) == 6);
}

QString lockWaitMessage(const QString &code, const QString &what, int seconds)
{
    const QString after = QStringLiteral("这次没有保存任何修改，请稍后再试。");
    if (code == QLatin1String("40P01"))
        return QStringLiteral("另一台工作站或另一个程序同时在修改同样的数据，两边互相等待，数据库停止了这一边的操作。"
                              "这次没有保存任何修改，请再试一次。");
    const QString waited = seconds > 0 ? QStringLiteral("，等了 %1 秒仍没有完成。").arg(seconds) : QStringLiteral("，还没有完成。");
    if (code != QLatin1String("55P03"))
        return QStringLiteral("数据库文件正被另一个程序写入（另一个收费程序、数据库工具或备份程序等）") + waited + after;
    if (!what.isEmpty())
        return what + waited + after;
    return QStringLiteral("所需的数据正被另一台工作站或另一个程序使用") + waited + after;
}

QString waitWithoutRetryAdvice(const QString &message)
{
    for (const QString &advice : {QStringLiteral("这次没有保存任何修改，请稍后再试。"), QStringLiteral("这次没有保存任何修改，请再试一次。")})
        if (message.endsWith(advice))
            return message.chopped(advice.size());
    return message;
}

QString userMessage(const QString &code, const QString &databaseText)
{
    const QString t = databaseText;
    // SQLite's codes are numbers of up to four digits; PostgreSQL's SQLSTATE
    // always has five characters.
    bool numeric = false;
    const int sqlite = code.size() < 5 ? code.toInt(&numeric) : -1;
    const int primary = numeric ? (sqlite & 0xff) : -1;

    // Too long for its column.
    if (code == QLatin1String("22001") || t.contains(QLatin1String("value too long"))) {
        const QString n = captured(t, QStringLiteral("varying\\((\\d+)\\)"));
        return n.isEmpty() ? QStringLiteral("输入的内容超过了该项目能保存的长度，请缩短后再保存。")
                           : QStringLiteral("有一项输入的内容超过了它能保存的 %1 个字，请缩短后再保存。").arg(n);
    }
    // Characters a column cannot keep.
    if (code == QLatin1String("22021") || t.contains(QLatin1String("invalid byte sequence"))
        || t.contains(QLatin1String("unterminated quoted string")))
        return QStringLiteral("输入的文字中含有不能保存的字符（如控制字符），请删除后再保存。");
    // Taken: a unique index or key.
    if (code == QLatin1String("23505") || sqlite == 2067 || sqlite == 1555
        || t.contains(QLatin1String("UNIQUE constraint failed"))) {
        QString columns = captured(t, QStringLiteral("constraint failed:\\s*([^\\n]+)"));
        if (columns.isEmpty())
            columns = captured(t, QStringLiteral("Key \\(([^)]*)\\)="));
        if (columns.isEmpty()) {
            const QString index = captured(t, QStringLiteral("unique constraint \"([^\"]+)\""));
            columns = dbtext::uniqueIndexColumns(index).join(u',');
        }
        const QString field = quotedField(columns);
        return field.isEmpty() ? QStringLiteral("已有相同的记录（另一台电脑可能刚刚保存过），请改用别的值后再保存。")
                               : QStringLiteral("%1与已有的记录相同（另一台电脑可能刚刚保存过），请改用别的值后再保存。")
                                     .arg(field);
    }
    // Missing.
    if (code == QLatin1String("23502") || sqlite == 1299 || t.contains(QLatin1String("NOT NULL constraint failed"))) {
        QString column = captured(t, QStringLiteral("NOT NULL constraint failed:\\s*([^\\s]+)"));
        if (column.isEmpty())
            column = captured(t, QStringLiteral("null value in column \"([^\"]+)\""));
        const QString field = quotedField(column);
        return field.isEmpty() ? QStringLiteral("有一项必须填写的内容是空的，请填写后再保存。")
                               : QStringLiteral("%1不能为空，请填写后再保存。").arg(field);
    }
    // Refers to a row that is not there (or is still referred to).
    if (code == QLatin1String("23503") || sqlite == 787 || t.contains(QLatin1String("FOREIGN KEY constraint failed"))) {
        if (t.contains(QLatin1String("still referenced")))
            return QStringLiteral("这条记录还被其他记录引用，不能删除或修改；请先处理引用它的记录。");
        return QStringLiteral("所选的项目已不存在（可能刚被另一台电脑删除），请刷新后重新选择。");
    }
    // A rule of the table.
    if (code == QLatin1String("23514") || sqlite == 275 || t.contains(QLatin1String("CHECK constraint failed"))) {
        QString rule = captured(t, QStringLiteral("CHECK constraint failed:\\s*([^\\n]+)"));
        if (rule.isEmpty())
            rule = captured(t, QStringLiteral("check constraint \"([^\"]+)\""));
        return rule.isEmpty() ? QStringLiteral("输入的数据不符合规则，请修改后再保存。")
                              : QStringLiteral("输入的数据不符合规则“%1”，请修改后再保存。").arg(rule);
    }
    // No room: the disk (or the largest size the database may grow to) is
    // full. The transaction is rolled back, so nothing of the change stays.
    if (code == QLatin1String("53100") || primary == 13 || t.contains(QLatin1String("database or disk is full"))
        || t.contains(QLatin1String("No space left on device")))
        return kDiskFullMessage;
    // The database takes no writes: a SQLite file opened read-only (no
    // right to write it, an immutable file, a read-only disk), or a
    // PostgreSQL session whose transactions are read-only (a standby, or
    // default_transaction_read_only). A file moved while open says so.
    if (sqlite == 1032)   // SQLITE_READONLY_DBMOVED
        return kDatabaseFileMovedMessage;
    if (primary == 8 || t.contains(QLatin1String("attempt to write a readonly database")))
        return kReadOnlyFileMessage;
    if (code == QLatin1String("25006") || t.contains(QLatin1String("in a read-only transaction")))
        return kReadOnlyServerMessage;
    // Numbers and dates a column cannot take.
    if (code == QLatin1String("22003"))
        return QStringLiteral("输入的数值超出了能保存的范围，请修改后再保存。");
    if (code == QLatin1String("22P02") || code == QLatin1String("22007") || code == QLatin1String("22008"))
        return QStringLiteral("输入的数值或日期格式不对，请修改后再保存。");
    // Another workstation: a lock waited for until the wait ran out, a
    // deadlock broken, a serialisation refused.
    if (isLockWaitCode(code))
        return lockWaitMessage(code, {}, 0);
    if (code == QLatin1String("40001"))
        return QStringLiteral("另一台电脑正在修改这些数据，请稍后再试。");
    // No right (PostgreSQL): which table or other object, and who can give
    // it; never the server's own words.
    if (code == QLatin1String("42501") || t.contains(QLatin1String("permission denied"), Qt::CaseInsensitive)
        || t.contains(QLatin1String("must be owner of"), Qt::CaseInsensitive)) {
        const QString object = deniedObject(t);
        if (object.startsWith(QStringLiteral("数据库")))
            return QStringLiteral("这个登录用户没有连接%1的权限。请让数据库管理员给这个登录用户授权后再试。").arg(object);
        return QStringLiteral("这个登录用户没有%1的权限，这次的操作没有完成，也没有保存任何修改。"
                              "请让数据库管理员给这个登录用户授权后再试。")
            .arg(object.isEmpty() ? QStringLiteral("进行这项操作") : QStringLiteral("使用") + object);
    }
    // A statement sent after an earlier one of the same change failed: the
    // change is undone as a whole.
    if (code == QLatin1String("25P02") || t.contains(QLatin1String("current transaction is aborted")))
        return QStringLiteral("这次的操作中途出错，没有完成，也没有保存任何修改。请再试一次；一再出现时请与系统管理员联系。");
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01"))
        return QStringLiteral("与数据库的连接中断了，请检查网络后再试。");
    // A statement kept prepared whose table another program changed since
    // (a column added by an upgrade at another workstation): the server
    // refuses it once, inside the transaction it aborts, and it is prepared
    // anew at the next try.
    if (code == QLatin1String("0A000") && t.contains(QLatin1String("cached plan")))
        return QStringLiteral("数据库的表结构刚被另一个程序修改（例如另一台电脑升级了程序），这次的操作没有完成，"
                              "也没有保存任何修改。请再试一次。");
    // The disk or the network under the database file failed a read or a
    // write; SQLite undoes the change as a whole.
    if (primary == 10 || t.contains(QLatin1String("disk I/O error")))
        return QStringLiteral("读写数据库文件时出错（磁盘或网络故障），这次的操作没有完成，也没有保存任何修改。"
                              "请检查磁盘或网络后再试；一再出现时请与系统管理员联系。");
    // A statement the database could not read: its text stays out of the message.
    if (code.startsWith(QLatin1String("42601")) || t.contains(QLatin1String("syntax error")))
        return QStringLiteral("数据库无法执行这项操作（%1），请与系统管理员联系。").arg(code.isEmpty() ? QStringLiteral("语法") : code);
    const QString plain = plainFirstLine(t);
    return plain.isEmpty() ? QStringLiteral("数据库操作没有完成，请与系统管理员联系。") : plain;
}

} // namespace dberrors
