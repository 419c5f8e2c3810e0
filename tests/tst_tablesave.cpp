// Saving a table as an .xls workbook and copying the list template.

#include "app/tablesave.h"
#include "gui/tableviewsave.h"
#include "platform/errors.h"
#include "scriptedprompts.h"
#include "openrecorder.h"
#include "xlsreadback.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using qm::test::XlsBook;
using qm::test::OpenRecorder;

// A model that notes the mouse pointer's shape whenever a cell is read.
class CursorWatchingModel : public QStandardItemModel {
public:
    mutable QList<int> shapes;
    QVariant data(const QModelIndex &index, int role) const override
    {
        const QCursor *c = QGuiApplication::overrideCursor();
        shapes << (c ? int(c->shape()) : -1);
        return QStandardItemModel::data(index, role);
    }
};

class TestTableSave : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    ScopedPrompts m_scoped{&m_prompts};
    OpenRecorder m_opened;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Goods lines as the invoice table holds them: integers, money as
    // numbers, quantities and rates as the texts they were read as.
    static void fill(QStandardItemModel &m)
    {
        m.setColumnCount(5);
        m.setHorizontalHeaderLabels({"序号", "商品名称", "数量", "金额(含税)", "税率"});
        const QList<QVariantList> rows{
            {1, "钢笔", "3", 30.5, "0.13"},
            {2, "A4纸", QVariant(), 1010101000000000000.0, "0.13"},
            {3, "订书机", "1.5", -0.01, QVariant()},
        };
        for (const auto &row : rows) {
            QList<QStandardItem *> items;
            for (const auto &v : row) {
                auto *item = new QStandardItem;
                item->setData(v, Qt::EditRole);
                items << item;
            }
            m.appendRow(items);
        }
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init()
    {
        m_prompts.clear();
        m_opened.urls.clear();
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("saved");
        QTest::newRow("other extension") << "/d/清单.txt" << "/d/清单.xls";
        QTest::newRow("no extension") << "/d/清单" << "/d/清单.xls";
        QTest::newRow("already xls") << "/d/清单.xls" << "/d/清单.xls";
        QTest::newRow("xlsx") << "/d/清单.XLSX" << "/d/清单.xls";
        QTest::newRow("dots in the name") << "/d/2024.1.清单.txt" << "/d/2024.1.清单.xls";
        QTest::newRow("dot in the folder only") << "/d.e/清单" << "/d.e/清单.xls";
        QTest::newRow("name starting with a dot") << "/d/.清单" << "/d/.清单.xls";
    }

    void fileName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, saved);
        QCOMPARE(xlsFileName(chosen), saved);
    }

    void modelCells_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("cell");
        QTest::newRow("caption") << 0 << 3 << "t:金额(含税)";
        QTest::newRow("integer") << 1 << 0 << XlsBook::number(1);
        QTest::newRow("goods name") << 1 << 1 << "t:钢笔";
        QTest::newRow("quantity stays text") << 1 << 2 << "t:3";
        QTest::newRow("money") << 1 << 3 << XlsBook::number(30.5);
        QTest::newRow("rate stays text") << 1 << 4 << "t:0.13";
        QTest::newRow("null") << 2 << 2 << "";
        QTest::newRow("big number") << 2 << 3 << XlsBook::number(1010101000000000000.0);
        QTest::newRow("negative") << 3 << 3 << XlsBook::number(-0.01);
    }

    void modelCells()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, cell);
        QStandardItemModel model;
        fill(model);
        const QString file = path("model.xls");
        SaveModelAsXls(model, file, QStringLiteral("开票销货清单"));
        XlsBook book(file);
        QVERIFY(book.ok());
        QCOMPARE(book.sheetName(0), QStringLiteral("开票销货清单"));
        QVERIFY(book.select(0));
        QCOMPARE(book.dimensions(), qMakePair(4u, 5u));
        QCOMPARE(book.cell(row, col), cell);
    }

    // As shown: sorted rows in display order, hidden columns left out.
    void viewOrder()
    {
        QStandardItemModel model;
        fill(model);
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setSortRole(Qt::EditRole);
        QTableView view;
        view.setModel(&proxy);
        view.setSortingEnabled(true);
        view.sortByColumn(3, Qt::DescendingOrder);
        view.setColumnHidden(4, true);
        const QString file = path("view.xls");
        SaveViewAsXls(view, file, QStringLiteral("s"));
        XlsBook book(file);
        QVERIFY(book.select(0));
        QCOMPARE(book.dimensions(), qMakePair(4u, 4u));
        QCOMPARE(book.cell(1, 1), QStringLiteral("t:A4纸"));
        QCOMPARE(book.cell(2, 1), QStringLiteral("t:钢笔"));
        QCOMPARE(book.cell(3, 1), QStringLiteral("t:订书机"));
        QCOMPARE(book.cell(3, 0), XlsBook::number(3));
    }

    void writeFailureReachesTheCaller()
    {
        QStandardItemModel model;
        fill(model);
        QVERIFY_THROWS_EXCEPTION(qm::Exception, SaveModelAsXls(model, path("missing/folder/x.xls"), "s"));
    }

    // The hourglass shows while the cells are written, and only then.
    void hourglassWhileWriting()
    {
        CursorWatchingModel model;
        fill(model);
        QVERIFY(!QGuiApplication::overrideCursor());
        SaveModelAsXls(model, path("cursor.xls"), QStringLiteral("s"));
        QVERIFY(!model.shapes.isEmpty());
        for (int shape : std::as_const(model.shapes))
            QCOMPARE(shape, int(Qt::WaitCursor));
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY_THROWS_EXCEPTION(qm::Exception, SaveModelAsXls(model, path("missing/folder/x.xls"), "s"));
        QVERIFY(!QGuiApplication::overrideCursor()); // a failed save gives the pointer back too
    }

    void templateChoice_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("name");
        QTest::newRow("Excel 2007 or newer") << int(Answer::Yes) << "开票清单模板.xlsx";
        QTest::newRow("older Excel") << int(Answer::No) << "开票清单模板.xls";
    }

    void templateChoice()
    {
        QFETCH(int, answer);
        QFETCH(QString, name);
        const QString program = path("program/");
        QDir().mkpath(program);
        write(program + name, "template " + name.toUtf8());
        const QString target = path("copy-" + name);
        m_prompts.answers << Answer(answer);
        m_prompts.files << target;

        TemplateCopy copy;
        QCOMPARE(copy.run(program), target);
        QCOMPARE(m_prompts.shown.size(), 1);
        QCOMPARE(m_prompts.shown[0].kind, MsgKind::Question);
        QCOMPARE(m_prompts.shown[0].buttons, Buttons::YesNo);
        QCOMPARE(m_prompts.shown[0].text, QStringLiteral("请问这电脑上安装的Excel的版本是2007或更新的版本吗?"));
        QCOMPARE(m_prompts.dialogs.size(), 1);
        const FileDialog &d = m_prompts.dialogs[0].dialog;
        QCOMPARE(d.fileName, name);
        QCOMPARE(d.filter, QStringLiteral("Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx"));
        QVERIFY(d.overwritePrompt);
        QCOMPARE(d.kind, FileDialog::Save);
        QCOMPARE(readAll(target), "template " + name.toUtf8());
        QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(target)});
    }

    // The folder of a copy is where the next one starts, until the program
    // ends: a new TemplateCopy starts on the desktop again.
    void rememberedFolder()
    {
        const QString program = path("program/");
        QDir().mkpath(program);
        write(program + TemplateCopy::oldTemplateName(), "old");
        QDir().mkpath(path("chosen"));
        TemplateCopy copy;
        m_prompts.files << path("chosen/a.xls") << path("chosen/b.xls");
        copy.run(program);
        copy.run(program);
        QCOMPARE(m_prompts.dialogs.size(), 2);
        QVERIFY(!m_prompts.dialogs[0].dialog.initialDir.isEmpty());
        QCOMPARE(m_prompts.dialogs[1].dialog.initialDir, path("chosen"));

        TemplateCopy restarted;
        m_prompts.files << QString();
        QVERIFY(restarted.run(program).isEmpty());
        QCOMPARE(m_prompts.dialogs[2].dialog.initialDir, m_prompts.dialogs[0].dialog.initialDir);
    }

    void cancelCopiesNothing()
    {
        const QString program = path("program/");
        QDir().mkpath(program);
        write(program + TemplateCopy::oldTemplateName(), "old");
        TemplateCopy copy;
        m_prompts.files << QString();
        QVERIFY(copy.run(program).isEmpty());
        QVERIFY(m_opened.urls.isEmpty());
        QVERIFY(copy.initialDir.size() > 0); // the desktop was offered
    }

    // A missing template leaves a file already at the chosen place as it
    // was (the copy reads the template before it replaces anything).
    void missingTemplateKeepsTarget()
    {
        const QString program = path("empty-program/");
        QDir().mkpath(program);
        const QString target = path("keep.xls");
        write(target, "user data");
        m_prompts.files << target;
        TemplateCopy copy;
        copy.run(program);
        QCOMPARE(readAll(target), QByteArray("user data"));
        QCOMPARE(m_prompts.shown.size(), 1); // only the question, no message
        QCOMPARE(m_opened.urls.size(), 1);
    }
};

QTEST_MAIN(TestTableSave)
#include "tst_tablesave.moc"
