/*
 * Sends form posts synchronously and turns their replies into text or bytes. PostForm encodes the
 * fields with FormEncode and disables the caller's window. It then runs a nested event loop until
 * the reply finishes or a single-shot timer of the configured wait fires, and classifies the
 * ending as a PostOutcome with a Chinese reason. HttpPost wraps PostForm and, on any failure,
 * shows a message chosen by that reason's opening words. Tests can stretch the wait through a
 * function stored by SetHttpWaitHeldUntil, the one piece of state shared between calls; the rest
 * decode replies: a charset-aware text reader, Base64Decode, and the GBK checks and reader.
 */
#include "common/http_post.h"

#include "common/message_box.h"
#include "platform/settings_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace {

constexpr double kDefaultTimeoutSeconds = 30;
// A day: a longer wait would overflow the timer's milliseconds, and the
// post would then wait for ever.
constexpr double kMaxTimeoutSeconds = 24 * 60 * 60;

// Reads the setting afresh on each call, so a change applies to the next post. A value that is no
// number, or is 0 or negative, gives 30; 100000 is cut to 86400, whose 86,400,000 milliseconds
// still fit the int the timer takes.
double timeoutSeconds()
{
    bool ok = false;
    const double s = settings::read(QStringLiteral("Vantrel"), QStringLiteral("HttpTimeoutSeconds")).toDouble(&ok);
    return ok && s > 0 ? std::min(s, kMaxTimeoutSeconds) : kDefaultTimeoutSeconds;
}

// A function-local static, so SetHttpWaitHeldUntil and every PostForm in the process share one
// function; it stays empty until something sets it.
std::function<bool()> &heldUntil()
{
    static std::function<bool()> arrived;
    return arrived;
}

QString secondsText(double s)
{
    // Up to six significant digits without trailing zeros: 30 prints as 30 and 2.5 as 2.5, so
    // messages show the wait as configured.
    return QString::number(s, 'g', 6);
}

// Disables a window for the life of the scope and enables it again
// afterwards, unless it was disabled already or has gone.
class DisabledWhile
{
public:
    explicit DisabledWhile(QWidget *w) : m_widget(w)
    {
        // A window that was disabled already is left to whoever disabled it: the pointer is
        // dropped, so the destructor does not enable it.
        if (w && w->isEnabled())
            w->setEnabled(false);
        else
            m_widget = nullptr;
    }
    ~DisabledWhile()
    {
        if (m_widget)
            m_widget->setEnabled(true);
    }

private:
    // A QPointer turns null if the window is destroyed while the nested event loop runs, so the
    // destructor never touches a deleted widget.
    QPointer<QWidget> m_widget;
};

QString replyText(const QByteArray &body, const QByteArray &contentType)
{
    // Matches the charset parameter of the Content-Type header, quoted or not: 'text/plain;
    // charset="GB2312"' captures GB2312, which is lowered to gb2312 and goes through the GBK
    // reader. A name QStringDecoder does not know, or no charset at all, falls back to UTF-8.
    static const QRegularExpression charsetRe(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9_.:-]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const auto m = charsetRe.match(QString::fromLatin1(contentType));
    if (m.hasMatch()) {
        const QString name = m.captured(1).toLower();
        if (name == u"gbk" || name == u"gb2312" || name == u"cp936" || name == u"gb18030")
            return AnsiBytesToString(body);
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QVariant failed(int mode, const QString &description)
{
    // Shows the message and returns the empty value of the mode's type, a QByteArray for mode 2,
    // so callers get the same type on failure as on success.
    msg::show(description);
    return mode == 2 ? QVariant(QByteArray()) : QVariant(QString());
}

} // namespace

QByteArray FormEncode(const FormFields &fields)
{
    // Each name and value is percent-encoded as UTF-8, and the pairs are joined by '&' in the
    // given order: ("n","a b") and ("k","x&y") give n=a%20b&k=x%26y. No fields give an empty body.
    QByteArray out;
    for (const auto &f : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
    }
    return out;
}

FormFields SplitFormBody(const QString &body)
{
    // A piece starts a new field only when it begins with a name of letters, digits, '_', '.', '-'
    // or brackets followed by '='; otherwise it is glued to the previous value with its '&'. For
    // a=1&b=x&y&c=2 the fields are a=1, b=x&y and c=2. The first piece always starts a field and
    // is the only one that can lack '=', which gives it an empty value.
    static const QRegularExpression fieldStart(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.\\-\\[\\]]*="));
    FormFields fields;
    const QStringList pieces = body.split(u'&');
    for (const QString &piece : pieces) {
        if (!fields.isEmpty() && !fieldStart.match(piece).hasMatch()) {
            fields.last().second += u'&' + piece;   // an "&" inside the value
            continue;
        }
        const qsizetype eq = piece.indexOf(u'=');
        if (eq < 0)
            fields.append({piece, QString()});
        else
            fields.append({piece.left(eq), piece.mid(eq + 1)});
    }
    // Splitting an empty body yields one empty piece and so one empty field; clearing it makes an
    // empty body send no fields at all.
    if (body.isEmpty())
        fields.clear();
    return fields;
}

QVariant HttpPost(const QString &url, const QString &body, int mode, QWidget *caller)
{
    return HttpPost(url, SplitFormBody(body), mode, caller);
}

namespace {

QString networkReason(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("连接被拒绝");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("找不到服务器");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("中途断开了连接");
    case QNetworkReply::TimeoutError: return QStringLiteral("连接超时");
    case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("安全连接失败");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError: return QStringLiteral("无法连接代理服务器");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("网络不可用");
    // An error without its own text shows its enum number, so the message still tells errors
    // apart.
    default: return QStringLiteral("网络错误（代码 %1）").arg(int(e));
    }
}

// Errors that stop a request before any of it reaches the server.
bool neverSent(QNetworkReply::NetworkError e)
{
    // Every other error, a broken connection or a timeout among them, may come after bytes have
    // left, so PostForm reports it as Unknown rather than NotSent.
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProtocolUnknownError:
        return true;
    default:
        return false;
    }
}

