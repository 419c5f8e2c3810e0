#pragma once
// The hourglass for as long as a long step runs (none without a GUI).

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace qm {

class WaitCursor {
public:
    WaitCursor()
        : m_on(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_on)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_on;
};

} // namespace qm
