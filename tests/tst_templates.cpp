// The two list templates the build puts beside the program: both readers
// see the header row of the nine columns the import reads, and nothing else.

#include "platform/workbook.h"

#include <QtTest>

using namespace qm;

class TestTemplates : public QObject {
    Q_OBJECT

private slots:
    void header_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << QStringLiteral("开票清单模板.xlsx");
        QTest::newRow("xls") << QStringLiteral("开票清单模板.xls");
    }

    void header()
    {
        QFETCH(QString, file);
        const QString path = qEnvironmentVariable("QM_BIN_DIR") + u'/' + file;
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QStringList captions{"商品名称", "规格型号", "计量单位", "数量", "单价",
                                   "金额", "税率", "税收分类编码", "折扣金额"};
        WorkbookReader reader;
        reader.setFileName(path);
        reader.read();
        QCOMPARE(reader.lastRow(), 0);
        QCOMPARE(reader.lastCol(), 8);
        ExcelApplication excel;
        excel.open(path);
        QCOMPARE(excel.usedRowCount(), 1);
        QCOMPARE(excel.usedColumnCount(), 9);
        for (int c = 0; c < captions.size(); ++c) {
            QCOMPARE(reader.cellText(c, 0), captions[c]);
            QCOMPARE(excel.cellValueText(1, c + 1), captions[c]);
        }
    }
};

QTEST_GUILESS_MAIN(TestTemplates)
#include "tst_templates.moc"
