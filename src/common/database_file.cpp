#include "common/database_file.h"

#include "common/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/vfs.h>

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

qint64 sizeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

bool isSymLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The path SQLite names the -wal and -shm files of the database `name` by
// (the suffix appended): SQLite follows symbolic links, so they lie beside
// the file itself, not beside a link that names it. Names only (realpath).
QString companionBase(const QString &name)
{
    const QFileInfo info(name);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The identities of the program's database file (and of its -wal and -shm
// files) taken when it was opened, for the file name it was opened by.
struct Remembered
{
    QString name;   // absolute, as the connection was given it
    QString base;   // what SQLite named its -wal and -shm files after
    std::optional<FileId> file, wal, shm;
};
std::mutex gRememberedMutex;   // worker threads ask too
Remembered gRemembered;
// A -wal file the program's last connection left, under the name of a file
// that was moved or replaced, still holding that file's changes (they could
// not be written into it before it was closed).
struct Unsettled
{
    QString name;                  // the name the file had
    QString base;                  // and what its -wal file was named after
    std::optional<FileId> file;    // the file it belongs to
    std::optional<FileId> wal;     // the -wal file under that name
};
Unsettled gUnsettled;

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

// The system's table of file locks (/proc/locks): for each inode, the
// processes that hold a lock on it, and those among them holding a read
// (shared) lock. SQLite's locks are POSIX record locks, which belong to a
// process: a connection to a database in WAL mode holds a shared lock on
// the database file and locks on the -shm file from its first read until
// it is closed, and takes the lock on the database file first and leaves
// it last. Matched by inode alone: the device numbers the table gives are
// not always those stat() gives (btrfs subvolumes, overlays).
struct LockTable
{
    QHash<quint64, QSet<qint64>> holders;
    QHash<quint64, QSet<qint64>> readers;

    QSet<qint64> holdersOf(const std::optional<FileId> &id) const
    {
        return id ? holders.value(quint64(id->inode)) : QSet<qint64>();
    }
    QSet<qint64> readersOf(const std::optional<FileId> &id) const
    {
        return id ? readers.value(quint64(id->inode)) : QSet<qint64>();
    }
};

LockTable lockTable()
{
    LockTable out;
    QFile f(QStringLiteral("/proc/locks"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // "1: POSIX  ADVISORY  READ 1234 fe:00:1310755 1073741826 1073742335",
    // a waiting lock with "->" after the number.
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && fields.at(1) == "->")
            fields.removeAt(1);
        if (fields.size() < 6)
            continue;
        bool ok = false;
        const qint64 pid = fields.at(4).toLongLong(&ok);
        if (!ok)
            continue;
        const QByteArray &where = fields.at(5);
        const quint64 inode = where.mid(where.lastIndexOf(':') + 1).toULongLong(&ok);
        if (!ok)
            continue;
        out.holders[inode].insert(pid);
        if (fields.at(3) == "READ")
            out.readers[inode].insert(pid);
    }
    return out;
}

bool within(const QSet<qint64> &some, const QSet<qint64> &all)
{
    for (const qint64 p : some)
        if (!all.contains(p))
            return false;
    return true;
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
            r.base = companionBase(r.name);
            r.file = idOf(r.name);
            r.wal = idOf(r.base + QStringLiteral("-wal"));
            r.shm = idOf(r.base + QStringLiteral("-shm"));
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
    const QString name = QDir::toNativeSeparators(r->name);
    const std::optional<FileId> now = idOf(r->name);
    if (!now)
        return QStringLiteral("数据库文件“%1”在程序运行时被移动、改名或删除了，本程序不再保存修改："
                              "它最近保存的数据有一部分还在原处的 -wal 文件里。"
                              "请把它放回原处（原来的文件夹和名字），之后的修改就能保存。"
                              "要改用它的新位置或新名字，请先让其他使用这个数据库的程序都退出，"
                              "再在设置中改用新名字，然后重新登录。")
            .arg(name);
    if (now != r->file)
        return QStringLiteral("数据库文件“%1”在程序运行时被另一个文件替换了（例如恢复了备份），本程序仍在使用原来的文件，不再保存修改。"
                              "请重新登录，以使用现在的数据库文件（其他使用这个数据库的程序也都要重新登录或退出，在那之前登录会被拒绝）。"
                              "恢复备份请按说明书使用 vantrel-dbsetup --restore，不要复制或移动数据库文件。")
            .arg(name);
    // The -wal and -shm files SQLite writes beside it are the database's
    // too: another connection opened now would not find what the program
    // committed into the -wal file it has open, or would index it anew.
    if ((r->wal && idOf(r->base + QStringLiteral("-wal")) != r->wal)
        || (r->shm && idOf(r->base + QStringLiteral("-shm")) != r->shm))
        return QStringLiteral("数据库文件“%1”旁边的 -wal 或 -shm 文件在程序运行时被删除或替换了，本程序不再保存修改"
                              "（其他程序再打开这个数据库会读不到已保存的数据，甚至损坏它）。"
                              "请让所有使用这个数据库的程序都退出，然后重新登录。"
                              "请不要删除、移动或复制数据库文件旁边的 -wal、-shm 文件。")
            .arg(name);
    return {};
}

QString companionsProblem(const QString &database)
{
    if (database.trimmed().isEmpty())
        return {};
    const QString name = QFileInfo(database).absoluteFilePath();
    const std::optional<FileId> file = idOf(name);
    if (!file)
        return {};
    const QString base = companionBase(name);
    const QString walName = base + QStringLiteral("-wal");
    const std::optional<FileId> wal = idOf(walName);
    const std::optional<FileId> shm = idOf(base + QStringLiteral("-shm"));
    const QString shown = QDir::toNativeSeparators(name);

    // What this program had open before (a log-in again, the file having
    // been replaced, moved or renamed meanwhile) and could not write back
    // into it: still in the -wal file under its old name.
    Unsettled left;
    {
        const std::lock_guard lock(gRememberedMutex);
        left = gUnsettled;
    }
    const QString leftWal = left.base + QStringLiteral("-wal");
    if (left.wal && idOf(leftWal) == left.wal && sizeOf(leftWal) > 0) {
        if (leftWal == walName && file != left.file)
            return QStringLiteral("数据库文件“%1”旁边的 -wal 文件属于本程序之前打开的另一个文件（它已被移动、改名或替换），"
                                  "里面还有那个文件的修改；现在打开，会把它们当作这个文件的内容。"
                                  "请先让其他使用这个数据库的程序都退出，然后重新登录。")
                .arg(shown);
        if (file == left.file && left.name != name)
            return QStringLiteral("数据库文件“%1”就是本程序之前以“%2”打开的文件，它被移动或改名了，"
                                  "它最近保存的数据还在“%3”里，现在打开会读不到它们。"
                                  "请先让其他使用这个数据库的程序都退出，然后重新登录；或者把它放回原处。")
                .arg(shown, QDir::toNativeSeparators(left.name), QDir::toNativeSeparators(leftWal));
    }

    // Other programs (and this one's other connections) as the lock table
    // shows them. A program opening or closing the database, or reading it
    // in the older journal mode, holds the file's lock a moment without the
    // -shm file's: looked at again before that counts.
    for (int look = 0;; ++look) {
        const LockTable locks = lockTable();
        const QSet<qint64> onFile = locks.holdersOf(file);
        const QSet<qint64> onShm = locks.holdersOf(shm);
        if (!onShm.isEmpty() && !wal)
            return QStringLiteral("数据库文件“%1”旁边的 -wal 文件被删除了，而其他程序还在使用这个数据库"
                                  "（它们已保存的数据有一部分还在那个文件里）；现在打开会读不到这些数据。"
                                  "请让所有使用这个数据库的程序都退出，然后重新登录。")
                .arg(shown);
        if (!within(onShm, onFile))
            return QStringLiteral("数据库文件“%1”已被另一个文件替换（例如恢复了备份）或被移到这里，"
                                  "而其他程序还在使用原来的文件和它旁边的 -wal、-shm 文件；"
                                  "现在打开，会把原来那个文件的修改当作这个文件的内容。"
                                  "请让所有使用这个数据库的程序都重新登录或退出，然后再登录。")
                .arg(shown);
        // Programs reading it through the -wal and -shm files of another
        // name: the file was moved or renamed while they had it open.
        if (within(locks.readersOf(file), onShm))
            return {};
        if (look == 5)
            return QStringLiteral("数据库文件“%1”正被其他程序通过另一个名字使用（多半是它在使用中被移动或改名了），"
                                  "它最近保存的数据还在原来名字旁的 -wal 文件里；现在打开会读不到这些数据，两边的修改还会互相破坏。"
                                  "请把它放回原处；或者先让所有使用它的程序都退出，再用新名字登录。")
                .arg(shown);
        QThread::msleep(100);
    }
}

bool databaseInUse(const QString &database)
{
    const QString name = QFileInfo(database).absoluteFilePath();
    const LockTable locks = lockTable();
    return !locks.holdersOf(idOf(name)).isEmpty()
        || !locks.holdersOf(idOf(companionBase(name) + QStringLiteral("-shm"))).isEmpty();
}

void settleBeforeClose(const QSqlDatabase &c)
{
    const std::optional<Remembered> r = rememberedFor(c);
    if (!r || !r->file || !r->wal || !r->shm || !c.isOpen())
        return;
    // Still under its name: SQLite's own close does what is needed.
    if (idOf(r->name) == r->file)
        return;
    // Not the -wal file it writes into any more (deleted or replaced):
    // nothing under that name is its own.
    if (idOf(r->base + QStringLiteral("-wal")) != r->wal || idOf(r->base + QStringLiteral("-shm")) != r->shm)
        return;
    // A program using that -wal file with another file (the one now under
    // the name) has its own changes in it: they are not this file's.
    const LockTable locks = lockTable();
    if (within(locks.holdersOf(r->shm), locks.holdersOf(r->file))) {
        QSqlDatabase connection = c;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QSqlQuery q(connection);
            // Busy (0 when done), frames in the -wal file, frames written back.
            if (q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && q.next() && q.value(0).toInt() == 0)
                break;
            q.finish();
            QThread::msleep(200);
        }
    }
    // Left with changes in it: a log-in is refused a file that would read
    // them as its own, or lack them (companionsProblem).
    const QString walName = r->base + QStringLiteral("-wal");
    if (idOf(walName) == r->wal && sizeOf(walName) > 0) {
        const std::lock_guard lock(gRememberedMutex);
        gUnsettled = {r->name, r->base, r->file, r->wal};
    }
}

