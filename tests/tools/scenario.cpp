// Scenario runner: drives the main window offscreen from a line-based
// script and prints what the user would see. See README.md beside it.

#include "app/database.h"
#include "app/fpsetup.h"
#include "app/invoicetable.h"
#include "gui/mainform.h"
#include "gui/codefileimport.h"
#include "codelibs/texttablemodel.h"
#include "gui/unit_plkpmonitor.h"
#include "gui/datebox.h"
#include "gui/program.h"
#include "platform/numtext.h"
#include "platform/programfile.h"
#include "scriptedprompts.h"
#include "preimportdriver.h"
#include "mainformparts.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QXmlStreamReader>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QTextStream>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <map>

using namespace qm;

namespace {

void out(const QString &line)
{
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(int lineNo, const QString &why)
{
    std::fprintf(stderr, "scenario line %d: %s\n", lineNo, why.toUtf8().constData());
    std::exit(2);
}

// One line per shown text: backslash, CR and LF escaped.
QString escaped(const QString &s)
{
    QString r;
    for (QChar c : s) {
        if (c == QLatin1Char('\\'))
            r += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\r'))
            r += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            r += QStringLiteral("\\n");
        else if (c == QLatin1Char('"'))
            r += QStringLiteral("\\\"");
        else
            r += c;
    }
    return r;
}

QString quoted(const QString &s) { return QLatin1Char('"') + escaped(s) + QLatin1Char('"'); }

QString cell(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    default:
        return quoted(v.toString());
    }
}

// Prints every message box and file dialog as it comes up.
class EchoPrompts : public ScriptedPrompts {
public:
    Answer message(MsgKind kind, const QString &text, Buttons buttons, const QString &caption) override
    {
        out(QStringLiteral("shown ") + msgKindName(kind) + QStringLiteral(": ") + escaped(text));
        return ScriptedPrompts::message(kind, text, buttons, caption);
    }
    bool execute(FileDialog &dialog) override
    {
        out(QStringLiteral("dialog ") + (dialog.kind == FileDialog::Open ? QStringLiteral("open") : QStringLiteral("save"))
            + QStringLiteral(": ") + escaped(dialog.title));
        return ScriptedPrompts::execute(dialog);
    }
    bool browseFolder(QString &folder, const QString &caption) override
    {
        out(QStringLiteral("dialog folder: ") + escaped(caption));
        return ScriptedPrompts::browseFolder(folder, caption);
    }
};

struct Runner {
    TmainForm *form = nullptr;
    EchoPrompts prompts;
    qmtest::PreImportDriver preImport;
    QDir scenarioDir;

    QString path(const QString &p) const { return p.isEmpty() ? p : QDir::cleanPath(scenarioDir.absoluteFilePath(p)); }

