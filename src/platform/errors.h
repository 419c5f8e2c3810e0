#pragma once
// Exceptions of the program and the one default handler that shows them:
// an error no handler caught shows its message in an error box, and the
// program carries on with the next event.

#include <QString>
#include <exception>
#include <functional>

namespace qm {

// Base of every exception the program raises on purpose. The message is
// what the default handler shows.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that is not a number ("'abc' is not a valid floating point value").
class EConvertError : public Exception { using Exception::Exception; };
// A database statement failed; the message carries the engine's text.
class EDatabaseError : public Exception { using Exception::Exception; };
// A workbook, code file or result file could not be read.
class EReadError : public Exception { using Exception::Exception; };

// The message an exception would show in the default handler.
QString exceptionMessage(std::exception_ptr e);

// Shows the message of an exception the code did not expect, in an error box
// through the prompts service.
void showException(std::exception_ptr e);

// Runs an event handler; any exception it lets out reaches the default
// handler. Returns false when one did.
bool guarded(const std::function<void()> &handler);

} // namespace qm
