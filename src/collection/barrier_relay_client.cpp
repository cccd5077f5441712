/*
 * Builds the GBK messages a barrier relay reads, checks the values that go into them, and runs one
 * upload as a timer-bounded state machine over a QTcpSocket. start moves from Idle to Connecting;
 * the connected signal moves to AwaitHello; handle then steps through AwaitOk and AwaitResult as
 * tokens arrive, sending the next message each time. Each step re-arms the single-shot timer. A
 * timeout, hang-up, socket error or final token ends in finish, which returns to Idle once and
 * reports through onFinished on a later event-loop turn. The builders insert values unchanged, and
 * the refusal functions are the checks on those values.
 */
#include "collection/barrier_relay_client.h"

#include "common/http_post.h"
#include "platform/settings_store.h"

#include <QStringEncoder>
#include <QTcpSocket>

namespace collection {

namespace {

// Encodes through Qt's GB18030 codec; the refusal functions reject values that FitsGbk does not
// accept.
QByteArray gbk(const QString &text)
{
    QStringEncoder enc("GB18030");
    return enc.encode(text);
}

// No token is a prefix of another, so the order of the list never changes which one matches.
const QStringList &tokens()
{
    static const QStringList t{QStringLiteral("Hello"), QStringLiteral("OK"), QStringLiteral("FAIL"),
                               QStringLiteral("SUCCESS"), QStringLiteral("无记录")};
    return t;
}

// The length of the GBK character that starts at `i` (read as
// AnsiBytesToString reads it): 1 below 128, 2 for a lead byte and its trail
// byte, 1 for a byte that begins no pair or is followed by a byte that
// cannot end one; 0 while the byte after a lead byte has not come.
int characterLength(const QByteArray &bytes, qsizetype i)
{
    const auto first = quint8(bytes.at(i));
    if (first < 128 || !IsGbkLeadByte(first))
        return 1;
    // A lead byte at the end returns 0. For example, bytes 'O', 'K' and a lone lead byte give a
    // complete length of 2.
    if (i + 1 >= bytes.size())
        return 0;
    return IsGbkTrailByte(quint8(bytes.at(i + 1))) ? 2 : 1;
}

// The bytes that hold whole characters, from the front: a reply split
// inside a character is decoded only when its rest has come.
qsizetype completeLength(const QByteArray &bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int n = characterLength(bytes, i);
        if (n == 0)
            break;
        i += n;
    }
    return i;
}

} // namespace

bool RelayUsesMySqlForm(quint16 port)
{
    return port == 6263;
}

// In the brace form the database and server sit inside single quotes, and ';' separates the pairs;
// RelayConnectionRefusal refuses both characters for this reason.
QByteArray RelayConnectMessage(const RelayConnection &c)
{
    if (RelayUsesMySqlForm(c.port))
        return gbk(QStringLiteral("POST【ConString=DRIVER={MySQL ODBC 5.3 ANSI Driver};PWD=") + c.password +
                   QStringLiteral(";UID=") + c.user + QStringLiteral(";DATABASE=") + c.database +
                   QStringLiteral(";SERVER=") + c.server + QStringLiteral(";OPTION=3;stmt=SET NAMES GB2312】"));
    return gbk(QStringLiteral("POST{ConString=Provider=SQLOLEDB.1;Password=") + c.password +
               QStringLiteral(";Persist Security Info=False;User ID=") + c.user + QStringLiteral(";Initial Catalog='") +
               c.database + QStringLiteral("';Data Source='") + c.server + QStringLiteral("'}"));
}

// Address and phone are left out when empty. An empty begin date is sent as the end date, so both
// date fields are always present.
QByteArray RelayPermitMessage(const WhiteListRecord &r, quint16 port)
{
    const bool mysql = RelayUsesMySqlForm(port);
    QString m = (mysql ? QStringLiteral("POST【") : QStringLiteral("POST{")) + QStringLiteral("PlateID=") + r.plate +
                QStringLiteral("&name=") + r.name;
    if (!r.address.isEmpty())
        m += QStringLiteral("&Address=") + r.address;
    if (!r.phone.isEmpty())
        m += QStringLiteral("&Phone=") + r.phone;
    m += QStringLiteral("&BeginDate=") + (r.beginDate.isEmpty() ? r.endDate : r.beginDate);
    m += QStringLiteral("&EndDate=") + r.endDate + (mysql ? QStringLiteral("】") : QStringLiteral("}"));
    return gbk(m);
}

