#include "mainformfixture.h"
#include "codelibsfixture.h"
#include "mainformparts.h"

#include "app/fpsetup.h"
#include "app/invoicetable.h"
#include "gui/mainform.h"
#include "gui/unit_options.h"
#include "gui/unit_confirm.h"
#include "gui/unit_plkpmonitor.h"
#include "platform/programfile.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QStringList>
#include <stdexcept>

namespace qm {

namespace {

// Runs statements on "data.dll" through a connection of the fixture's own.
void runOnTaxCodeFile(const QString &file, const QString &sql, const QVariantList &binds)
{
    const QString name = QStringLiteral("MainFormFixtureData");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

MainFormFixture::MainFormFixture()
{
    setProgramFilePath(m_dir.path() + QStringLiteral("/quillmarch"));
    qputenv("QUILLMARCH_SERVER", "http://127.0.0.1:9/");
    FPSetup = TFPSetup();
    ListIncludesTax = true;
    runOnTaxCodeFile(path(QStringLiteral("data.dll")),
                     QStringLiteral("CREATE TABLE ssflbm(SPBM TEXT, SPMC TEXT, SPJC TEXT, SL TEXT)"), {});
    addTaxCode(QStringLiteral("1010101"), QStringLiteral("谷物"), QStringLiteral("谷物"), QStringLiteral("0.09"));
    addTaxCode(QStringLiteral("1090101"), QStringLiteral("钢材"), QStringLiteral("黑色金属冶炼压延品"),
               QStringLiteral("0.13"));
    addTaxCode(QStringLiteral("304080101"), QStringLiteral("软件开发服务"), QStringLiteral("信息技术服务"),
               QStringLiteral("0.06"));
}

MainFormFixture::~MainFormFixture()
{
    destroy();
    setProgramFilePath(QString());
    qunsetenv("QUILLMARCH_SERVER");
}

QString MainFormFixture::dir() const { return m_dir.path() + QLatin1Char('/'); }

QString MainFormFixture::path(const QString &name) const { return dir() + name; }

QString MainFormFixture::writeGbk(const QString &name, const QString &xml) const
{
    return test::writeTextFile(path(name), QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\n") + xml);
}

void MainFormFixture::addTaxCode(const QString &spbm, const QString &spmc, const QString &spjc, const QString &sl)
{
    runOnTaxCodeFile(path(QStringLiteral("data.dll")),
                     QStringLiteral("INSERT INTO ssflbm(SPBM, SPMC, SPJC, SL) VALUES (?, ?, ?, ?)"),
                     {spbm, spmc, spjc, sl});
}

QString MainFormFixture::iniPath() const { return TmainForm::settingsFilePath(); }

void MainFormFixture::writeIni(const QString &text)
{
    QFile f(iniPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the settings file");
    f.write(text.toUtf8());
}

QString MainFormFixture::iniText() const
{
    QFile f(iniPath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

TmainForm *MainFormFixture::create()
{
    destroy();
    m_form = std::make_unique<TmainForm>();
    return m_form.get();
}

void MainFormFixture::destroy() { m_form.reset(); }

std::unique_ptr<QWidget> MainFormFixture::createDialog(const QString &name) const
{
    if (name == QLatin1String("options"))
        return std::make_unique<TForm_options>(m_form.get());
    if (name == QLatin1String("monitor"))
        return std::make_unique<TForm_plkpMonitor>(m_form.get());
    if (name == QLatin1String("confirm"))
        return std::make_unique<TForm_msgbox>(m_form.get());
    return nullptr;
}

void MainFormFixture::fillExportableLine() const
{
    InvoiceTable *t = m_form->invoiceTable();
    t->beginUpdate();
    t->setRecordCount(1);
    t->setValue(0, ItemSeq, 1);
    t->setValue(0, ItemName, QStringLiteral("鼠标"));
    t->setValue(0, ItemQuantity, QStringLiteral("1"));
    t->setValue(0, ItemPrice, QStringLiteral("113"));
    t->setValue(0, ItemAmount, 113.0);
    t->setValue(0, ItemRate, QStringLiteral("0.13"));
    t->setValue(0, ItemCode, QStringLiteral("1090511"));
    t->endUpdate();
    ListIncludesTax = true;
    parts(m_form.get()).Edit_JeBhsHJ->setText(QStringLiteral("100.00"));
    FPSetup.KPR = QStringLiteral("张开票");
    FPSetup.XSF_MC = QStringLiteral("南京示例商贸有限公司");
}

} // namespace qm
