// Texts longer than a spreadsheet cell holds, and elements with very many
// attributes, in code files and result files: a clear message naming the
// record, no crash, and the text never held whole.

#include "gui/codefileimport.h"
#include "codelibs/texttablemodel.h"
#include "gui/unit_khxx.h"
#include "gui/unit_shangpin.h"
#include "codelibsfixture.h"
#include "invoicefiles/resultfiles.h"
#include "scriptedprompts.h"
#include "platform/xmlfile.h"
#include "resultfilefixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using namespace qm;
using namespace qmtest;

namespace {

// Lists five inputs. The first three are code-file layouts imported through a window. The last two
// place the long text in a result file read by Analyze_Kpjg. The value travels through the data
// table as an int.
enum class Reader { GoodsAttributes, GoodsElements, Customers, ResultText, ResultAttribute };

// Peak resident memory of the process in KiB, and its reset to the
// current size, so that a read's own peak can be seen.
long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Looks for a line such as "VmHWM:   123456 kB". mid(6), trimmed and the first space-separated
    // word give 123456. The result is -1 if the file cannot be opened or has no such line.
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing "5" to clear_refs resets the peak resident size to the current size. This
    // returns false if the file cannot be opened or the write is short, and the callers then fail
    // their QVERIFY.
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

const QString Utf8Decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

// A code file of the reader's kind whose second record holds text.
QString codeFile(Reader reader, const QString &text)
{
    // Each layout puts the text in the second record: the MC attribute of the second R, the SPMC
    // element of the second BMXX, or the DZ attribute of the second customer R. The result kinds
    // never call this, so default serves Customers.
    switch (reader) {
    case Reader::GoodsAttributes:
        return Utf8Decl + "<Data TYPE=\"SPBIANMA\"><SPXX>\n<R MC=\"甲\" SPFLBM=\"1010101\"/>\n<R MC=\"" + text +
               "\" SPFLBM=\"1010102\"/>\n<R MC=\"丙\" SPFLBM=\"1010103\"/>\n</SPXX></Data>\n";
    case Reader::GoodsElements:
        return Utf8Decl + "<business id=\"SPBM\"><body>\n<BMXX><SPMC>甲</SPMC><SCBM>1010101</SCBM></BMXX>\n"
                          "<BMXX><SPMC>" + text + "</SPMC><SCBM>1010102</SCBM></BMXX>\n<a/><b/><c/>\n</body></business>\n";
    default:
        return Utf8Decl + "<Data TYPE=\"KEHUBIANMA\"><KHXX>\n<R MC=\"甲\"/>\n<R MC=\"乙\" DZ=\"" + text +
               "\"/>\n<R MC=\"丙\"/>\n</KHXX></Data>\n";
    }
}

} // namespace