namespace {

const QString kBrackets = QStringLiteral("{}【】");

// Carriage return and line feed are refused for every field as well as the given characters.
bool holdsAnyOf(const QString &v, const QString &chars)
{
    for (const QChar ch : v)
        if (chars.contains(ch) || ch == u'\r' || ch == u'\n')
            return true;
    return false;
}

} // namespace

std::optional<QString> RelayConnectionRefusal(const RelayConnection &c)
{
    const QString connChars = kBrackets + QStringLiteral(";'");
    const QPair<QString, QString> conn[] = {{QStringLiteral("服务器"), c.server}, {QStringLiteral("数据库"), c.database},
                                            {QStringLiteral("用户名"), c.user}, {QStringLiteral("口令"), c.password}};
    // The first offending field in array order is reported. For a given field, the separator check
    // comes before the GBK check.
    for (const auto &[label, value] : conn) {
        if (holdsAnyOf(value, connChars))
            return QStringLiteral("停车场系统接口的") + label +
                   QStringLiteral("含有不能发送的字符（{ } 【 】 ; '），请在接口设置中修改");
        if (!FitsGbk(value))
            return QStringLiteral("停车场系统接口的") + label + QStringLiteral("含有GBK以外的字符，请在接口设置中修改");
    }
    return std::nullopt;
}

std::optional<QString> RelayRefusal(const RelayConnection &c, const WhiteListRecord &r)
{
    // '&' and '=' split and pair the permit's fields, so they are refused in its values.
    const QString permitChars = kBrackets + QStringLiteral("&=");
    const QPair<QString, QString> permit[] = {{QStringLiteral("车牌号"), r.plate}, {QStringLiteral("姓名"), r.name},
                                              {QStringLiteral("地址"), r.address}, {QStringLiteral("电话"), r.phone},
                                              {QStringLiteral("开始日期"), r.beginDate},
                                              {QStringLiteral("截止日期"), r.endDate}};
    for (const auto &[label, value] : permit) {
        if (holdsAnyOf(value, permitChars))
            return label + QStringLiteral("含有不能上传的字符（{ } 【 】 & =），请修改后再上传");
        if (!FitsGbk(value))
            return label + QStringLiteral("含有GBK以外的字符，不能上传，请修改后再上传");
    }
    // Permit fields are checked before the connection's, so a bad plate is reported ahead of a bad
    // password.
    return RelayConnectionRefusal(c);
}

QString RelayHost()
{
    const QString h = settings::read(QStringLiteral("Vantrel"), QStringLiteral("BarrierRelayHost")).trimmed();
    return h.isEmpty() ? QStringLiteral("127.0.0.1") : h;
}

int RelayTimeoutMs()
{
    bool ok = false;
    const double s =
        settings::read(QStringLiteral("Vantrel"), QStringLiteral("BarrierRelayTimeoutSeconds")).toDouble(&ok);
    // Text that is not a number, zero or a negative value falls back to 10000. For example, "2.5"
    // gives 2500 ms.
    return ok && s > 0 ? int(s * 1000) : 10000;
}

BarrierRelayClient::BarrierRelayClient(QObject *parent) : QObject(parent), m_socket(new QTcpSocket(this))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { onTimeout(); });
    // A connect that arrives after the upload already ended (for example, after a timeout) is
    // ignored by the state check.
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        if (m_state != State::Connecting)
            return;
        m_state = State::AwaitHello;
        arm();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { onDisconnected(); });
    // An error is handled like a hang-up, so a refused connection in Connecting ends as NoAnswer.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { onDisconnected(); });
}

