/*
 * Decides whether an attachment may be opened, and opens it. A name is first reduced to a bare
 * file name that is valid on the file system. It is then judged by its last suffix, by the MIME
 * type Qt derives from that name and from the content, and by a program signature at the start of
 * the bytes. A stored attachment fetched by id passes that check and is written under its cleaned
 * name into an owner-only Temp folder. The copy is handed to openWithDesktop, which reads its head
 * and checks it again. The database file is refused at both the write step and the open step.
 */
#include "discounts/attachment_files.h"

#include "common/database_file.h"
#include "common/message_box.h"
#include "discounts/request_store.h"
#include "platform/desktop.h"
#include "platform/file_locations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>

namespace discounts {
namespace {

// Holds lower-case suffixes that are compared only against the last dot-separated part of a
// cleaned, lower-cased name. The function-local static is built once, on the first call.
const QSet<QString> &refusedSuffixes()
{
    static const QSet<QString> s{
        // Windows programs, installers and scripts
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("msi"),
        QStringLiteral("msp"), QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("cpl"), QStringLiteral("dll"),
        QStringLiteral("sys"), QStringLiteral("drv"), QStringLiteral("ocx"), QStringLiteral("vbs"), QStringLiteral("vbe"),
        QStringLiteral("js"), QStringLiteral("jse"), QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("ws"),
        QStringLiteral("ps1"), QStringLiteral("psm1"), QStringLiteral("psd1"), QStringLiteral("hta"), QStringLiteral("lnk"),
        QStringLiteral("reg"), QStringLiteral("inf"), QStringLiteral("msc"), QStringLiteral("jar"), QStringLiteral("application"),
        QStringLiteral("gadget"), QStringLiteral("url"), QStringLiteral("scf"),
        // programs and scripts of this desktop
        QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("csh"), QStringLiteral("ksh"), QStringLiteral("zsh"),
        QStringLiteral("fish"), QStringLiteral("py"), QStringLiteral("pyw"), QStringLiteral("pyc"), QStringLiteral("pl"),
        QStringLiteral("rb"), QStringLiteral("php"), QStringLiteral("lua"), QStringLiteral("tcl"), QStringLiteral("run"),
        QStringLiteral("bin"), QStringLiteral("out"), QStringLiteral("elf"), QStringLiteral("so"), QStringLiteral("appimage"),
        QStringLiteral("desktop"), QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("apk"), QStringLiteral("app"),
        QStringLiteral("command"), QStringLiteral("action"), QStringLiteral("workflow"), QStringLiteral("pkg")};
    return s;
}

// Returns true when the type is one of these, or inherits one of them through QMimeType::inherits,
// so a subtype counts through a listed parent.
bool isProgramMime(const QMimeType &t)
{
    static const QStringList programs{
        QStringLiteral("application/x-executable"),   QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-pie-executable"), QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-msdownload"),   QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-dosexec"),      QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-executable-script"), QStringLiteral("application/x-perl"),
        QStringLiteral("text/x-python"),              QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-java-archive"), QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/javascript"),     QStringLiteral("text/javascript"),
        QStringLiteral("application/x-msi"),          QStringLiteral("application/x-bat")};
    for (const QString &p : programs)
        if (t.inherits(p))
            return true;
    return false;
}

} // namespace

// Example: "C:\tmp\..a<b>.txt " loses its folder to give "..a<b>.txt ". The reserved characters
// become "_" to give "..a_b_.txt ". Trimming drops the trailing space, and the leading dots are
// then removed, which leaves "a_b_.txt".
QString sanitisedFileName(const QString &name)
{
    QString base = name;
    // Both separators are honoured on every platform, so a Windows path given on another system
    // still loses its folders. When neither separator is present, both searches give -1 and the
    // name is kept whole.
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString out;
    for (const QChar c : base) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"/\\|?*").contains(c))
            out += u'_';
        else
            out += c;
    }
    out = out.trimmed();
    // The loop repeats, so a run such as "..-x" loses every leading dot and dash, not just the
    // first.
    while (out.startsWith(u'.') || out.startsWith(u'-'))
        out.remove(0, 1);
    // Removing trailing dots and spaces means "a.exe." ends in "exe" for isRefusedAttachment, so
    // the suffix cannot be hidden behind a dot.
    while (out.endsWith(u'.') || out.endsWith(u' '))
        out.chop(1);
    if (out.toUtf8().size() > kMaxFileNameBytes) {
        // Cut by bytes (a Chinese character takes three), never inside a
        // character, keeping the suffix.
        QString suffix = QFileInfo(out).suffix().left(16);
        // A 16-character suffix can exceed 32 UTF-8 bytes only with multi-byte characters; such a
        // suffix is dropped and the whole name is cut as a stem.
        if (suffix.toUtf8().size() > 32)
            suffix.clear();
        QString stem = suffix.isEmpty() ? out : out.left(out.size() - suffix.size() - 1);
        // Example: for the suffix "pdf", the stem gets 200 - (3 + 1) = 196 bytes, and the dot and
        // suffix are appended after the cut.
        const qsizetype room = kMaxFileNameBytes - (suffix.isEmpty() ? 0 : suffix.toUtf8().size() + 1);
        // The stem is cut one QChar at a time and re-encoded after each cut, so the byte count
        // stays exact for any mix of one-byte, three-byte and four-byte characters.
        while (!stem.isEmpty() && stem.toUtf8().size() > room) {
            stem.chop(1);
            // A character outside the basic plane is two QChars. When the chop removes only its
            // low half, the high half left at the end is removed as well, so no half pair is ever
            // written.
            if (!stem.isEmpty() && stem.back().isHighSurrogate())
                stem.chop(1);
        }
        out = suffix.isEmpty() ? stem : stem + u'.' + suffix;
    }
    return out.isEmpty() ? QStringLiteral("附件") : out;
}