class TestXmlLimits : public QObject {
    Q_OBJECT
private slots:
    void longTexts_data()
    {
        QTest::addColumn<int>("reader");
        QTest::addColumn<int>("length");
        const struct {
            const char *name;
            Reader reader;
        } readers[] = {{"goods MC attribute", Reader::GoodsAttributes},
                       {"goods SPMC element", Reader::GoodsElements},
                       {"customer DZ attribute", Reader::Customers},
                       {"result RETURNMSG text", Reader::ResultText},
                       {"result attribute", Reader::ResultAttribute}};
        for (const auto &r : readers) {
            // Three lengths per reader: exactly the limit, one character over, and 6000000
            // characters to watch memory. Five readers give 15 rows.
            for (const int length : {MaxXmlText, MaxXmlText + 1, 6000000})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(r.name)).arg(length)))
                    << int(r.reader) << length;
        }
    }
    void longTexts()
    {
        QFETCH(int, reader);
        QFETCH(int, length);
        const Reader kind = Reader(reader);
        const bool fits = length <= MaxXmlText;
        test::CodeLibsFixture fx;
        // Code 1010102 matches the second record's SPFLBM. The two old rows let a refused import
        // be checked for leaving earlier data in place.
        fx.addTaxCode(QStringLiteral("1010102"), QStringLiteral("乙类"));
        fx.exec(QStringLiteral("insert into ls_qyspbm(MC) values('旧商品')"));
        fx.exec(QStringLiteral("insert into ls_khxx(MC) values('旧客户')"));
        // Wide characters: the limit counts characters, not bytes.
        QString text(length, QChar(0x4E59));
        if (kind == Reader::ResultText || kind == Reader::ResultAttribute) {
            // RETURNMSG kind: the long text is the result message. Attribute kind: it sits in
            // attribute x of a NOTE element before the values, and the message is just "m".
            const QString values = kind == Reader::ResultText
                                       ? kpjgValues(QStringLiteral("9"), text)
                                       : QStringLiteral("    <NOTE x=\"") + text + "\"/>\n" +
                                             kpjgValues(QStringLiteral("9"), QStringLiteral("m"));
            const QString path = fx.writeFile(QStringLiteral("r.xml"), kpjgXml(values), "UTF-8");
            // Clearing and squeezing drop the test's own copy, so the measured peak belongs to the
            // reader.
            text.clear();
            text.squeeze();
            QVERIFY(resetPeak());
            const long before = peakKb();
            MonitorLines out;
            Analyze_Kpjg(path, out);
            // Both values are in KiB, so the read may raise the peak by less than 32 MiB.
            QVERIFY2(peakKb() - before < 32 * 1024, "the text was held whole");
            if (fits) {
                // Entry 1 of errors is the prefix followed by the message. Its length is the
                // prefix plus length for RETURNMSG, or plus 1 for "m" when the long text sits in
                // the attribute. For example, 32767 characters in RETURNMSG gives the prefix size
                // plus 32767.
                QCOMPARE(out.errors.value(1).size(), QStringLiteral("出错信息：").size() +
                                                         (kind == Reader::ResultText ? length : 1));
                return;
            }
            QCOMPARE(out.log.first(), QStringLiteral("文件格式错误，请检查该文件是否为开票结果文件！"));
            QCOMPARE(out.errors.size(), 1);
            QVERIFY2(QRegularExpression(QStringLiteral("^格式错误：") + QRegularExpression::escape(path) +
                                        QStringLiteral("（第%1行的文字超过32767个字符）$")
                                            .arg(kind == Reader::ResultText ? 9 : 4))
                         .match(out.errors.first())
                         .hasMatch(),
                     qPrintable(out.errors.first().left(200)));
            return;
        }

        const bool goods = kind != Reader::Customers;
        const QString path = fx.writeFile(QStringLiteral("f.xml"), codeFile(kind, text), "UTF-8");
        text.clear();
        text.squeeze();
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        std::unique_ptr<CodeFileImportWindow> w;
        // Both goods layouts use the goods window, which also gets the fixture's tax code
        // database. The customer layout uses the customer window.
        if (goods)
            w = std::make_unique<TForm_shangpin>(nullptr, path, fx.taxDb());
        else
            w = std::make_unique<TForm_khxx>(nullptr, path);
        QVERIFY(resetPeak());
        const long before = peakKb();
        // Runs the read and, when allowed, the import that would otherwise be started by the
        // window's timer.
        w->Timer1Timer();
        QVERIFY2(peakKb() - before < 32 * 1024, "the text was held whole");
        const QString table = goods ? QStringLiteral("ls_qyspbm") : QStringLiteral("ls_khxx");
        // The customer's long DZ text is checked in column DZDH.
        const QString column = goods ? QStringLiteral("MC") : QStringLiteral("DZDH");
        if (fits) {
            QCOMPARE(p.transcript(), QStringList());
            // The filter leaves out the first and third records. Only one row is expected, so the
            // fixture's old row is gone after a successful import. The text's length shows it was
            // stored whole.
            QCOMPARE(fx.rows("select length(" + column + ") from " + table + " where MC<>'甲' and MC<>'丙'"),
                     QStringList{QString::number(length)});
            return;
        }
        // The refusal names the record, counted from one, rather than a line.
        QCOMPARE(p.transcript(),
                 QStringList{"warning: 文件第2条记录中有超过32767个字符的文字（一个单元格最多容纳32767个字符），文件未导入！"});
        // Nothing staged; the rows of the earlier import stay.
        QCOMPARE(w->previewModel()->rowCount(), 0);
        QCOMPARE(fx.rows("select MC from " + table), QStringList{goods ? "旧商品" : "旧客户"});
    }

    // A long text outside the records is named by its line.
    void longTextOutsideRecords()
    {
        test::CodeLibsFixture fx;
        const QString path = fx.writeFile(QStringLiteral("f.xml"),
                                          Utf8Decl + "<Data TYPE=\"KEHUBIANMA\">\n<NOTE>" +
                                              QString(MaxXmlText + 1, QLatin1Char('x')) +
                                              "</NOTE>\n<KHXX><R MC=\"甲\"/></KHXX></Data>\n",
                                          "UTF-8");
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        TForm_khxx w(nullptr, path);
        w.Timer1Timer();
        QCOMPARE(p.transcript(),
                 QStringList{"warning: 文件第3行中有超过32767个字符的文字（一个单元格最多容纳32767个字符），文件未导入！"});
    }

    // UTF-16 files are watched as characters.
    void wideFiles_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("warning"); // empty: read
        QTest::newRow("text of a cell") << "<R MC=\"" + QString(MaxXmlText, QChar(0x4E59)) + "\"/>" << QString();
        QTest::newRow("text past a cell")
            << "<R MC=\"" + QString(MaxXmlText + 1, QChar(0x4E59)) + "\"/>"
            << "warning: 文件第2条记录中有超过32767个字符的文字（一个单元格最多容纳32767个字符），文件未导入！";
        // MC plus MaxXmlAttributes more attributes puts this record one past the cap.
        QString many = QStringLiteral("<R MC=\"甲\"");
        for (int i = 0; i < MaxXmlAttributes; ++i)
            many += QStringLiteral(" a%1=\"v\"").arg(i);
        QTest::newRow("attributes past the cap")
            << many + "/>" << "warning: 文件格式不正确！请检查是否是从【开票软件】导出的客户编码文件！";
    }
    void wideFiles()
    {
        QFETCH(QString, record);
        QFETCH(QString, warning);
        test::CodeLibsFixture fx;
        // The BOM and the UTF-16 declaration are written as UTF-16LE, so lengths must be counted
        // in characters of the decoded text.
        const QString path = fx.writeFile(QStringLiteral("kh.xml"),
                                          QStringLiteral("\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
                                                         "<Data TYPE=\"KEHUBIANMA\"><KHXX>\n<R MC=\"甲\"/>\n") +
                                              record + QStringLiteral("\n</KHXX></Data>\n"),
                                          "UTF-16LE");
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        TForm_khxx w(nullptr, path);
        w.Timer1Timer();
        if (warning.isEmpty()) {
            QCOMPARE(p.transcript(), QStringList());
            // Row 1 is the second customer, whose MC of exactly MaxXmlText characters must be
            // stored whole.
            QCOMPARE(fx.rows("select length(MC) from ls_khxx").value(1), QString::number(MaxXmlText));
        } else {
            QCOMPARE(p.transcript(), QStringList{warning});
        }
    }

    // No real file comes near the attribute cap; a file beyond it is not
    // of the kind, and is refused at once.
    void manyAttributes_data()
    {
        QTest::addColumn<int>("attributes");
        QTest::addColumn<bool>("read");
        // The cap itself must still be read. One past it, or far past it, must be refused.
        QTest::newRow("at the cap") << MaxXmlAttributes << true;
        QTest::newRow("one more") << MaxXmlAttributes + 1 << false;
        QTest::newRow("200000") << 200000 << false;
    }
    void manyAttributes()
    {
        QFETCH(int, attributes);
        QFETCH(bool, read);
        QString extra;
        // The loop starts at 2 because MC and NSRSBH are already two attributes, so R carries
        // exactly the given count. At the cap N, that is 2 + (N − 2) = N.
        for (int i = 2; i < attributes; ++i)
            extra += QStringLiteral(" a%1=\"v\"").arg(i);
        test::CodeLibsFixture fx;
        const QString codes = fx.writeFile(
            QStringLiteral("kh.xml"),
            Utf8Decl + "<Data TYPE=\"KEHUBIANMA\"><KHXX><R MC=\"甲\" NSRSBH=\"91\"" + extra + "/></KHXX></Data>",
            "UTF-8");
        ScriptedPrompts p;
        ScopedPrompts scope(&p);
        TForm_khxx w(nullptr, codes);
        w.Timer1Timer();
        if (read) {
            QCOMPARE(p.transcript(), QStringList());
            // NSRSBH is stored in column SH, and rows come back as values joined by "|".
            QCOMPARE(fx.rows("select MC, SH from ls_khxx"), QStringList{"甲|91"});
        } else {
            QCOMPARE(p.transcript(),
                     QStringList{"warning: 文件格式不正确！请检查是否是从【开票软件】导出的客户编码文件！"});
        }

        // a0 and a1 plus the same extra give the NOTE element the same attribute count. So the
        // result reader must also accept the cap and refuse anything beyond it.
        const QString result = fx.writeFile(
            QStringLiteral("r.xml"),
            kpjgXml(QStringLiteral("    <NOTE a0=\"v\" a1=\"v\"") + extra + "/>\n" +
                    kpjgValues(QStringLiteral("0000"), QStringLiteral("成功"))),
            "UTF-8");
        MonitorLines out;
        Analyze_Kpjg(result, out);
        // A result file that is read logs the request serial number first. A refused one logs the
        // format error instead.
        QCOMPARE(out.log.first(), read ? QStringLiteral("发票请求流水号：QM20261210000001")
                                       : QStringLiteral("文件格式错误，请检查该文件是否为开票结果文件！"));
    }
};

QTEST_MAIN(TestXmlLimits)
#include "tst_xmllimits.moc"
