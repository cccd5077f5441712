#pragma once
// A barrier relay on loopback that speaks the white-list conversation with
// scripted replies. Reply 0 is sent when a client connects, reply n after
// the n-th whole message received (a message is "POST{...}" with its braces
// balanced, or "POST【...】"). A reply may be sent in pieces (split), may
// be empty (silence), or may be Close (the relay hangs up) or end with it
// (the answer, then the hang-up).
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

class FakeRelayServer : public QObject
{
public:
    static QByteArray close() { return QByteArrayLiteral("\x01" "CLOSE"); }

    explicit FakeRelayServer(QObject *parent = nullptr);
    ~FakeRelayServer() override;

    bool start();
    quint16 port() const { return m_server.serverPort(); }
    void setReplies(QList<QByteArray> replies) { m_replies = std::move(replies); }
    // Each reply goes out in pieces of this many bytes, a little apart.
    void setSplit(int bytes) { m_split = bytes; }

    // The whole messages received, in order (GBK bytes as sent).
    const QList<QByteArray> &messages() const { return m_messages; }
    int connections() const { return m_connections; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *s);
    void reply(QTcpSocket *s, int index);

    QTcpServer m_server;
    QList<QByteArray> m_replies;
    QList<QByteArray> m_messages;
    QByteArray m_buffer;
    int m_split = 0;
    int m_connections = 0;
};