bool isRefusedAttachment(const QString &name, const QByteArray &content)
{
    const QString file = sanitisedFileName(name);
    // Every suffix counts ("report.pdf.exe", "run.sh.txt" is harmless but "a.exe.": trailing dots are gone).
    const QStringList parts = file.toLower().split(u'.');
    if (parts.size() > 1 && refusedSuffixes().contains(parts.last()))
        return true;
    QMimeDatabase mimes;
    // MatchExtension judges by the name alone, which catches program types whose suffixes are not
    // in the set above.
    if (isProgramMime(mimes.mimeTypeForFile(file, QMimeDatabase::MatchExtension)))
        return true;
    // The content is sniffed only when bytes are given; with empty content, only the name decides.
    if (!content.isEmpty() && isProgramMime(mimes.mimeTypeForData(content)))
        return true;
    // Programs start with these whatever their name.
    return content.startsWith("MZ") || content.startsWith("\x7f" "ELF") || content.startsWith("#!");
}

QString attachmentTempFolder()
{
    // mkpath reports no error here. A folder that cannot be made shows up later as a failed open
    // in writeTemporaryCopy.
    const QString folder = locations::dataFile(QStringLiteral("Temp"));
    QDir().mkpath(folder);
    // The permissions are set on every call, so a folder that already existed is narrowed to its
    // owner as well. The execute bit is what lets the owner enter the folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString writeTemporaryCopy(const QString &name, const QByteArray &bytes, QString *error)
{
    // The same attachment name always maps to the same path, so opening an attachment twice reuses
    // that path.
    const QString path = QDir(attachmentTempFolder()).filePath(sanitisedFileName(name));
    // Never replaced, should the database lie there under that name.
    if (db::isDatabaseFile(path)) {
        if (error)
            *error = db::databaseFileMessage(path);
        return {};
    }
    // An earlier copy (or anything planted under that name) is replaced, never written through.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
        QFile::remove(path);
    QFile f(path);
    // NewOnly makes the open fail if something appears at the path between the remove and the
    // open. A short write or a failed flush is reported through the same error string.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || f.write(bytes) != bytes.size() || !f.flush()) {
        if (error)
            *error = f.errorString();
        f.close();
        return {};
    }
    f.close();
    // Once the copy is complete, only its owner may read or write it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// Returns false, after showing its own message, on any refusal or when no program opens the file;
// it returns true only when the desktop accepted the URL.
bool openWithDesktop(const QString &path)
{
    // Neither read here nor handed on: it is the database.
    if (const QString refusal = db::databaseFileRefusal(path); !refusal.isEmpty()) {
        msg::show(refusal, msg::Icon::Warning);
        return false;
    }
    QFile f(path);
    QByteArray head;
    // If the file cannot be read, head stays empty and only the name-based checks apply.
    if (f.open(QIODevice::ReadOnly))
        head = f.read(512);
    // Both the database-file check and this program check run before the desktop sees the path.
    if (isRefusedAttachment(path, head)) {
        msg::show(kRefusedAttachmentMessage + QFileInfo(path).fileName(), msg::Icon::Warning);
        return false;
    }
    if (!desktop::instance().openUrl(QUrl::fromLocalFile(path))) {
        msg::show(kNoOpenerMessage + QFileInfo(path).fileName());
        return false;
    }
    return true;
}

// Example: with the 10 MB limit, a file of 15,728,640 bytes reads as "15.0", so the message names
// 10 and 15.0 followed by the file name.
QString attachmentTooLargeMessage(const QString &name, qint64 size)
{
    return QStringLiteral("附件不能大于%1MB，这个文件有%2MB，不能添加：")
               .arg(kMaxAttachmentBytes / (1024 * 1024))
               .arg(QString::number(double(size) / (1024 * 1024), 'f', 1))
           + name;
}

void openStoredAttachment(qint64 id)
{
    // A nullopt result means the row no longer exists. A failed read is not caught here and
    // propagates to the caller.
    const std::optional<AttachmentContent> content = attachmentContent(id);
    if (!content) {
        msg::show(QStringLiteral("该附件已被删除"));
        return;
    }
    // Only the first 512 bytes are sniffed, the same amount openWithDesktop reads. Because this
    // runs before the empty test, an empty attachment with a refused name gets the refusal
    // message.
    if (isRefusedAttachment(content->name, content->bytes.left(512))) {
        msg::show(kRefusedAttachmentMessage + sanitisedFileName(content->name), msg::Icon::Warning);
        return;
    }
    if (content->bytes.isEmpty()) {
        msg::show(QStringLiteral("该附件没有内容"));
        return;
    }
    QString error;
    const QString path = writeTemporaryCopy(content->name, content->bytes, &error);
    if (path.isEmpty()) {
        msg::show(QStringLiteral("无法写入临时文件：") + error);
        return;
    }
    // openWithDesktop checks the written copy once more and shows its own messages, so its result
    // is not needed here.
    openWithDesktop(path);
}

} // namespace discounts
