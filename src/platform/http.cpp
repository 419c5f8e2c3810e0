#include "platform/http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace qm {

namespace {

// What the network thread may hold ahead of us. Without a limit it reads
// as fast as the server sends and queues the data for this thread, which
// keeps collecting it and reports nothing while more is queued (Qt folds
// the pending notifications into one): an endless body fills the memory
// while the file on disk stays at a few megabytes.
const qint64 kReadBufferBytes = 256 * 1024;

// One request with its own access manager, an inactivity timer that
// aborts the reply when no data moved for the read time-out, an optional
// rate floor, and an optional deadline for the whole request.
class HttpTransfer : public QObject {
public:
    HttpTransfer(const HttpRequest &request, std::function<void(const HttpResult &)> done, QObject *parent,
                 bool autoDelete)
        : QObject(parent), m_request(request), m_done(std::move(done)), m_autoDelete(autoDelete)
    {
    }

    void start()
    {
        if (!isWebAddress(m_request.url)) {
            fail(QStringLiteral("Invalid address: %1").arg(m_request.url));
            return;
        }
        QNetworkRequest req(QUrl(m_request.url, QUrl::StrictMode));
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         m_request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                   : QNetworkRequest::ManualRedirectPolicy);
        req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // Over HTTP/1.1 the read buffer limit stops Qt reading the socket;
        // its HTTP/2 streams take whatever the server sends.
        req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        m_manager = new QNetworkAccessManager(this);
        if (m_request.method == HttpRequest::PostEmptyForm) {
            req.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
            m_reply = m_manager->post(req, QByteArray());
        } else {
            m_reply = m_manager->get(req);
        }
        m_reply->setReadBufferSize(kReadBufferBytes);
        // A deadline no later than the read time-out makes the read timer
        // pointless.
        const bool deadline = m_request.totalTimeoutMs > 0;
        const bool readTimer = !deadline || m_request.totalTimeoutMs > m_request.readTimeoutMs;
        m_timer.setSingleShot(true);
        m_timer.setInterval(qMax(1, m_request.readTimeoutMs));
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            m_reply->abort();
        });
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(qMax(1, m_request.totalTimeoutMs));
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            m_overTime = true;
            m_reply->abort();
        });
        const bool stallCheck = m_request.stallMs > 0 && m_request.stallBytes > 0;
        m_stall.setInterval(qMax(1, m_request.stallMs));
        connect(&m_stall, &QTimer::timeout, this, [this] {
            if (m_received - m_receivedAtCheck < m_request.stallBytes) {
                m_stalled = true;
                m_reply->abort();
                return;
            }
            m_receivedAtCheck = m_received;
        });
        m_activity = [this, readTimer] {
            if (readTimer)
                m_timer.start();
        };
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            m_activity();
            refuseAnnouncedLength();
        });
        connect(m_reply, &QNetworkReply::uploadProgress, this, [this] { m_activity(); });
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            m_activity();
            if (m_request.progress)
                m_request.progress(received, total);
        });
        connect(m_reply, &QIODevice::readyRead, this, &HttpTransfer::take);
        connect(m_reply, &QNetworkReply::finished, this, &HttpTransfer::finished);
        if (readTimer)
            m_timer.start();
        if (deadline)
            m_deadline.start();
        if (stallCheck)
            m_stall.start();
    }

    void cancel()
    {
        if (!m_reply || m_cancelled)
            return;
        m_cancelled = true;
        m_reply->abort();
    }