    void printTable()
    {
        InvoiceTable *t = form->invoiceTable();
        out(QStringLiteral("table ") + QString::number(t->recordCount()));
        for (int r = 0; r < t->recordCount(); ++r) {
            QStringList items;
            for (int i = 0; i < InvoiceItemCount; ++i)
                items << cell(t->value(r, i));
            out(QStringLiteral("record ") + QString::number(r) + QStringLiteral(": ") + items.join(QStringLiteral(" | ")));
        }
    }
    void printTotals()
    {
        out(QStringLiteral("totals ") + quoted(parts(form).Edit_JeHJ->text()) + QLatin1Char(' ')
            + quoted(parts(form).Edit_JeBhsHJ->text()) + QLatin1Char(' ') + quoted(parts(form).Edit_SeHJ->text()));
    }
};

bool parseBool(const QString &v, bool &ok)
{
    ok = true;
    if (v == QLatin1String("1") || v == QLatin1String("yes") || v == QLatin1String("true"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("no") || v == QLatin1String("false"))
        return false;
    ok = false;
    return false;
}

// "\n" in a scenario value stands for a line break (remarks).
QString unescapedValue(const QString &v)
{
    QString r = v;
    r.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return r;
}

// The XML files of a folder with a digest of their bytes.
std::map<QString, QByteArray> xmlFilesIn(const QString &folder)
{
    std::map<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files[name] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }
    return files;
}

// Every element of an XML file (read with its declared encoding), one line
// each: its path of names, its attributes and its own text.
void printXml(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out(QStringLiteral("xml ") + quoted(path) + QStringLiteral(" unreadable"));
        return;
    }
    out(QStringLiteral("xml ") + quoted(QFileInfo(path).fileName()));
    QXmlStreamReader r(f.readAll());
    QStringList names;
    QList<QPair<QString, QString>> open; // line head, text
    auto flush = [&] {
        if (!open.isEmpty() && !open.last().first.isEmpty()) {
            out(open.last().first + QStringLiteral(" = ") + quoted(open.last().second));
            open.last().first.clear();
        }
    };
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            flush();
            names << r.name().toString();
            QString head = QStringLiteral("  ") + names.join(QLatin1Char('/'));
            for (const QXmlStreamAttribute &a : r.attributes())
                head += QLatin1Char(' ') + a.name().toString() + QLatin1Char('=') + quoted(a.value().toString());
            open.append({head, QString()});
        } else if (r.isCharacters() && !open.isEmpty() && (!r.isWhitespace() || r.text().contains(QLatin1Char('\r')))) {
            open.last().second += r.text().toString();
        } else if (r.isEndElement()) {
            flush();
            names.removeLast();
            open.removeLast();
        }
    }
    if (r.hasError())
        out(QStringLiteral("xml error: ") + r.errorString());
}

// The preview of an import window, rows with their "Error:" marks.
void printPreview(const CodeFileImportWindow &w)
{
    const TextTableModel *m = w.previewModel();
    out(QStringLiteral("preview ") + QString::number(m->rowCount()));
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << quoted(m->text(r, c));
        out(QStringLiteral("row %1: ").arg(r + 1) + cells.join(QStringLiteral(" | ")));
    }
}

// Both library tables, every column, in row order.
void printLibrary()
{
    for (const QString table : {QStringLiteral("qyspbm"), QStringLiteral("khxx")}) {
        QSqlQuery q = execSql(libraryDb(), QStringLiteral("select * from ") + table + QStringLiteral(" order by rowid"));
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c)
                cells << cell(q.value(c));
            rows << cells.join(QStringLiteral(" | "));
        }
        out(table + QLatin1Char(' ') + QString::number(rows.size()));
        for (int i = 0; i < rows.size(); ++i)
            out(QStringLiteral("entry %1: ").arg(i + 1) + rows.at(i));
    }
}

// Opens a code-file import from its menu item; once the window has staged
// its file, prints the preview and presses Save or Cancel.
void runCodeImport(TmainForm *form, bool goods, bool save)
{
    bool pressed = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *w = qobject_cast<CodeFileImportWindow *>(QApplication::activeModalWidget());
        if (!w || pressed || w->isStaging() || w->Timer1->isActive())
            return;
        pressed = true;
        printPreview(*w);
        if (save)
            w->Btn_SaveClick();
        else
            w->Btn_cancelClick();
        // A Save answered No leaves the window open: it is cancelled then.
        if (w->isVisible())
            w->Btn_cancelClick();
    });
    poll.start();
    (goods ? parts(form).menu_SPBM : parts(form).menu_KHXX)->trigger();
}

