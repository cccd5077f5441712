#pragma once
// A small HTTP/1.1 server on loopback for the fakes of the web services.
// It reads each request (request line, headers, a body of Content-Length
// bytes), records it, and answers with what the handler returns; a handler
// may also choose never to answer. One request per connection.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

struct FakeHttpRequest
{
    QByteArray method;
    QByteArray path;                       // with the query, as sent
    QList<QPair<QByteArray, QByteArray>> rawHeaders;   // names as sent
    QByteArray body;

    // A header by name, compared without regard to case.
    QByteArray header(const QByteArray &name) const;
    // The body read as application/x-www-form-urlencoded (UTF-8).
    QMap<QString, QString> formFields() const;
};

struct FakeHttpResponse
{
    int status = 200;
    QByteArray reason = "OK";
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    bool neverAnswer = false;              // keep the connection open, say nothing

    static FakeHttpResponse text(const QString &body, int status = 200);
    static FakeHttpResponse bytes(const QByteArray &body, const QByteArray &contentType);
    static FakeHttpResponse silence();
};

class FakeHttpServer : public QObject
{
public:
    using Handler = std::function<FakeHttpResponse(const FakeHttpRequest &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on 127.0.0.1 on a free port; false when it cannot.
    bool start();
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port><path>"
    QString url(const QString &path = QStringLiteral("/")) const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Every request received so far.
    const QList<FakeHttpRequest> &requests() const { return m_requests; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    Handler m_handler;
    QList<FakeHttpRequest> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};
