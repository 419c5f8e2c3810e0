#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: scripted replies per
// path, streamed bodies of any length (endless ones too), a mode that
// accepts requests and never answers, and a record of the requests it saw.
// It lives in the test's thread (or, for benchmarks, a thread of its own,
// with its replies set before it moves there); blocking clients that run a
// local event loop (as the program's HTTP layer does) are served while they
// wait.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>

class QTcpServer;
class QTcpSocket;

namespace qm::test {

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";
        int dripMs = 0; // > 0: the body goes out one byte every dripMs
        bool stream = false;       // the body is filler(0, streamBytes)
        qint64 streamBytes = -1;   // < 0: endless
        qint64 declaredLength = -1; // Content-Length sent; < 0: chunked
    };
    struct Request {
        QByteArray method;
        QString path;      // without the query
        QByteArray body;
        QByteArray contentType;
    };

    explicit LocalHttpServer(QObject *parent = nullptr);
    ~LocalHttpServer() override;

    // Listens on 127.0.0.1 on a free port. False when that fails.
    bool start();
    quint16 port() const;
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;

    // The reply for a path such as "/GetSSFLBMVer.php". Paths without a
    // reply get 404.
    void setReply(const QString &path, int status, const QByteArray &body,
                  const QByteArray &contentType = "text/plain; charset=utf-8");
    // Like setReply, but the body trickles out one byte every dripMs after
    // the headers (a slow server that never pauses for long).
    void setDripReply(const QString &path, const QByteArray &body, int dripMs);
    // A body of filler bytes sent as fast as the client takes it, with at
    // most about 1 MiB waiting in the server: bodyBytes < 0 never ends.
    // declaredLength >= 0 goes out as the Content-Length whatever the body
    // holds; < 0 sends the body chunked.
    void setStreamReply(const QString &path, qint64 bodyBytes, qint64 declaredLength = -1);
    // The streamed body's bytes from offset on.
    static QByteArray filler(qint64 offset, qint64 size);
    // Body bytes the stream replies have handed to their sockets so far
    // (readable from any thread).
    qint64 streamedBytes() const { return m_streamed.load(); }
    void clearReplies();
    // Accept and read requests but never answer (the connection stays open
    // until the client gives up or the server is destroyed).
    void setNeverAnswer(bool on);

    int requestCount() const { return m_requests.size(); }
    int requestCount(const QString &path) const;
    const QList<Request> &requests() const { return m_requests; }

    // A port on 127.0.0.1 on which nothing listens (taken and released).
    static quint16 closedPort();

signals:
    void requestReceived(const QString &path);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void closeWhenWritten(QTcpSocket *socket);
    void stream(QTcpSocket *socket, const Reply &reply);

    QTcpServer *m_server;
    QHash<QString, Reply> m_replies;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    bool m_neverAnswer = false;
    std::atomic<qint64> m_streamed{0};
};

} // namespace qm::test
