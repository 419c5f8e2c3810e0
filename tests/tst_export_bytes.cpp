// Every file of the generated lists, paper and electronic, in both tax modes
// and with each split method, byte for byte as recorded, and the goods
// library as the export left it. The other export tests check their files
// the same way through the fixture.

#include "exportfixture.h"

#include <QtTest>

using namespace qm;

class TestExportBytes : public QObject {
    Q_OBJECT
private slots:
    void generatedLists_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("includesTax");
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("wholeQuantities");
        for (int kind : {int(PaperInvoice), int(ElectronicInvoice)}) {
            for (bool incl : {true, false}) {
                const QByteArray name = QByteArray(kind == PaperInvoice ? "paper" : "electronic")
                    + (incl ? ", tax included" : ", tax excluded");
                QTest::newRow(name + ", sequential") << kind << incl << 1 << false;
                QTest::newRow(name + ", whole quantities") << kind << incl << 2 << true;
                QTest::newRow(name + ", fractional quantities") << kind << incl << 2 << false;
            }
        }
    }
    void generatedLists()
    {
        QFETCH(int, kind);
        QFETCH(bool, includesTax);
        QFETCH(int, method);
        QFETCH(bool, wholeQuantities);
        ExportFixture f;
        f.digestRequired = true;
        fillGeneratedList(f, 10000, includesTax, method, wholeQuantities);
        f.setup.Max_Line = kind == PaperInvoice ? 2000 : 100;
        const ExportResult r = f.run(kind, f.path(QStringLiteral("list.xml")), {Answer::Yes});
        QVERIFY(r.completed);
        QVERIFY(r.invoices > 30);
    }
};

QTEST_GUILESS_MAIN(TestExportBytes)
#include "tst_export_bytes.moc"
