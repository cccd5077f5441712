#pragma once
// Form posts to the web services and the decoding of their replies.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

// The fields of a form, in order; names and values as plain text.
using FormFields = QList<QPair<QString, QString>>;

// Posts the fields as application/x-www-form-urlencoded (UTF-8, every name
// and value percent-encoded) and waits for the reply, at most the seconds of
// the setting "Vantrel"/"HttpTimeoutSeconds" (30 by default), with `caller`
// (or else the active window) disabled meanwhile. The reply by `mode`:
//   1  the body as text (in the charset the reply names, else UTF-8)
//   2  the body's bytes, unchanged (a QByteArray)
//   3  the body's bytes read as GBK (AnsiBytesToString)
//   other  the empty text once the request has completed.
// A failure (no connection, no answer in time, a status other than 2xx)
// shows a plain message saying what went wrong and returns the empty text.
QVariant HttpPost(const QString &url, const FormFields &fields, int mode, QWidget *caller = nullptr);

// How a post ended, for callers that must tell a request that never went
// out from one whose outcome is not known.
enum class PostOutcome {
    Answered,   // a 2xx reply: `body` holds it
    NotSent,    // the request did not reach the server (bad address, refused, no such host)
    Refused,    // the server answered with a 4xx status: it did not act on the request
    Unknown,    // sent, but no reply in time, the connection broke, or a 5xx status
};
struct PostResult
{
    PostOutcome outcome = PostOutcome::NotSent;
    QVariant body;          // the reply by `mode`, as HttpPost returns it (empty unless Answered)
    QString reason;         // what went wrong, in Chinese, without the service's name
    double seconds = 0;     // the wait that applied
};
// HttpPost without any message: the caller tells the user.
// The wait it applies is `seconds`, or HttpWaitSeconds() read as it starts
// when none is given (0): a caller that told others how long it waits (a
// request stored as on its way) passes that wait.
PostResult PostForm(const QString &url, const FormFields &fields, int mode, QWidget *caller = nullptr,
                    double seconds = 0);

// For tests whose outside parties run in this process and thread: a wait
// that has run out ends only once `arrived` says the party has read every
// request sent to it (checked every few milliseconds, a minute more at
// most), so that a machine too busy to deliver a request within a short
// wait still has the party see it while the caller waits, as a request
// sent over a network would be. An empty function (the default) lets every
// wait end on time.
void SetHttpWaitHeldUntil(std::function<bool()> arrived);

// The seconds a post waits for its reply now (the setting
// "Vantrel"/"HttpTimeoutSeconds", 30 by default, at most a day).
double HttpWaitSeconds();

// The same for a body written as "name=value&name=value": it is split at
// each "&" that starts a new "name=", and every value is percent-encoded
// before it is sent, so values may hold any character (an "&" inside a
// value is kept when what follows it is no "name=").
QVariant HttpPost(const QString &url, const QString &body, int mode, QWidget *caller = nullptr);

// The body that the form fields travel as.
QByteArray FormEncode(const FormFields &fields);
FormFields SplitFormBody(const QString &body);

// Base64 text to bytes. Blanks and line breaks anywhere are skipped; the data
// end at the first "="; any other character outside the alphabet counts as
// the value 63; a rest of one character gives no byte.
QByteArray Base64Decode(const QString &text);

// GBK (code page 936) bytes to text: a byte below 128 is that character, a
// byte of 128 or more starts a two-byte character. A pair that is no GBK
// character, and a last byte of 128 or more without its second byte, give
// U+FFFD.
QString AnsiBytesToString(const QByteArray &bytes);
// The bytes that begin and end a GBK double-byte character: 0x81-0xFE, and
// 0x40-0xFE without 0x7F. AnsiBytesToString reads a byte of 128 or more
// that cannot begin a pair, or whose next byte cannot end one, as one
// unreadable character and goes on with the next byte.
inline bool IsGbkLeadByte(quint8 b) { return b >= 0x81 && b <= 0xFE; }
inline bool IsGbkTrailByte(quint8 b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }
// Whether the text can be written as GBK: every character one byte (ASCII)
// or two. Characters GB18030 writes in four bytes (𠀀, ™, emoji) are not
// GBK, and a file or message declared GBK cannot carry them.
bool FitsGbk(const QString &text);
// The first character of a text that has no GBK code (a four-byte GB18030
// character, or half of a surrogate pair); -1 when every one has.
qsizetype OutsideGbkAt(const QString &text);
