// Start-up of the main window against a real library database and a local
// version server: the code-table version, the database layout and what a
// failed creation step leaves behind. smokeUnderX runs only on a real X
// server (its own CTest entry starts one through xvfb-run).

#include "app/database.h"
#include "app/fpsetup.h"
#include "gui/mainform.h"
#include "app/versionservice.h"
#include "localhttpserver.h"
#include "mainformfixture.h"
#include "mainformparts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>
#include <unistd.h>

using namespace qm;
using qm::test::LocalHttpServer;

namespace {

const QString kVersionPath = QStringLiteral("/GetSSFLBMVer.php");

// The tables and indexes a file holds, by "type name", sorted.
QStringList schemaOf(const QString &file)
{
    QStringList objects;
    const QString name = QStringLiteral("StartupSchemaProbe");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select type, name from sqlite_master where type in ('table', 'index')"))) {
                while (q.next())
                    objects << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    objects.sort();
    return objects;
}

// Runs statements on a database file through a connection of its own.
void runOn(const QString &file, const QStringList &statements)
{
    const QString name = QStringLiteral("StartupSetup");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QStringList kFullLayout = {
    QStringLiteral("index idx_khxx"), QStringLiteral("index idx_qyspbm"), QStringLiteral("table khxx"),
    QStringLiteral("table ls_khxx"),  QStringLiteral("table ls_qyspbm"),  QStringLiteral("table qyspbm"),
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    LocalHttpServer *m_server = nullptr;

private slots:
    void init()
    {
        m_server = new LocalHttpServer;
        QVERIFY(m_server->start());
    }
    void cleanup()
    {
        delete m_server;
        m_server = nullptr;
        setCodeTableVersionTimeout(30000);
    }

    void storedVersionAgainstTheService_data()
    {
        QTest::addColumn<QString>("stored"); // null: no settings file
        QTest::addColumn<int>("status");     // 0: nothing listens
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        const QByteArray v42 = "{\"SSFLBMVer\":\"42.0\"}";
        QTest::newRow("41.0 raised to the answer") << "41.0" << 200 << v42 << "42.0";
        QTest::newRow("9.0 sorts after 42.0") << "9.0" << 200 << v42 << "9.0";
        QTest::newRow("100.0 sorts before 42.0") << "100.0" << 200 << v42 << "42.0";
        QTest::newRow("answer 43.0 raises 42.0") << "42.0" << 200 << QByteArray("{\"SSFLBMVer\":\"43.0\"}") << "43.0";
        QTest::newRow("number member") << QString() << 200 << QByteArray("{\"SSFLBMVer\": 43}") << "43";
        QTest::newRow("service down") << "30.0" << 0 << QByteArray() << "42.0";
        QTest::newRow("404") << QString() << 404 << QByteArray("<h1>Not Found</h1>") << "42.0";
        QTest::newRow("html with 200") << QString() << 200 << QByteArray("<html><body>busy</body></html>") << "42.0";
        QTest::newRow("object without the member") << QString() << 200 << QByteArray("{\"ver\":\"43.0\"}") << "42.0";
    }
    void storedVersionAgainstTheService()
    {
        QFETCH(QString, stored);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        MainFormFixture fx;
        if (!stored.isNull())
            fx.writeIni(QStringLiteral("[FPSetup]\nSPBMBBH=%1\n").arg(stored));
        if (status == 0) {
            qputenv("QUILLMARCH_SERVER",
                    QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::closedPort()).toUtf8());
        } else {
            m_server->setReply(kVersionPath, status, body,
                               body.startsWith('{') ? QByteArray("application/json") : QByteArray("text/html"));
            qputenv("QUILLMARCH_SERVER", m_server->baseUrl().toUtf8());
        }
        TmainForm *f = fx.create();
        QCOMPARE(parts(f).Edit_SPBMBBH->text(), expected);
        QVERIFY2(fx.prompts.shown.isEmpty(), qPrintable(fx.prompts.transcript().join('\n')));
        if (status != 0)
            QCOMPARE(m_server->requestCount(kVersionPath), 1);
        fx.destroy();
        const QRegularExpression saved(QStringLiteral("^SPBMBBH=%1\r?$").arg(QRegularExpression::escape(expected)),
                                       QRegularExpression::MultilineOption);
        QVERIFY2(fx.iniText().contains(saved), qPrintable(fx.iniText()));
    }

    void silentServerIsGivenUp()
    {
        MainFormFixture fx;
        m_server->setNeverAnswer(true);
        qputenv("QUILLMARCH_SERVER", m_server->baseUrl().toUtf8());
        setCodeTableVersionTimeout(400);
        QElapsedTimer t;
        t.start();
        TmainForm *f = fx.create();
        const qint64 took = t.elapsed();
        QVERIFY2(took >= 350 && took < 10000, qPrintable(QString::number(took)));
        QCOMPARE(m_server->requestCount(kVersionPath), 1);
        QCOMPARE(parts(f).Edit_SPBMBBH->text(), QStringLiteral("42.0"));
        QVERIFY(fx.prompts.shown.isEmpty());
        // The rest of the creation ran: the library database is ready.
        QCOMPARE(schemaOf(fx.path(QStringLiteral("custom.dll"))), kFullLayout);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
    }

    void libraryDatabaseIsCreatedOnce()
    {
        MainFormFixture fx;
        const QString custom = fx.path(QStringLiteral("custom.dll"));
        QVERIFY(!QFile::exists(custom));
        fx.create();
        QCOMPARE(schemaOf(custom), kFullLayout);
        QVERIFY(fx.prompts.shown.isEmpty());

        // A goods row joins the tax-code table right away.
        execSql(libraryDb(), QStringLiteral("insert into qyspbm(MC, SSFLBM, SL) values (?, ?, ?)"),
                {QStringLiteral("螺纹钢"), QStringLiteral("1090101"), QStringLiteral("0.13")});
        const QString joined =
            selectText(libraryDb(),
                       QStringLiteral("select s.SPMC from qyspbm q join data.ssflbm s on s.SPBM = q.SSFLBM where q.MC = ?"),
                       {QStringLiteral("螺纹钢")});
        QCOMPARE(joined, QStringLiteral("钢材"));
        fx.destroy();

        // The second start creates nothing, keeps the row and attaches again.
        runOn(custom, {QStringLiteral("create table marker(x)")});
        fx.create();
        QStringList withMarker = kFullLayout;
        withMarker << QStringLiteral("table marker");
        withMarker.sort();
        QCOMPARE(schemaOf(custom), withMarker);
        QCOMPARE(selectText(libraryDb(), QStringLiteral("select count(*) from qyspbm q join data.ssflbm s "
                                                        "on s.SPBM = q.SSFLBM")),
                 QStringLiteral("1"));
        QVERIFY(fx.prompts.shown.isEmpty());
    }

    void failedDatabaseStepStopsTheCreation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("layoutAfter"); // empty: not checked

        QTest::newRow("not a database") << "garbage" << QStringList();
        QTest::newRow("a folder in place of the file") << "folder" << QStringList();
        QTest::newRow("program folder without write access") << "readonly" << QStringList();
        // khxx is a view: its creation fails, so ls_khxx is never made.
        QTest::newRow("customer library cannot be created")
            << "view" << QStringList{QStringLiteral("index idx_qyspbm"), QStringLiteral("table ls_qyspbm"),
                                     QStringLiteral("table qyspbm")};
    }
    void failedDatabaseStepStopsTheCreation()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, layoutAfter);
        MainFormFixture fx;
        const QString custom = fx.path(QStringLiteral("custom.dll"));
        fx.writeIni(QStringLiteral("[FPSetup]\nKPR=王五\n"));
        QByteArray before;
        if (kind == QLatin1String("garbage")) {
            QFile f(custom);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 4096; ++i)
                before.append(char((i * 37 + 11) & 0xff));
            f.write(before);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(custom));
        } else if (kind == QLatin1String("readonly")) {
            if (geteuid() == 0)
                QSKIP("running as root: folder permissions are not enforced (the folder row covers this path)");
            QVERIFY(QFile::setPermissions(fx.dir(), QFile::ReadOwner | QFile::ExeOwner));
        } else if (kind == QLatin1String("view")) {
            runOn(custom, {QStringLiteral("create view khxx as select '甲公司' as MC")});
        }

        TmainForm *f = fx.create();
        if (kind == QLatin1String("readonly"))
            QFile::setPermissions(fx.dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // One error box from the default handler, not the attach message.
        QCOMPARE(fx.prompts.shown.size(), 1);
        QCOMPARE(fx.prompts.shown[0].kind, MsgKind::Error);
        QVERIFY(!fx.prompts.shown[0].text.isEmpty());
        QVERIFY(!fx.prompts.shown[0].text.contains(QStringLiteral("以管理员身份")));
        // The steps before the databases ran; the customer list is there, empty.
        QCOMPARE(FPSetup.KPR, QStringLiteral("王五"));
        QCOMPARE(parts(f).Edit_SPBMBBH->text(), QStringLiteral("42.0"));
        QVERIFY(parts(f).DataLst.isEmpty());
        if (!layoutAfter.isEmpty())
            QCOMPARE(schemaOf(custom), layoutAfter);
        if (!before.isEmpty())
            QCOMPARE(readAll(custom), before); // a damaged file is left as it was

        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        fx.destroy();
        QVERIFY(fx.iniText().contains(QStringLiteral("KPR=王五")));
    }

    // On a real X server: the window opens with every Chinese caption
    // drawable and keeps its minimum outer size against the window manager.
    void smokeUnderX()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server (run through xvfb-run with QT_QPA_PLATFORM=xcb)");
        MainFormFixture fx;
        TmainForm *f = fx.create();
        QVERIFY(fx.prompts.shown.isEmpty());
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));

        // Every visible caption with Chinese text: shown, and its font has the glyphs.
        const auto hasHan = [](const QString &s) {
            return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
        };
        const auto drawable = [](const QWidget *w, const QString &s) {
            const QFontMetrics fm(w->font());
            for (QChar c : s) {
                if (c.unicode() > 127 && !fm.inFont(c))
                    return false;
            }
            return true;
        };
        QStringList captions;
        for (QWidget *w : f->findChildren<QWidget *>()) {
            QString text;
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                text = b->text();
            else if (auto *l = qobject_cast<QLabel *>(w))
                text = l->text();
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                text = g->title();
            if (!hasHan(text) || w->isHidden() || qobject_cast<QMenu *>(w->window()))
                continue;
            QVERIFY2(w->isVisible() && w->width() > 0 && w->height() > 0, qPrintable(w->objectName()));
            QVERIFY2(drawable(w, text), qPrintable(w->objectName() + QLatin1Char(' ') + text));
            captions << text;
        }
        for (int i = 0; i < parts(f).cxGrid1->count(); ++i) {
            QVERIFY(drawable(parts(f).cxGrid1, parts(f).cxGrid1->tabText(i)));
            captions << parts(f).cxGrid1->tabText(i);
        }
        for (const char *expected : {"导入销货清单", "复制模板", "导入编码", "生成开票文件", "操作说明", "自动赋码",
                                     "开票监控", "发 票 信 息", "购货单位", "开票设置", "金额、税额", "备注",
                                     "纳税人识别号：", "默认税率：", "发票开票限额：", "商品编码版本：", "更多设置",
                                     "含税金额：", "不含税金额：", "税额：", "开票销货清单", "自定义商品编码",
                                     "客户编码信息"})
            QVERIFY2(captions.contains(QString::fromUtf8(expected)), expected);

        // The window manager's frame counts towards the minimum outer size.
        f->resize(500, 400);
        QTest::qWait(300);
        QVERIFY2(f->frameGeometry().width() >= 936 && f->frameGeometry().height() >= 701,
                 qPrintable(QStringLiteral("%1 x %2").arg(f->frameGeometry().width()).arg(f->frameGeometry().height())));

        const QString shot = qEnvironmentVariable("QM_SCREENSHOT");
        if (!shot.isEmpty()) {
            f->resize(920, 662);
            QTest::qWait(300);
            QVERIFY(f->grab().save(shot));
        }
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
