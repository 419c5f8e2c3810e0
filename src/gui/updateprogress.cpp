#include "gui/updateprogress.h"

#include "app/versionservice.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>

namespace qm {

namespace {

class ProgressWindow : public DownloadProgress {
public:
    ProgressWindow(const QString &version, const std::function<void()> &cancel)
        : m_dialog(new QProgressDialog(QStringLiteral("正在下载新版本 V%1……").arg(version), QStringLiteral("取消"), 0, 0))
    {
        m_dialog->setWindowTitle(QStringLiteral("Quillmarch 更新"));
        m_dialog->setWindowModality(Qt::NonModal); // the main window stays usable
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        QObject::connect(m_dialog, &QProgressDialog::canceled, m_dialog, cancel);
        m_dialog->show();
    }
    ~ProgressWindow() override { delete m_dialog; }
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    void setProgress(qint64 received, qint64 total) override
    {
        if (!m_dialog)
            return;
        // The dialog counts in int: show kilobytes.
        if (total > 0) {
            m_dialog->setMaximum(int(total / 1024) + 1);
            m_dialog->setValue(int(qMin(received, total) / 1024));
        } else {
            m_dialog->setMaximum(0);
        }
    }

private:
    QPointer<QProgressDialog> m_dialog;
};

} // namespace

void installUpdateProgress()
{
    setDownloadProgressFactory([](const QString &version, const std::function<void()> &cancel)
                                   -> std::unique_ptr<DownloadProgress> {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return nullptr;
        return std::make_unique<ProgressWindow>(version, cancel);
    });
}

} // namespace qm
