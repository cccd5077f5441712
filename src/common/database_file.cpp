#include "common/database_file.h"

#include "common/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QStringList>

#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace db {
namespace {

struct FileId
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileId &o) const { return device == o.device && inode == o.inode; }
};

// The identity of what `path` names, links followed; stat() opens nothing.
std::optional<FileId> idOf(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

bool isSymLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The identities of the program's database file (and of its -wal and -shm
// files) taken when it was opened, for the file name it was opened by.
struct Remembered
{
    QString name;   // absolute, as the connection was given it
    std::optional<FileId> file, wal, shm;
};
std::mutex gRememberedMutex;   // worker threads ask too
Remembered gRemembered;

// What was taken for the SQLite connection `c`, when it was taken for it.
std::optional<Remembered> rememberedFor(const QSqlDatabase &c)
{
    if (c.driverName() != QLatin1String("QSQLITE"))
        return std::nullopt;
    const QString name = QFileInfo(c.databaseName()).absoluteFilePath();
    const std::lock_guard lock(gRememberedMutex);
    if (gRemembered.name.isEmpty() || gRemembered.name != name)
        return std::nullopt;
    return gRemembered;
}

// The database file and the files SQLite keeps beside it, under each name
// the connection may know it by (as set, and with its links resolved).
QStringList databaseFiles()
{
    if (engine() != Engine::SQLite)
        return {};
    const QString name = connection().databaseName();
    if (name.isEmpty() || name == QLatin1String(":memory:"))
        return {};
    QStringList bases{QFileInfo(name).absoluteFilePath()};
    const QString canonical = QFileInfo(name).canonicalFilePath();
    if (!canonical.isEmpty() && !bases.contains(canonical))
        bases << canonical;
    QStringList out;
    for (const QString &b : std::as_const(bases))
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            out << b + QLatin1String(suffix);
    return out;
}

bool sameFile(const QString &path, const QStringList &files, const std::optional<Remembered> &remembered, int depth)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    if (const std::optional<FileId> id = idOf(absolute)) {
        for (const QString &f : files)
            if (idOf(f) == id)
                return true;
        // The files the connection has open, under whatever name they
        // have now.
        if (remembered && (id == remembered->file || id == remembered->wal || id == remembered->shm))
            return true;
    } else if (isSymLink(absolute) && depth < 16) {
        // A link to a file not there yet names the file it would create.
        const QString target = info.symLinkTarget();
        if (!target.isEmpty() && sameFile(target, files, remembered, depth + 1))
            return true;
    }
    // The same name in the same folder (reached by whatever path): covers a
    // -wal, -shm or -journal file that does not exist yet.
    const std::optional<FileId> folder = idOf(info.absolutePath());
    if (!folder)
        return false;
    for (const QString &f : files) {
        const QFileInfo fi(f);
        if (fi.fileName() == info.fileName() && idOf(fi.absolutePath()) == folder)
            return true;
    }
    return false;
}

} // namespace

void rememberDatabaseFile(const QSqlDatabase &c)
{
    Remembered r;
    if (c.driverName() == QLatin1String("QSQLITE") && c.isOpen()) {
        const QString name = c.databaseName();
        if (!name.isEmpty() && name != QLatin1String(":memory:")) {
            r.name = QFileInfo(name).absoluteFilePath();
            r.file = idOf(r.name);
            r.wal = idOf(r.name + QStringLiteral("-wal"));
            r.shm = idOf(r.name + QStringLiteral("-shm"));
            if (!r.file)
                r.name.clear();
        }
    }
    const std::lock_guard lock(gRememberedMutex);
    gRemembered = r;
}

bool isDatabaseFile(const QString &path)
{
    if (path.trimmed().isEmpty())
        return false;
    const QStringList files = databaseFiles();
    return !files.isEmpty() && sameFile(path, files, rememberedFor(connection()), 0);
}

QString databaseFileChanged(const QString &databaseName)
{
    std::optional<Remembered> r;
    {
        const std::lock_guard lock(gRememberedMutex);
        if (!gRemembered.name.isEmpty() && gRemembered.name == QFileInfo(databaseName).absoluteFilePath())
            r = gRemembered;
    }
    if (!r || !r->file)
        return {};
    const std::optional<FileId> now = idOf(r->name);
    if (now == r->file)
        return {};
    const QString name = QDir::toNativeSeparators(r->name);
    if (!now)
        return QStringLiteral("数据库文件“%1”在程序运行时被移动、改名或删除了。"
                              "请把它放回原处（或在设置中改用它的新名字），然后重新登录。")
            .arg(name);
    return QStringLiteral("数据库文件“%1”在程序运行时被另一个文件替换了（例如恢复了备份），本程序仍在使用原来的文件。"
                          "请重新登录，以使用现在的数据库文件。")
        .arg(name);
}

QString databaseFileMessage(const QString &path)
{
    return QStringLiteral("“%1”是本程序正在使用的数据库文件（或它的 -wal、-shm、-journal 文件），不能在这里打开或写入："
                          "那样会使本程序失去对数据库的锁定，之后保存的数据其他工作站可能看不到，甚至丢失。请另选一个文件。")
        .arg(QDir::toNativeSeparators(path));
}

QString databaseFileRefusal(const QString &path)
{
    return isDatabaseFile(path) ? databaseFileMessage(path) : QString();
}

QString databaseFolderRefusal(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return {};
    QString p = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (;;) {
        if (isDatabaseFile(p))
            return databaseFileMessage(folder);
        const QString up = QFileInfo(p).absolutePath();
        if (up == p)
            return {};
        p = up;
    }
}

} // namespace db