QVariant emptyFor(int mode)
{
    return mode == 2 ? QVariant(QByteArray()) : QVariant(QString());
}

} // namespace

void SetHttpWaitHeldUntil(std::function<bool()> arrived)
{
    heldUntil() = std::move(arrived);
}

double HttpWaitSeconds()
{
    return timeoutSeconds();
}

PostResult PostForm(const QString &url, const FormFields &fields, int mode, QWidget *caller, double seconds)
{
    // The outcome starts as NotSent and the body as the mode's empty value, so the early return
    // for a bad address reports NotSent with a body of the right type.
    PostResult result;
    // A wait given by the caller is capped at a day like the setting; 0 or a negative wait reads
    // the setting now.
    result.seconds = seconds > 0 ? std::min(seconds, kMaxTimeoutSeconds) : timeoutSeconds();
    result.body = emptyFor(mode);
    // Strict parsing plus a required scheme and host refuses a text such as "localhost:8080",
    // which parses with no host, before anything is sent.
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty() || address.host().isEmpty()) {
        result.reason = QStringLiteral("服务地址无效：") + url;
        return result;
    }

    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    request.setRawHeader("CONTENT-TYPE", "application/x-www-form-urlencoded");
    // Redirects are followed except those that lower security, such as https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const QByteArray payload = FormEncode(fields);
    // Content-Length counts the bytes as they go on the wire; Qt sets it from the payload.

    DisabledWhile disabled(caller ? caller->window() : QApplication::activeWindow());
    // The window is disabled before the post and the loop, so the user cannot start another action
    // in it while the nested loop processes events.
    QNetworkReply *reply = manager.post(request, payload);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int(result.seconds * 1000));
    // The timer starts before the loop, so the wait counts from the post; a reply that has already
    // finished skips the loop entirely.
    if (!reply->isFinished())
        loop.exec();
    // Runs only when the wait ran out unfinished and a test's function says its party has not read
    // everything. The loop then runs again, polled every 5 ms, until the function says yes or is
    // cleared, 60 seconds pass, or the reply finishes, since finished still quits the same loop.
    if (!reply->isFinished() && heldUntil() && !heldUntil()()) {
        QElapsedTimer held;
        held.start();
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (!heldUntil() || heldUntil()() || held.elapsed() > 60000)
                loop.quit();
        });
        check.start(5);
        loop.exec();
    }

    // Still unfinished after every wait: the request is aborted and reported as Unknown, because
    // the server may have received it.
    if (!reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        result.outcome = PostOutcome::Unknown;
        result.reason = QStringLiteral("没有在%1秒内应答").arg(secondsText(result.seconds));
        return result;
    }
    reply->deleteLater();
    // The status is checked before the error code, because Qt also sets an error for an HTTP error
    // status and the status should decide there: 404 gives Refused, 503 gives Unknown. A status of
    // 0 means no HTTP status came, so the error code decides.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status > 299)) {
        result.outcome = status >= 400 && status < 500 ? PostOutcome::Refused : PostOutcome::Unknown;
        result.reason = QStringLiteral("返回错误（HTTP %1）").arg(status);
        return result;
    }
    if (reply->error() != QNetworkReply::NoError) {
        result.outcome = neverSent(reply->error()) ? PostOutcome::NotSent : PostOutcome::Unknown;
        result.reason = networkReason(reply->error());
        return result;
    }

    const QByteArray bytes = reply->readAll();
    result.outcome = PostOutcome::Answered;
    // Mode 1 follows the reply's charset, 3 always reads GBK and 2 keeps the bytes; any other mode
    // answers with empty text even though the body was read.
    switch (mode) {
    case 1:
        result.body = replyText(bytes, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
        break;
    case 2:
        result.body = bytes;
        break;
    case 3:
        result.body = AnsiBytesToString(bytes);
        break;
    default:
        result.body = QString();
    }
    return result;
}

