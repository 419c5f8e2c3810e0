// The import button on the main window: a list is read under the wait
// cursor, which is gone again once the import is over.

#include "app/invoicetable.h"
#include "gui/mainform.h"
#include "mainformfixture.h"
#include "preimportdriver.h"
#include "workbookmaker.h"
#include "mainformparts.h"

#include <QCursor>
#include <QGuiApplication>
#include <QtTest>

using namespace qm;

class TestMainFormImport : public QObject {
    Q_OBJECT
private slots:
    void waitCursorWhileReading()
    {
        MainFormFixture fx;
        TmainForm *w = fx.create();
        {
            // The maker lives only in this block, and save writes list.xlsx before the import
            // reads it.
            test::XlsxMaker maker;
            test::XlsxSheet &s = maker.addSheet(QStringLiteral("Sheet1"));
            const QStringList head = test::salesListHeader();
            for (int c = 0; c < head.size(); ++c)
                s.setString(0, c, head[c]);
            // Row 0 holds the header and row 1 is the single data row, giving one record after
            // import.
            s.setString(1, 0, QStringLiteral("鼠标"));
            s.setNumber(1, 3, 1);
            s.setNumber(1, 4, 113);
            s.setNumber(1, 5, 113);
            s.setNumber(1, 6, 0.13);
            QVERIFY(maker.save(fx.path(QStringLiteral("list.xlsx"))));
        }
        // The cursor each time the table changes.
        QList<int> shapes;
        // Runs on every model reset, insert or data change and logs the override cursor shape
        // then, or -1 when no override cursor is set.
        const auto record = [&shapes] {
            const QCursor *c = QGuiApplication::overrideCursor();
            shapes << (c ? int(c->shape()) : -1);
        };
        InvoiceTable *t = w->invoiceTable();
        connect(t, &QAbstractItemModel::modelReset, this, record);
        connect(t, &QAbstractItemModel::rowsInserted, this, record);
        connect(t, &QAbstractItemModel::dataChanged, this, record);

        qmtest::PreImportDriver pre;
        bool waitWhileAsked = true;
        pre.onShown = [&waitWhileAsked](bool, bool) { waitWhileAsked = QGuiApplication::overrideCursor() != nullptr; };
        fx.prompts.files.enqueue(fx.path(QStringLiteral("list.xlsx")));
        parts(w).Btn_import->click();
        QCOMPARE(t->recordCount(), 1);
        QVERIFY(!waitWhileAsked);
        QVERIFY(!shapes.isEmpty());
        // The wait cursor must be active during at least one table change and must be cleared once
        // the click returns.
        QVERIFY(shapes.contains(int(Qt::WaitCursor)));
        QVERIFY(!QGuiApplication::overrideCursor());
        fx.destroy();
    }
};

QTEST_MAIN(TestMainFormImport)
#include "tst_mainform_import.moc"
