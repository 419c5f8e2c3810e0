#include "localhttpserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace qm::test {

namespace {
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
} // namespace

LocalHttpServer::LocalHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::start() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 LocalHttpServer::port() const { return m_server->serverPort(); }

QString LocalHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port()); }

void LocalHttpServer::setReply(const QString &path, int status, const QByteArray &body, const QByteArray &contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    m_replies.insert(path, reply);
}

void LocalHttpServer::setDripReply(const QString &path, const QByteArray &body, int dripMs)
{
    Reply reply;
    reply.body = body;
    reply.dripMs = dripMs;
    m_replies.insert(path, reply);
}

void LocalHttpServer::setStreamReply(const QString &path, qint64 bodyBytes, qint64 declaredLength)
{
    Reply reply;
    reply.contentType = "application/octet-stream";
    reply.stream = true;
    reply.streamBytes = bodyBytes;
    reply.declaredLength = declaredLength;
    m_replies.insert(path, reply);
}

QByteArray LocalHttpServer::filler(qint64 offset, qint64 size)
{
    // Byte i is i mod 251: no period of a power of two, so a piece copied
    // to the wrong place shows in a digest.
    constexpr qint64 kPeriod = 251;
    static const QByteArray pattern = [] {
        QByteArray p(kPeriod * 64, Qt::Uninitialized);
        for (qint64 i = 0; i < p.size(); ++i)
            p[i] = char(i % kPeriod);
        return p;
    }();
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        const qint64 at = (offset + out.size()) % kPeriod;
        out.append(pattern.constData() + at, qMin<qint64>(size - out.size(), pattern.size() - at));
    }
    return out;
}

void LocalHttpServer::clearReplies() { m_replies.clear(); }

void LocalHttpServer::setNeverAnswer(bool on) { m_neverAnswer = on; }

int LocalHttpServer::requestCount(const QString &path) const
{
    int n = 0;
    for (const Request &r : m_requests)
        if (r.path == path)
            ++n;
    return n;
}

quint16 LocalHttpServer::closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 9; // discard port; nothing listens there on a test machine
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = first.value(0);
        request.path = QUrl(QString::fromLatin1(first.value(1))).path();
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "content-type")
                request.contentType = value;
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);
        emit requestReceived(request.path);
        if (!m_neverAnswer)
            answer(socket, request);
    }
}

void LocalHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    const auto it = m_replies.constFind(request.path);
    Reply notFound;
    notFound.status = 404;
    notFound.body = "Not Found";
    notFound.contentType = "text/plain";
    const Reply reply = it != m_replies.constEnd() ? *it : notFound;
    if (reply.stream) {
        stream(socket, reply);
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (reply.dripMs <= 0 || reply.body.isEmpty()) {
        socket->write(head + reply.body);
        closeWhenWritten(socket);
        return;
    }
    socket->write(head);
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent, body = reply.body] {
        socket->write(body.mid((*sent)++, 1));
        if (*sent >= body.size()) {
            timer->stop();
            closeWhenWritten(socket);
        }
    });
    timer->start(reply.dripMs);
}

void LocalHttpServer::stream(QTcpSocket *socket, const Reply &reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    const bool chunked = reply.declaredLength < 0;
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(reply.declaredLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    auto sent = std::make_shared<qint64>(0);
    auto done = std::make_shared<bool>(false);
    // Tops the socket up whenever it has sent some, so the server never
    // holds more than about 1 MiB however fast or slow the client reads.
    auto pump = [this, socket, sent, done, chunked, total = reply.streamBytes] {
        const qint64 piece = 64 * 1024;
        while (!*done && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1024 * 1024) {
            const qint64 n = total < 0 ? piece : qMin(piece, total - *sent);
            if (n <= 0) {
                *done = true;
                if (chunked)
                    socket->write("0\r\n\r\n");
                closeWhenWritten(socket);
                return;
            }
            const QByteArray data = filler(*sent, n);
            if (chunked)
                socket->write(QByteArray::number(n, 16) + "\r\n" + data + "\r\n");
            else
                socket->write(data);
            *sent += n;
            m_streamed += n;
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

void LocalHttpServer::closeWhenWritten(QTcpSocket *socket)
{
    if (socket->bytesToWrite() == 0) {
        socket->disconnectFromHost();
        return;
    }
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    });
}

} // namespace qm::test
