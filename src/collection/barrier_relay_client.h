#pragma once
// The barrier relay: a TCP service that writes a parking permit (the white
// list) into a car-park barrier system's database. The conversation:
// connect, relay "Hello", our connection message, relay "OK" or "FAIL", our
// permit message, relay "SUCCESS" or "无记录". Messages have no terminator
// and travel in GBK; replies are gathered in a buffer and matched as tokens,
// so a reply split over reads or merged with the next one is read right.
// Every wait is bounded by a timer; nothing blocks the window.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class QTcpSocket;

namespace collection {

// The barrier database the relay must reach.
struct RelayConnection
{
    QString server, database, user, password;
    quint16 port = 0;
};

// The permit: plate, name, address, phone, start and end date as typed.
struct WhiteListRecord
{
    QString plate, name, address, phone, beginDate, endDate;
};

// Port 6263 reaches a MySQL barrier database and takes full-width brackets
// 【】 for both messages; every other port braces {}.
bool RelayUsesMySqlForm(quint16 port);
QByteArray RelayConnectMessage(const RelayConnection &c);
QByteArray RelayPermitMessage(const WhiteListRecord &r, quint16 port);
// A value that contains the conversation's own separators could change the
// message's meaning (extend a permit, reach another database): the message
// naming the field, or nullopt when every value may be sent.
std::optional<QString> RelayRefusal(const RelayConnection &c, const WhiteListRecord &r);
// The same for the connection's values alone, so that the interface settings
// refuse them when they are saved rather than at the first upload.
std::optional<QString> RelayConnectionRefusal(const RelayConnection &c);

// The relay's host: the setting "Vantrel"/"BarrierRelayHost", 127.0.0.1 by
// default; the waits: "Vantrel"/"BarrierRelayTimeoutSeconds", 10 by default.
QString RelayHost();
int RelayTimeoutMs();

class BarrierRelayClient : public QObject
{
public:
    enum class Outcome {
        Success,       // "SUCCESS"
        NoRecord,      // "无记录"
        DbFailed,      // "FAIL", or the connection closed before "OK"
        NoAnswer,      // no connection, or silence before the permit was sent
        Uncertain,     // the permit was sent and no answer came: the relay hung
                       // up or fell silent, so it may have been written
    };

    explicit BarrierRelayClient(QObject *parent = nullptr);
    ~BarrierRelayClient() override;

    // "数据库联接成功" when the relay reached the database.
    std::function<void()> onConnected;
    std::function<void(Outcome)> onFinished;

    // Starts one upload; false (nothing started) while another runs.
    bool start(const QString &host, const RelayConnection &c, const WhiteListRecord &r, int timeoutMs);
    bool busy() const { return m_state != State::Idle; }

    // The messages shown for an outcome.
    static QString messageOf(Outcome o);

private:
    enum class State { Idle, Connecting, AwaitHello, AwaitOk, AwaitResult };
    void onReadyRead();
    void onDisconnected();
    void onTimeout();
    void handle(const QString &token);
    void send(const QByteArray &bytes);
    void finish(Outcome o);
    void arm();

    QTcpSocket *m_socket;
    QTimer m_timer;
    QByteArray m_buffer;
    State m_state = State::Idle;
    RelayConnection m_conn;
    WhiteListRecord m_record;
    int m_timeoutMs = 10000;
};

} // namespace collection