private:
    bool successStatus() const
    {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 200 && status <= 299;
    }

    // A reply that announces more than the request may hold is refused
    // before its body is read.
    void refuseAnnouncedLength()
    {
        if (!m_reply || m_request.maxBytes <= 0)
            return;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_request.maxBytes) {
            m_tooLarge = true;
            m_reply->abort();
        }
    }

    // Takes the data that has come so far, counting it against the limit:
    // into the sink or the body. The body of an error status is not the
    // resource and is dropped.
    void take()
    {
        while (m_reply && m_reply->bytesAvailable() > 0) {
            const QByteArray data = m_reply->read(kReadBufferBytes);
            if (data.isEmpty())
                return;
            m_activity();
            m_received += data.size();
            if (m_request.maxBytes > 0 && m_received > m_request.maxBytes) {
                m_tooLarge = true;
                m_reply->abort();
                return;
            }
            if (!successStatus())
                continue;
            if (!m_request.sink) {
                m_body += data;
            } else if (!m_request.sink(data)) {
                m_sinkFailed = true;
                m_reply->abort();
                return;
            }
        }
    }

    void finished()
    {
        m_timer.stop();
        m_deadline.stop();
        m_stall.stop();
        QNetworkReply *reply = m_reply;
        if (!m_cancelled && !m_timedOut && !m_overTime && !m_stalled && !m_tooLarge && !m_sinkFailed
            && reply->error() == QNetworkReply::NoError)
            take();
        HttpResult r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        r.finalUrl = reply->url().toString();
        if (m_cancelled) {
            r.cancelled = true;
            r.error = QStringLiteral("Cancelled.");
        } else if (m_timedOut) {
            r.error = QStringLiteral("Read timed out.");
        } else if (m_overTime) {
            r.error = QStringLiteral("Request timed out.");
        } else if (m_stalled) {
            r.error = QStringLiteral("Transfer stalled.");
        } else if (m_tooLarge) {
            r.error = QStringLiteral("Reply too large.");
        } else if (r.status != 0 && (r.status < 200 || r.status > 299)) {
            const QString reason =
                QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
            r.error = QStringLiteral("HTTP/1.1 %1 %2").arg(r.status).arg(reason).trimmed();
        } else if (m_sinkFailed) {
            r.error = QStringLiteral("The received data could not be stored.");
        } else if (reply->error() != QNetworkReply::NoError) {
            r.error = reply->errorString();
        } else {
            r.body = std::exchange(m_body, QByteArray());
            r.ok = true;
        }
        reply->deleteLater();
        m_reply = nullptr;
        deliver(r);
    }

    void fail(const QString &error)
    {
        HttpResult r;
        r.error = error;
        // Deliver later so async callers always get the answer after the
        // call has returned.
        QTimer::singleShot(0, this, [this, r] { deliver(r); });
    }

    void deliver(const HttpResult &r)
    {
        auto done = std::move(m_done);
        m_done = nullptr;
        if (m_autoDelete)
            deleteLater();
        if (done)
            done(r);
    }

    HttpRequest m_request;
    std::function<void(const HttpResult &)> m_done;
    bool m_autoDelete;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    std::function<void()> m_activity;
    QByteArray m_body;
    qint64 m_received = 0;        // body bytes taken so far
    qint64 m_receivedAtCheck = 0; // ... at the last rate check
    QTimer m_timer;
    QTimer m_deadline;
    QTimer m_stall;
    bool m_timedOut = false;
    bool m_overTime = false;
    bool m_stalled = false;
    bool m_tooLarge = false;
    bool m_sinkFailed = false;
    bool m_cancelled = false;
};

} // namespace

bool isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

HttpCancel httpRunAsync(const HttpRequest &request, QObject *context, std::function<void(const HttpResult &)> done)
{
    QPointer<QObject> guard(context);
    auto *t = new HttpTransfer(request, [guard, done = std::move(done)](const HttpResult &r) {
        if (guard && done)
            done(r);
    }, context, true);
    t->start();
    return [transfer = QPointer<HttpTransfer>(t)] {
        if (transfer)
            transfer->cancel();
    };
}

HttpResult httpRun(const HttpRequest &request)
{
    HttpResult result;
    if (!QCoreApplication::instance()) {
        result.error = QStringLiteral("No application object for the network request.");
        return result;
    }
    QEventLoop loop;
    bool finished = false;
    HttpTransfer t(request, [&](const HttpResult &r) {
        result = r;
        finished = true;
        loop.quit();
    }, nullptr, false);
    t.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

QString httpBodyText(const HttpResult &result)
{
    const QString type = result.contentType;
    const int at = type.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString charset = type.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
        charset.remove(QLatin1Char('"'));
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(result.body);
    }
    return QString::fromUtf8(result.body);
}

QString HttpPostEmptyForm(const QString &url, int readTimeoutMs, int totalTimeoutMs)
{
    HttpRequest req;
    req.method = HttpRequest::PostEmptyForm;
    req.url = url;
    req.readTimeoutMs = readTimeoutMs;
    req.totalTimeoutMs = totalTimeoutMs;
    const HttpResult r = httpRun(req);
    if (!r.ok)
        throw EHttpError(r.error, r.status);
    return httpBodyText(r);
}

QByteArray HttpGet(const QString &url, int readTimeoutMs)
{
    HttpRequest req;
    req.url = url;
    req.readTimeoutMs = readTimeoutMs;
    req.followRedirects = true;
    const HttpResult r = httpRun(req);
    if (!r.ok)
        throw EHttpError(r.error, r.status);
    return r.body;
}

} // namespace qm