namespace {
std::atomic<unsigned long> gTestFileSystemType{0};
} // namespace

QString networkFileSystemName(unsigned long type, const QString &mountType)
{
    switch (type) {
    case 0x6969UL: return QStringLiteral("NFS");
    case 0x517BUL:
    case 0xFF534D42UL:
    case 0xFE534D42UL: return QStringLiteral("SMB/CIFS");
    case 0x564CUL: return QStringLiteral("NCP");
    case 0x73757245UL: return QStringLiteral("Coda");
    case 0x5346414FUL:
    case 0x6B414653UL: return QStringLiteral("AFS");
    case 0x01021997UL: return QStringLiteral("9P");
    case 0x00C36400UL: return QStringLiteral("CephFS");
    case 0x0BD00BD0UL: return QStringLiteral("Lustre");
    case 0x01161970UL: return QStringLiteral("GFS2");
    case 0x7461636FUL: return QStringLiteral("OCFS2");
    case 0x47504653UL: return QStringLiteral("GPFS");
    case 0x65735546UL: {
        // FUSE: what is mounted says whether it is another computer's.
        static const QStringList remote{QStringLiteral("sshfs"), QStringLiteral("glusterfs"), QStringLiteral("rclone"),
                                        QStringLiteral("s3fs"), QStringLiteral("ceph-fuse"), QStringLiteral("cephfs"),
                                        QStringLiteral("davfs"), QStringLiteral("gcsfuse"), QStringLiteral("curlftpfs")};
        const QString kind = mountType.startsWith(QLatin1String("fuse.")) ? mountType.mid(5) : mountType;
        return remote.contains(kind) ? kind : QString();
    }
    default: return {};
    }
}

QString networkFileSystem(const QString &path)
{
    if (const unsigned long type = gTestFileSystemType.load())
        return networkFileSystemName(type, {});
    const QFileInfo info(path);
    const QString where = info.exists() ? info.absoluteFilePath() : info.absolutePath();
    struct statfs fs;
    if (::statfs(QFile::encodeName(where).constData(), &fs) != 0)
        return {};
    return networkFileSystemName(static_cast<unsigned long>(fs.f_type), QStorageInfo(where).fileSystemType());
}

void setFileSystemTypeForTesting(unsigned long type) { gTestFileSystemType = type; }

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