BarrierRelayClient::~BarrierRelayClient()
{
    // Detaching first keeps abort from running onDisconnected while the client is being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

bool BarrierRelayClient::start(const QString &host, const RelayConnection &c, const WhiteListRecord &r, int timeoutMs)
{
    if (busy())
        return false;
    m_conn = c;
    m_record = r;
    m_timeoutMs = timeoutMs;
    m_buffer.clear();
    // The state is still Idle here, so any disconnect this abort signals is ignored by
    // onDisconnected.
    m_socket->abort();
    m_state = State::Connecting;
    // The timer is armed before connecting, so an unreachable host ends as NoAnswer after
    // m_timeoutMs.
    arm();
    m_socket->connectToHost(host, c.port);
    return true;
}

void BarrierRelayClient::arm()
{
    m_timer.start(m_timeoutMs);
}

void BarrierRelayClient::send(const QByteArray &bytes)
{
    // No terminator is added; the relay sees the message's own closing bracket.
    m_socket->write(bytes);
    m_socket->flush();
}

void BarrierRelayClient::onReadyRead()
{
    m_buffer += m_socket->readAll();
    // Match whole tokens at the front; keep a part that may still grow into
    // one; skip text that can be no token.
    while (!m_buffer.isEmpty() && m_state != State::Idle) {
        const qsizetype whole = completeLength(m_buffer);
        // Zero means the buffer starts with a lead byte whose trail byte has not come.
        if (whole == 0)
            break;
        const QString text = AnsiBytesToString(m_buffer.left(whole));
        QString found;
        for (const QString &t : tokens())
            if (text.startsWith(t)) {
                found = t;
                break;
            }
        if (!found.isEmpty()) {
            // Removes the token's byte length, not its character count: each character of "无记录"
            // takes two bytes in GBK.
            m_buffer.remove(0, gbk(found).size());
            handle(found);
            continue;
        }
        bool prefix = false;
        for (const QString &t : tokens())
            if (t.startsWith(text))
                prefix = true;
        // For example, a buffer holding "SUC" is kept until "CESS" arrives.
        if (prefix)
            break;
        // Text that starts no token is dropped one character at a time. For example, "xOK" loses
        // the 'x' and then matches "OK".
        m_buffer.remove(0, characterLength(m_buffer, 0));
    }
}

void BarrierRelayClient::handle(const QString &token)
{
    // Each reply is accepted only in the state that expects it. The timer is re-armed before the
    // next message goes out, so the wait for the answer is bounded.
    if (token == QLatin1String("Hello") && m_state == State::AwaitHello) {
        m_state = State::AwaitOk;
        arm();
        send(RelayConnectMessage(m_conn));
    } else if (token == QLatin1String("OK") && m_state == State::AwaitOk) {
        m_state = State::AwaitResult;
        arm();
        send(RelayPermitMessage(m_record, m_conn.port));
        // The window may show a box: not from inside this read.
        if (onConnected)
            QTimer::singleShot(0, this, [this] {
                // Checked again because the callback may have been cleared before the deferred
                // call runs.
                if (onConnected)
                    onConnected();
            });
    } else if (token == QLatin1String("FAIL") && m_state == State::AwaitOk) {
        // FAIL means the relay could not reach the barrier database, so no permit is sent.
        finish(Outcome::DbFailed);
    } else if (token == QLatin1String("SUCCESS") && m_state == State::AwaitResult) {
        finish(Outcome::Success);
    } else if (token == QStringLiteral("无记录") && m_state == State::AwaitResult) {
        finish(Outcome::NoRecord);
    }
    // A reply out of turn is ignored.
}

void BarrierRelayClient::onDisconnected()
{
    // An answer that came with the hang-up still counts.
    if (m_state != State::Idle && m_socket->bytesAvailable() > 0)
        onReadyRead();
    switch (m_state) {
    case State::Idle: return;
    case State::Connecting: finish(Outcome::NoAnswer); return;
    case State::AwaitHello:
    // Before the permit is sent, a hang-up is reported as a database failure.
    case State::AwaitOk: finish(Outcome::DbFailed); return;
    case State::AwaitResult: finish(Outcome::Uncertain); return;
    }
}

void BarrierRelayClient::onTimeout()
{
    // Once the permit is out, silence is no proof that nothing was written.
    if (m_state == State::AwaitResult)
        finish(Outcome::Uncertain);
    else if (m_state != State::Idle)
        finish(Outcome::NoAnswer);
}

void BarrierRelayClient::finish(Outcome o)
{
    // The first of a final token, a timeout or a hang-up wins; later calls do nothing.
    if (m_state == State::Idle)
        return;
    m_state = State::Idle;
    // Stopping the timer and clearing the buffer prevent a later timeout or stale bytes from
    // reaching the next upload.
    m_timer.stop();
    m_buffer.clear();
    m_socket->abort();   // the handlers see Idle and do nothing
    // After any notice still queued, and not from inside a socket handler.
    QTimer::singleShot(0, this, [this, o] {
        if (onFinished)
            onFinished(o);
    });
}

QString BarrierRelayClient::messageOf(Outcome o)
{
    switch (o) {
    case Outcome::Success: return QStringLiteral("上传成功");
    case Outcome::NoRecord: return QStringLiteral("无白名单数据");
    case Outcome::DbFailed: return QStringLiteral("数据库联接错误，上传失败");
    case Outcome::NoAnswer: return QStringLiteral("接口无应答");
    case Outcome::Uncertain:
        return QStringLiteral("白名单已发出，中继在答复前断开了连接或没有应答，是否已上传不能确定，请重新上传");
    }
    // Reached only for a value outside the enum; it gives an empty message.
    return {};
}

} // namespace collection
