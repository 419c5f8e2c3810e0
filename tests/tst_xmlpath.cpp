/*
 * Tests the xml path helpers with Qt Test tables, where each *_data slot adds rows and its
 * matching slot fetches the columns and compares the helper's result. QuoteSqlText is expected to
 * double only the ASCII apostrophe. FindChildNode is expected to match child names
 * case-sensitively and return a null node on failure. ReadXmlValue walks a path split on a
 * separator through a file written by the fixture, and returns a value, an empty string or the
 * text "error", or throws EReadError when the file cannot be loaded. withGbkDeclaration is
 * expected to rewrite GB2312-family encoding names in the XML declaration to GBK.
 */
#include "codelibs/xmlpath.h"
#include "codelibsfixture.h"
#include "platform/errors.h"
#include "platform/xmlfile.h"

#include <QtTest>

using namespace qm;

class TestXmlPath : public QObject {
    Q_OBJECT
private slots:
    void quoteSqlText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one apostrophe") << "O'Brien" << "O''Brien";
        QTest::newRow("two apostrophes") << "''" << "''''";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("none") << "北京甲公司" << "北京甲公司";
        // Lookalike quote characters, a double quote and a backslash pass through unchanged, so
        // only U+0027 is doubled.
        QTest::newRow("right single quote") << QString::fromUtf8("a\u2019b") << QString::fromUtf8("a\u2019b");
        QTest::newRow("fullwidth and double quote") << QString::fromUtf8("\uFF07\"\\") << QString::fromUtf8("\uFF07\"\\");
    }
    void quoteSqlText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(QuoteSqlText(text), expected);
    }

    void findChildNode()
    {
        QDomDocument doc;
        // The root holds a lowercase spxx, two SPXX siblings and a prefixed x:A, so one document
        // separates case, first-match order and prefixed names.
        QVERIFY(doc.setContent(QByteArray("<r><spxx/><SPXX n='1'/><SPXX n='2'/><x:A xmlns:x='u'/></r>")));
        const QDomNodeList children = doc.documentElement().childNodes();
        const QDomNode first = FindChildNode(children, QStringLiteral("SPXX"));
        // The first match in document order wins, so n is "1", not "2".
        QCOMPARE(first.toElement().attribute(QStringLiteral("n")), QStringLiteral("1"));
        QVERIFY(FindChildNode(children, QStringLiteral("Spxx")).isNull());
        // The name compared includes the prefix, so "x:A" is found.
        QVERIFY(FindChildNode(children, QStringLiteral("x:A")).isElement());
        // A failed search after a successful one finds nothing.
        QVERIFY(FindChildNode(children, QStringLiteral("KHXX")).isNull());
        // The first child spxx has no children, so searching its empty list yields a null node.
        QVERIFY(FindChildNode(doc.documentElement().firstChild().childNodes(), QStringLiteral("SPXX")).isNull());
    }

    void readXmlValue_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("expected");
        const QString gbk = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\n");
        QTest::newRow("goods kind") << gbk + "<Data TYPE=\"SPBIANMA\"><SPXX/></Data>" << "Data" << "TYPE" << "SPBIANMA";
        // A root that does not match the first step gives an empty string, not "error".
        QTest::newRow("other root") << gbk + "<business id=\"SPBM\"/>" << "Data" << "TYPE" << "";
        QTest::newRow("business id") << gbk + "<business id=\"SPBM\"/>" << "business" << "id" << "SPBM";
        // An absent attribute, an empty one, or one that differs only in case all return the
        // literal "error".
        QTest::newRow("no TYPE") << gbk + "<Data/>" << "Data" << "TYPE" << "error";
        QTest::newRow("empty TYPE") << gbk + "<Data TYPE=\"\"/>" << "Data" << "TYPE" << "error";
        QTest::newRow("attribute case") << gbk + "<Data type=\"X\"/>" << "Data" << "TYPE" << "error";
        QTest::newRow("element text") << gbk + "<Data><A>商品</A></Data>" << "Data|A" << "" << "商品";
        // An attribute name of only blanks counts as none, so the element's text is returned.
        QTest::newRow("blank attribute name") << gbk + "<Data><A>x</A></Data>" << "Data|A" << " \t" << "x";
        QTest::newRow("empty element") << gbk + "<Data><A/></Data>" << "Data|A" << "" << "";
        // Text is read only from an element without child elements, and the child B here turns the
        // result into "error".
        QTest::newRow("element with children") << gbk + "<Data><A><B/></A></Data>" << "Data|A" << "" << "error";
        // A step that is not found gives an empty string even though an attribute is named.
        QTest::newRow("missing step") << gbk + "<Data><A/></Data>" << "Data|Z" << "TYPE" << "";
        QTest::newRow("utf-8") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Data TYPE=\"客户\"/>" << "Data" << "TYPE" << "客户";
        // GB2312 is read as GBK: 喆 is outside GB2312.
        QTest::newRow("gb2312") << "<?xml version=\"1.0\" encoding=\"gb2312\"?><Data TYPE=\"喆\"/>" << "Data" << "TYPE" << "喆";
        QTest::newRow("GB_2312-80") << "<?xml version='1.0' encoding = 'GB_2312-80' ?><Data><A>堃镕</A></Data>" << "Data|A" << "" << "堃镕";
    }
    void readXmlValue()
    {
        QFETCH(QString, xml);
        QFETCH(QString, path);
        QFETCH(QString, attribute);
        QFETCH(QString, expected);
        test::CodeLibsFixture fx;
        // Every declaration without "UTF-8" is written as GBK, including the gb2312 rows, so their
        // characters must be read back through GBK.
        const char *encoding = xml.contains(QLatin1String("UTF-8")) ? "UTF-8" : "GBK";
        const QString file = fx.writeFile(QStringLiteral("f.xml"), xml, encoding);
        // The '|' separator splits "Data|A" into the steps Data then A.
        QCOMPARE(ReadXmlValue(file, path, attribute, QLatin1Char('|')), expected);
    }

    void readXmlValueLoadFailures_data()
    {
        QTest::addColumn<QString>("content"); // empty: no file at all
        QTest::newRow("missing file") << QString();
        QTest::newRow("not xml") << "just text";
        QTest::newRow("not well-formed") << "<Data TYPE=\"SPBIANMA\"><SPXX></Data>";
        // Content after the root element, placed after a long run of blanks, must still make the
        // load fail.
        QTest::newRow("content after the document") << "<Data TYPE=\"SPBIANMA\"/>" + QString(70000, ' ') + "<x/>";
        // Deep nesting is also expected to raise EReadError instead of returning a value.
        QTest::newRow("nested 150000 deep")
            << "<Data TYPE=\"SPBIANMA\">" + QString("<a>").repeated(150000) + QString("</a>").repeated(150000) + "</Data>";
    }
    void readXmlValueLoadFailures()
    {
        QFETCH(QString, content);
        test::CodeLibsFixture fx;
        // The missing-file row uses a path in the fixture directory that nothing writes.
        QString file = fx.dir() + QStringLiteral("/absent.xml");
        if (!content.isEmpty())
            file = fx.writeFile(QStringLiteral("bad.xml"), content);
        QVERIFY_THROWS_EXCEPTION(EReadError,
                                 ReadXmlValue(file, QStringLiteral("Data"), QStringLiteral("TYPE"), QLatin1Char('|')));
    }

    void gbkAliases_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("gb2312") << QByteArray("<?xml version=\"1.0\" encoding=\"gb2312\"?><a/>")
                                << QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><a/>");
        QTest::newRow("GB_2312-80, single quotes, blanks")
            << QByteArray("<?xml version='1.0' encoding = 'GB_2312-80'?>") << QByteArray("<?xml version='1.0' encoding = 'GBK'?>");
        // The byte-order mark bytes are kept as they are, and only the encoding value changes.
        QTest::newRow("EUC-CN after a byte-order mark") << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"EUC-CN\"?>")
                                                        << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GBK\"?>");
        // Names outside the GB2312 family, GB18030 included, are returned unchanged.
        QTest::newRow("utf-8 kept") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
                                    << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        QTest::newRow("gb18030 kept") << QByteArray("<?xml version=\"1.0\" encoding=\"GB18030\"?>")
                                      << QByteArray("<?xml version=\"1.0\" encoding=\"GB18030\"?>");
        // Only an encoding inside a leading <?xml ... ?> declaration is rewritten, and the same
        // text in an element attribute is left alone.
        QTest::newRow("no declaration") << QByteArray("<a encoding=\"gb2312\"/>") << QByteArray("<a encoding=\"gb2312\"/>");
        QTest::newRow("name outside the declaration") << QByteArray("<?xml version=\"1.0\"?><a encoding=\"gb2312\"/>")
                                                      << QByteArray("<?xml version=\"1.0\"?><a encoding=\"gb2312\"/>");
    }
    void gbkAliases()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, expected);
        // The comparison is byte for byte, so quote style and the blanks around '=' must survive
        // the rewrite.
        QCOMPARE(withGbkDeclaration(head), expected);
    }
};

// The moc include supplies the meta-object that Q_OBJECT needs for a class defined in a .cpp file,
// and the main runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestXmlPath)
#include "tst_xmlpath.moc"
