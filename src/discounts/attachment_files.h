#pragma once
// Opening a request's attachments safely: a stored attachment is copied
// into a private temporary folder under a sanitised name and handed to the
// desktop's document opener; executables and scripts are never opened.
#include <QByteArray>
#include <QString>
#include <optional>

namespace discounts {

// The longest file name written, in UTF-8 bytes: under the 255 bytes most
// file systems allow.
inline constexpr qsizetype kMaxFileNameBytes = 200;
// The largest file taken as an attachment (it is kept in the database).
inline constexpr qint64 kMaxAttachmentBytes = 10 * 1024 * 1024;
QString attachmentTooLargeMessage(const QString &name, qint64 size);

// The file name without folder, with characters that are not allowed in a
// file name (or that name a folder) replaced by "_", leading dots removed and
// cut to kMaxFileNameBytes UTF-8 bytes (never inside a character, the suffix
// kept); "附件" when nothing is left.
QString sanitisedFileName(const QString &name);
// True for programs and scripts (by the name's suffix, or by the content when
// the first bytes are given); they are never handed to the opener.
bool isRefusedAttachment(const QString &name, const QByteArray &content = {});
// The folder "Temp" in the user's data folder, readable by the user alone.
QString attachmentTempFolder();
// Writes `bytes` as the named file in that folder (replacing an earlier
// copy) and returns its path; empty with `error` set on failure.
QString writeTemporaryCopy(const QString &name, const QByteArray &bytes, QString *error);

inline const QString kRefusedAttachmentMessage = QStringLiteral("为安全起见，不能打开可执行程序或脚本文件：");
inline const QString kNoOpenerMessage = QStringLiteral("没有能打开这种类型文件的程序，请另存后用合适的程序打开：");

// Hands a file to the desktop's document opener. The database file and
// refused types are checked first (message shown, false returned); a type
// no program opens is named in a message; `path` must exist.
bool openWithDesktop(const QString &path);

// Opens a stored attachment through a private temporary copy; a vanished,
// empty or refused attachment, or a copy that cannot be written, is named in
// a message. A failed read throws db::Error for the window to show.
void openStoredAttachment(qint64 id);

} // namespace discounts
