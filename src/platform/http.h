#pragma once
// A small HTTP client over QtNetwork: a POST of an empty form and a GET,
// each with a read time-out (the wait for the next data), an optional
// limit on the whole request and an optional floor on the transfer rate.
// Replies are read through a bounded buffer and counted as they come, so a
// server cannot make the client hold more than the request's byte limit.
// The blocking forms run a local event loop, so the caller's thread keeps
// serving its timers and sockets meanwhile.

#include "platform/errors.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QObject;

namespace qm {

// A request that failed: no connection, a time-out, an HTTP error status.
class EHttpError : public Exception {
public:
    explicit EHttpError(QString message, int status = 0) : Exception(std::move(message)), m_status(status) {}
    int status() const { return m_status; } // the HTTP status, 0 when none came
private:
    int m_status;
};

struct HttpResult {
    bool ok = false;
    bool cancelled = false; // ended by the caller's cancel
    int status = 0;        // HTTP status, 0 when no reply came
    QByteArray body;       // empty when the request had a sink
    QString contentType;
    QString finalUrl;      // where the reply came from, after redirects
    QString error;         // why it failed, empty when ok
};

struct HttpRequest {
    enum Method { Get, PostEmptyForm };
    Method method = Get;
    QString url;
    int readTimeoutMs = 30000;
    // > 0: the whole request, connection included, ends after this long
    // however steadily data comes in.
    int totalTimeoutMs = 0;
    // > 0: the request fails as stalled when fewer than stallBytes arrive
    // in one stallMs (counted period after period from the start), however
    // the bytes are spaced: a server dripping a byte a second never lets the
    // read time-out run out.
    int stallMs = 0;
    qint64 stallBytes = 0;
    // Longer replies fail: an announced length above it before the body is
    // read, a body without one as soon as it grows past it.
    qint64 maxBytes = 16 * 1024 * 1024;
    bool followRedirects = false;
    // When set, the body of a successful reply goes here piece by piece
    // instead of into HttpResult::body; returning false ends the request
    // as failed.
    std::function<bool(const QByteArray &data)> sink;
    // Bytes received so far and the announced size (-1 when unknown).
    std::function<void(qint64 received, qint64 total)> progress;
};

// Ends a running request: its done callback gets a cancelled result. Does
// nothing once the request has finished.
using HttpCancel = std::function<void()>;

// Whether the text is an absolute http or https address with a host, the
// only addresses a request goes to.
bool isWebAddress(const QString &address);

// Runs a request and waits for it. Never throws; see HttpResult.
HttpResult httpRun(const HttpRequest &request);

// Starts a request and returns at once; done runs once, in the caller's
// thread, unless context is destroyed first.
HttpCancel httpRunAsync(const HttpRequest &request, QObject *context,
                  std::function<void(const HttpResult &)> done);

// POSTs an empty form and returns the reply body as text (decoded by the
// reply's charset, UTF-8 when it names none). totalTimeoutMs > 0 bounds the
// whole request. Throws EHttpError.
QString HttpPostEmptyForm(const QString &url, int readTimeoutMs, int totalTimeoutMs = 0);

// GETs a resource and returns its body. Throws EHttpError.
QByteArray HttpGet(const QString &url, int readTimeoutMs);

// The reply body as text, by the charset of its content type.
QString httpBodyText(const HttpResult &result);

} // namespace qm
