/*
 * Serves HTTP/1.1 on loopback for tests: each accepted socket gets a byte buffer keyed by its
 * pointer. Once the headers and the Content-Length body are complete, the request is parsed,
 * recorded and passed to the handler. The reply goes out with Connection: close and the socket is
 * disconnected. A silent reply leaves the socket open but no longer buffered.
 */
#include "fakes/fake_http_server.h"

#include <QTcpSocket>
#include <QUrl>

QByteArray FakeHttpRequest::header(const QByteArray &name) const
{
    // A repeated header yields its first value; a missing one yields an empty array.
    for (const auto &h : rawHeaders)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QMap<QString, QString> FakeHttpRequest::formFields() const
{
    QMap<QString, QString> out;
    // "a=1&&b" yields a=1 and b with a null value; a later duplicate key replaces the earlier one.
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        // Plus becomes space before percent-decoding, so "a%2Bb+c" gives "a+b c".
        auto decode = [](QByteArray b) { return QUrl::fromPercentEncoding(b.replace('+', ' ')); };
        out.insert(decode(pair.left(eq < 0 ? pair.size() : eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1)));
    }
    return out;
}

FakeHttpResponse FakeHttpResponse::text(const QString &body, int status)
{
    FakeHttpResponse r;
    r.status = status;
    r.reason = status == 200 ? "OK" : status == 404 ? "Not Found" : status == 500 ? "Internal Server Error" : "Status";
    r.body = body.toUtf8();
    return r;
}

FakeHttpResponse FakeHttpResponse::bytes(const QByteArray &body, const QByteArray &contentType)
{
    FakeHttpResponse r;
    r.body = body;
    r.contentType = contentType;
    return r;
}

FakeHttpResponse FakeHttpResponse::silence()
{
    FakeHttpResponse r;
    r.neverAnswer = true;
    return r;
}

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent)
{
    m_handler = [](const FakeHttpRequest &) { return FakeHttpResponse::text(QString()); };
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    m_server.close();
}

bool FakeHttpServer::start()
{
    // Port 0 lets the system pick a free port, which port() and url() can read back only after
    // listening succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString FakeHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // The buffer entry marks the socket as waiting for a request; once it is removed, on
        // disconnect or when a request is complete, later readyRead calls do nothing.
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    FakeHttpRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.rawHeaders.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // A missing Content-Length reads as 0, so no body is awaited. Example: headers ending at 40
    // put the body at 44; with 50 bytes buffered and Content-Length 12, only 6 body bytes are
    // present, so it waits.
    const qsizetype length = request.header("Content-Length").toLongLong();
    if (buffer.size() - (headEnd + 4) < length)
        return;   // the rest of the body is still on its way
    request.body = buffer.mid(headEnd + 4, length);
    m_buffers.remove(socket);   // one request per connection; later bytes are ignored
    m_requests.append(request);

    const FakeHttpResponse response = m_handler(request);
    if (response.neverAnswer)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += response.body;
    socket->write(out);
    socket->disconnectFromHost();
}