// Opens the result monitor with a folder and a range of days, scans, and
// prints its file list and both panes.
void runMonitor(TmainForm *form, const QString &folder, const QDate &first, const QDate &last)
{
    TForm_plkpMonitor monitor(form);
    monitor.fillFrom(FPSetup);
    monitor.show();
    monitor.findChild<QLineEdit *>(QStringLiteral("cxTextEdit_Result"))->setText(folder);
    monitor.findChild<DateBox *>(QStringLiteral("cxDateEdit_begin"))->setDate(first);
    monitor.findChild<DateBox *>(QStringLiteral("cxDateEdit_end"))->setDate(last);
    monitor.findChild<QPushButton *>(QStringLiteral("cxButton_scan"))->click();
    const QListWidget *files = monitor.findChild<QListWidget *>(QStringLiteral("cxListBox_file"));
    out(QStringLiteral("monitor files ") + QString::number(files->count()));
    for (int i = 0; i < files->count(); ++i)
        out(QStringLiteral("file %1: ").arg(i + 1) + quoted(files->item(i)->text()));
    for (const char *pane : {"cxMemo_log", "cxMemo_Error"}) {
        const QString text = monitor.findChild<QPlainTextEdit *>(QLatin1String(pane))->toPlainText();
        const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
        const QString name = QLatin1String(pane) == QLatin1String("cxMemo_log") ? QStringLiteral("log")
                                                                                : QStringLiteral("errors");
        out(name + QLatin1Char(' ') + QString::number(lines.size()));
        for (const QString &line : lines)
            out(name + QStringLiteral(": ") + quoted(line));
    }
    monitor.close();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never ask the real server from a scenario.
    if (qEnvironmentVariableIsEmpty("QUILLMARCH_SERVER"))
        qputenv("QUILLMARCH_SERVER", "http://127.0.0.1:9/");
    QApplication app(argc, argv);
    installWindowServices();
    if (argc != 3) {
        std::fprintf(stderr, "usage: scenario <program-folder> <scenario-file>\n");
        return 2;
    }
    const QString programFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString scenarioPath = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    QFile file(scenarioPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    setProgramFilePath(programFolder + QStringLiteral("/quillmarch.exe"));

    Runner run;
    run.scenarioDir = QFileInfo(scenarioPath).absoluteDir();
    ScopedPrompts scoped(&run.prompts);
    run.preImport.onShown = [](bool inclusive, bool fast) {
        out(QStringLiteral("shown preimport: ") + (inclusive ? QStringLiteral("yes ") : QStringLiteral("no "))
            + (fast ? QStringLiteral("fast") : QStringLiteral("normal")));
    };
    auto form = std::make_unique<TmainForm>();
    run.form = form.get();
    form->show();
    QApplication::processEvents();

    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString raw = in.readLine();
        ++lineNo;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int sp = line.indexOf(QLatin1Char(' '));
        const QString cmd = sp < 0 ? line : line.left(sp);
        const QString rest = sp < 0 ? QString() : line.mid(sp + 1).trimmed();
        const QStringList args = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);

        if (cmd == QLatin1String("file")) {
            run.prompts.files.enqueue(run.path(rest));
        } else if (cmd == QLatin1String("cancel")) {
            run.prompts.files.enqueue(QString());
        } else if (cmd == QLatin1String("filter")) {
            bool ok = false;
            const int index = rest.toInt(&ok);
            if (!ok)
                fail(lineNo, QStringLiteral("filter needs a number"));
            run.prompts.filterIndexes.enqueue(index);
        } else if (cmd == QLatin1String("answer")) {
            static const std::map<QString, Answer> answers = {{QStringLiteral("yes"), Answer::Yes},
                                                              {QStringLiteral("no"), Answer::No},
                                                              {QStringLiteral("ok"), Answer::Ok},
                                                              {QStringLiteral("cancel"), Answer::Cancel}};
            const auto it = answers.find(rest);
            if (it == answers.end())
                fail(lineNo, QStringLiteral("answer yes|no|ok|cancel"));
            run.prompts.answers.enqueue(it->second);
        } else if (cmd == QLatin1String("dialog")) {
            qmtest::PreImportDriver::Answer a;
            QStringList words = args;
            if (!words.isEmpty() && words.last() == QLatin1String("close")) {
                a.close = true;
                words.removeLast();
            }
            if (words.size() != 2 || !(words[0] == QLatin1String("yes") || words[0] == QLatin1String("no"))
                || !(words[1] == QLatin1String("fast") || words[1] == QLatin1String("normal")))
                fail(lineNo, QStringLiteral("dialog yes|no fast|normal [close]"));
            a.inclusive = words[0] == QLatin1String("yes");
            a.fast = words[1] == QLatin1String("fast");
            run.preImport.answers.enqueue(a);
        } else if (cmd == QLatin1String("set")) {
            if (args.size() < 1)
                fail(lineNo, QStringLiteral("set <name> <value>"));
            const QString name = args[0];
            const QString value = rest.mid(name.size()).trimmed();
            bool ok = true;
            if (name == QLatin1String("default-rate")) {
                parts(form).Edit_DefaultSlv->setText(value);
            } else if (name == QLatin1String("limit")) {
                const int index = value.toInt(&ok);
                if (ok)
                    parts(form).Combo_KPXE->setCurrentIndex(index);
            } else if (name == QLatin1String("read-file")) {
                parts(form).edReadFilename->setText(run.path(value));
            } else if (name == QLatin1String("buyer")) {
                parts(form).Edit_GFMC->setCurrentText(value);
            } else if (name == QLatin1String("buyer-taxno")) {
                parts(form).Edit_GFSH->setText(value);
            } else if (name == QLatin1String("buyer-address")) {
                parts(form).Edit_GFDZDH->setText(value);
            } else if (name == QLatin1String("buyer-bank")) {
                parts(form).Edit_YHZH->setText(value);
            } else if (name == QLatin1String("remarks")) {
                parts(form).Memo_Beizhu->setPlainText(unescapedValue(value));
            } else if (name == QLatin1String("code-version")) {
                parts(form).Edit_SPBMBBH->setText(value);
            } else if (name == QLatin1String("total-ex-tax")) {
                parts(form).Edit_JeBhsHJ->setText(value);
            } else {
                static const std::map<QString, QString TFPSetup::*> texts = {
                    {QStringLiteral("KPR"), &TFPSetup::KPR},
                    {QStringLiteral("Skr"), &TFPSetup::Skr},
                    {QStringLiteral("Fhr"), &TFPSetup::Fhr},
                    {QStringLiteral("XSF_MC"), &TFPSetup::XSF_MC},
                    {QStringLiteral("XSF_NSRSBH"), &TFPSetup::XSF_NSRSBH},
                    {QStringLiteral("XSF_DZDH"), &TFPSetup::XSF_DZDH},
                    {QStringLiteral("XSF_YHZH"), &TFPSetup::XSF_YHZH}};
                static const std::map<QString, int TFPSetup::*> numbers = {
                    {QStringLiteral("method_ZDFP"), &TFPSetup::method_ZDFP},
                    {QStringLiteral("Max_Line"), &TFPSetup::Max_Line},
                    {QStringLiteral("FPZL"), &TFPSetup::FPZL}};
                if (const auto t = texts.find(name); t != texts.end()) {
                    FPSetup.*(t->second) = value;
                    continue;
                }
                if (const auto n = numbers.find(name); n != numbers.end()) {
                    FPSetup.*(n->second) = value.toInt(&ok);
                    if (!ok)
                        fail(lineNo, QStringLiteral("bad value for ") + name);
                    if (name == QLatin1String("FPZL"))
                        form->applyExportButtonKind();
                    continue;
                }
                static const std::map<QString, bool TFPSetup::*> flags = {
                    {QStringLiteral("is_hanshuijia"), &TFPSetup::is_hanshuijia},
                    {QStringLiteral("is_Ksfs"), &TFPSetup::is_Ksfs},
                    {QStringLiteral("DrZdfm"), &TFPSetup::DrZdfm},
                    {QStringLiteral("ZdppSlv"), &TFPSetup::ZdppSlv},
                    {QStringLiteral("MsYorN"), &TFPSetup::MsYorN},
                    {QStringLiteral("ZDFP_ZDCF_SLZS"), &TFPSetup::ZDFP_ZDCF_SLZS}};
                const auto it = flags.find(name);
                if (it == flags.end())
                    fail(lineNo, QStringLiteral("unknown setting ") + name);
                FPSetup.*(it->second) = parseBool(value, ok);
            }
            if (!ok)
                fail(lineNo, QStringLiteral("bad value for ") + name);
        } else if (cmd == QLatin1String("import")) {
            if (!rest.isEmpty())
                run.prompts.files.enqueue(run.path(rest));
            out(QStringLiteral("== import"));
            parts(form).Btn_import->click();
        } else if (cmd == QLatin1String("export")) {
            // export paper|electronic: the menu items; export button: the button
            const QString folder = QFileInfo(run.prompts.files.isEmpty() ? parts(form).Edit_XMLFilename->text()
                                                                         : run.prompts.files.head())
                                       .absolutePath();
            const auto before = xmlFilesIn(folder);
            out(QStringLiteral("== export ") + rest);
            if (rest == QLatin1String("paper"))
                parts(form).MenuItem_zzfp->trigger();
            else if (rest == QLatin1String("electronic"))
                parts(form).MenuItem_dzfp->trigger();
            else if (rest == QLatin1String("button") && !parts(form).Btn_Export->menu())
                parts(form).Btn_Export->click();
            else if (rest == QLatin1String("button"))
                out(QStringLiteral("menu opened")); // a drop-down button only opens its menu
            else
                fail(lineNo, QStringLiteral("export paper|electronic|button"));
            for (const auto &[name, digest] : xmlFilesIn(folder)) {
                const auto old = before.find(name);
                if (old == before.end() || old->second != digest)
                    out(QStringLiteral("written ") + quoted(QDir(folder).filePath(name)));
            }
        } else if (cmd == QLatin1String("codes")) {
            if (args.size() < 2 || !(args[0] == QLatin1String("goods") || args[0] == QLatin1String("customers"))
                || !(args[1] == QLatin1String("save") || args[1] == QLatin1String("cancel")))
                fail(lineNo, QStringLiteral("codes goods|customers save|cancel [<path>]"));
            const QString path = rest.section(QLatin1Char(' '), 2).trimmed();
            if (!path.isEmpty())
                run.prompts.files.enqueue(run.path(path));
            out(QStringLiteral("== codes ") + args[0] + QLatin1Char(' ') + args[1]);
            runCodeImport(form.get(), args[0] == QLatin1String("goods"), args[1] == QLatin1String("save"));
        } else if (cmd == QLatin1String("monitor")) {
            // monitor <folder> <first day> <last day>, days as yyyy-MM-dd or "-"
            if (args.size() != 3)
                fail(lineNo, QStringLiteral("monitor <folder> <first day>|- <last day>|-"));
            auto day = [](const QString &text) {
                return text == QLatin1String("-") ? QDate() : QDate::fromString(text, Qt::ISODate);
            };
            out(QStringLiteral("== monitor"));
            runMonitor(form.get(), run.path(args[0]), day(args[1]), day(args[2]));
        } else if (cmd == QLatin1String("print")) {
            if (rest.isEmpty() || rest == QLatin1String("table"))
                run.printTable();
            if (rest.isEmpty() || rest == QLatin1String("totals"))
                run.printTotals();
            if (rest == QLatin1String("captions")) {
                InvoiceTable *t = form->invoiceTable();
                out(QStringLiteral("captions ") + quoted(t->caption(ItemPrice)) + QLatin1Char(' ')
                    + quoted(t->caption(ItemAmount)));
            }
            if (rest.startsWith(QLatin1String("xml ")))
                printXml(run.path(rest.mid(4).trimmed()));
            if (rest == QLatin1String("library"))
                printLibrary();
            if (rest == QLatin1String("files"))
                out(QStringLiteral("files ") + quoted(parts(form).edReadFilename->text()) + QLatin1Char(' ')
                    + quoted(parts(form).Edit_XMLFilename->text()));
        } else {
            fail(lineNo, QStringLiteral("unknown command ") + cmd);
        }
    }
    out(QStringLiteral("== end"));
    run.printTable();
    run.printTotals();
    if (run.prompts.unexpectedQuestions > 0)
        out(QStringLiteral("unanswered questions ") + QString::number(run.prompts.unexpectedQuestions));
    form.reset();
    return 0;
}
