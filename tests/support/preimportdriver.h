#pragma once
// Answers the pre-import dialog when it comes up modally: picks the two
// radio buttons and presses OK, or closes it with the close box.

#include <QObject>
#include <QQueue>
#include <QTimer>
#include <functional>

namespace qmtest {

class PreImportDriver : public QObject {
    Q_OBJECT
public:
    struct Answer {
        bool close = false;      // close box instead of OK
        bool inclusive = true;   // 是 / 否
        bool fast = true;        // 快速 / 常规
    };

    PreImportDriver();
    // Answers, in order; a dialog with no answer queued is confirmed as
    // filled in.
    QQueue<Answer> answers;
    // How often the dialog came up, and how it was filled each time.
    int shown = 0;
    QList<QPair<bool, bool>> filledWith; // (是 checked, 快速 checked)
    // Called when the dialog comes up, with how it was filled.
    std::function<void(bool, bool)> onShown;

private:
    void poll();
    QTimer m_timer;
};

} // namespace qmtest
