#pragma once
// Catches what the program asks the desktop to open (files, web addresses)
// instead of starting other programs during the tests.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace qm::test {

class OpenRecorder : public QObject {
    Q_OBJECT
public:
    explicit OpenRecorder(const QString &scheme = QStringLiteral("file")) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~OpenRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }

private:
    QString m_scheme;
};

} // namespace qm::test