QVariant HttpPost(const QString &url, const FormFields &fields, int mode, QWidget *caller)
{
    // The reason is mapped back to its message by its opening words, so the reason texts PostForm
    // writes and these prefixes must change together; any other reason is shown as a connection
    // failure.
    const PostResult r = PostForm(url, fields, mode, caller);
    if (r.outcome == PostOutcome::Answered)
        return r.body;
    if (r.reason.startsWith(QStringLiteral("没有在")))
        return failed(mode, QStringLiteral("服务器没有在%1秒内应答，请稍后再试。").arg(secondsText(r.seconds)));
    if (r.reason.startsWith(QStringLiteral("服务地址无效")))
        return failed(mode, r.reason);
    if (r.reason.startsWith(QStringLiteral("返回错误")))
        return failed(mode, QStringLiteral("服务器") + r.reason);
    return failed(mode, QStringLiteral("连接服务器失败：") + r.reason);
}

// Characters up to the first '=' are collected, blanks are skipped and non-ASCII becomes '?'. n
// characters give 3 bytes per group of four plus n%4−1 for the rest: n=6 gives 3+1=4 bytes, n=5
// gives 3. Missing characters of the last group count as 0, and bytes past the size are not
// written.
QByteArray Base64Decode(const QString &text)
{
    static const QByteArray alphabet =
        QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QByteArray data;
    for (const QChar c : text) {
        if (c == u'=')
            break;
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        data += c.unicode() < 128 ? char(c.unicode()) : '?';
    }
    const qsizetype n = data.size();
    const qsizetype size = 3 * (n / 4) + std::max<qsizetype>(0, n % 4 - 1);
    QByteArray out(size, '\0');
    auto value = [&](qsizetype i) -> quint32 {
        if (i >= n)
            return 0;
        const qsizetype v = alphabet.indexOf(data.at(i));
        return v < 0 ? 63 : quint32(v);
    };
    for (qsizetype i = 0; i < n; i += 4) {
        const quint32 v = value(i) << 18 | value(i + 1) << 12 | value(i + 2) << 6 | value(i + 3);
        const qsizetype at = 3 * (i / 4);
        const char bytes[3] = {char(v >> 16), char((v >> 8) & 0xFF), char(v & 0xFF)};
        for (int k = 0; k < 3 && at + k < size; ++k)
            out[at + k] = bytes[k];
    }
    return out;
}

bool FitsGbk(const QString &text)
{
    return OutsideGbkAt(text) < 0;
}

qsizetype OutsideGbkAt(const QString &text)
{
    // GBK is GB18030's one- and two-byte part: a character GB18030 writes in
    // four bytes has no GBK code.
    QStringEncoder enc("GB18030", QStringEncoder::Flag::Stateless);
    // Each character, or a surrogate pair taken together, is encoded alone by a stateless encoder,
    // so the byte count is its own: for "a𠀀" the second character needs four bytes and 1 is
    // returned. A lone surrogate is returned at once.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype n = pair ? 2 : 1;
        const QByteArray bytes = enc.encode(QStringView(text).mid(i, n));
        if (enc.hasError() || bytes.size() > 2 || (text.at(i).isSurrogate() && !pair))
            return i;
        i += n - 1;
    }
    return -1;
}

QString AnsiBytesToString(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    // The bytes are walked one by one rather than decoded as a whole, so each bad pair costs one
    // U+FFFD and ASCII after it survives. 0x81 0x41 0x42 gives one decoded character and then 'B';
    // 0x80 0x41 gives U+FFFD and then 'A'; a final 0xC4 gives U+FFFD and ends the text.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto first = quint8(bytes.at(i));
        if (first < 128) {
            out += QChar(first);
            continue;
        }
        if (i + 1 >= bytes.size()) {
            out += QChar(QChar::ReplacementCharacter);
            break;
        }
        const auto second = quint8(bytes.at(i + 1));
        // GBK pairs: first byte 0x81-0xFE, second 0x40-0xFE without 0x7F.
        // A byte that cannot stand there is not eaten: it is read on its own
        // (an ASCII character after a stray lead byte stays in the text).
        // (GB18030 would read a digit as the second byte of a four-byte code.)
        if (!IsGbkLeadByte(first) || !IsGbkTrailByte(second)) {
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        ++i;
        const char pair[2] = {char(first), char(second)};
        const QString c = gbk.decode(QByteArrayView(pair, 2));
        // A pair in the GBK ranges that the decoder still gives nothing for becomes U+FFFD, so
        // every accepted pair yields text.
        out += c.isEmpty() ? QString(QChar(QChar::ReplacementCharacter)) : c;
    }
    return out;
}
