/*
 * Plays a scripted relay on loopback: each connection clears the shared buffer and gets reply 0.
 * Incoming bytes are cut into whole messages, and each recorded message is answered with the reply
 * indexed by the total recorded so far.
 */
#include "fakes/fake_relay_server.h"

#include <QTcpSocket>
#include <QTimer>

FakeRelayServer::FakeRelayServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] { onNewConnection(); });
}

FakeRelayServer::~FakeRelayServer() = default;

bool FakeRelayServer::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void FakeRelayServer::onNewConnection()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        ++m_connections;
        // Messages are not cleared on reconnect, so replies after a reconnect continue from the
        // overall count.
        m_buffer.clear();
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        reply(s, 0);
    }
}

void FakeRelayServer::onReadyRead(QTcpSocket *s)
{
    m_buffer += s->readAll();
    for (;;) {
        qsizetype end = -1;
        const QByteArray fullOpen = QByteArray("POST\xa1\xbe");    // "POST【" in GBK
        const QByteArray fullClose = QByteArray("\xa1\xbf");       // "】" in GBK
        if (m_buffer.startsWith(fullOpen)) {
            const qsizetype c = m_buffer.indexOf(fullClose, fullOpen.size());
            if (c >= 0)
                end = c + fullClose.size();
        } else if (m_buffer.startsWith("POST{")) {
            int depth = 0;
            // Depth counts from the opening brace: "POST{a{b}}" returns to 0 at index 9, giving a
            // 10-byte message.
            for (qsizetype i = 4; i < m_buffer.size(); ++i) {
                if (m_buffer.at(i) == '{')
                    ++depth;
                else if (m_buffer.at(i) == '}' && --depth == 0) {
                    end = i + 1;
                    break;
                }
            }
        } else if (!m_buffer.isEmpty() && !QByteArray("POST").startsWith(m_buffer.left(4))) {
            end = m_buffer.size();   // not the conversation: take it whole
        }
        if (end < 0)
            return;
        m_messages.append(m_buffer.left(end));
        m_buffer.remove(0, end);
        reply(s, int(m_messages.size()));
    }
}

void FakeRelayServer::reply(QTcpSocket *s, int index)
{
    // A missing or empty reply sends nothing.
    if (index >= m_replies.size())
        return;
    const QByteArray r = m_replies.at(index);
    if (r.isEmpty())
        return;
    if (r == close()) {
        s->disconnectFromHost();
        return;
    }
    if (r.endsWith(close())) {   // the answer, then hang up at once
        s->write(r.chopped(close().size()));
        s->flush();
        s->disconnectFromHost();
        return;
    }
    if (m_split <= 0) {
        s->write(r);
        s->flush();
        return;
    }
    int delay = 0;
    // Pieces go out 30 ms apart on timers tied to the socket: 70 bytes split by 32 leave as 32, 32
    // and 6 bytes at 0, 30 and 60 ms.
    for (qsizetype at = 0; at < r.size(); at += m_split) {
        const QByteArray piece = r.mid(at, m_split);
        QTimer::singleShot(delay, s, [s, piece] {
            s->write(piece);
            s->flush();
        });
        delay += 30;
    }
}
