// The standard dialogs in the seller's language.

#include "gui/program.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QtTest>

class TestQtTranslation : public QObject {
    Q_OBJECT
private slots:
    void chineseSystem()
    {
        if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm")))
            QSKIP("Qt's Chinese translations are not installed");
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
        QVERIFY(qm::installQtTranslation(QLocale(QLocale::Chinese, QLocale::China)));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
    }

    void languageWithoutTranslation()
    {
        QVERIFY(!qm::installQtTranslation(QLocale(QLocale::Zulu)));
    }
};

QTEST_GUILESS_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
