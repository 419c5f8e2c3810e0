// Characters no XML 1.0 file can hold, in every kind of text the export
// writes, paper and electronic: the export refuses before it asks for a
// file, naming the row and column or the box; no file is written, nothing
// is learned, and no "?" ever stands in for a character.

#include "exportfixture.h"
#include "invoicefiles/exportkpwj.h"
#include "invoicefiles/xmltree.h"
#include "platform/trimtext.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace qm;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Where a text goes: a table cell or a box of the window or settings.
enum class Field {
    Name, Model, Unit, Quantity, Rate, Code,
    BuyerName, BuyerTaxNo, BuyerAddress, BuyerBank,
    SellerName, SellerTaxNo, SellerAddress, SellerBank,
    Drawer, Payee, Reviewer, Remarks, CodeVersion
};

struct FieldCase {
    Field field;
    const char *tag;
    const char *place;  // how the message names it
    bool paperWrites;   // the paper file holds it
};

const FieldCase kFields[] = {
    {Field::Name, "goods name", "开票清单第2行的【商品名称】", true},
    {Field::Model, "model", "开票清单第2行的【规格型号】", true},
    {Field::Unit, "unit", "开票清单第2行的【计量单位】", true},
    {Field::Quantity, "quantity", "开票清单第2行的【数量】", true},
    {Field::Rate, "rate", "开票清单第2行的【税率】", true},
    {Field::Code, "tax code", "开票清单第2行的【税收分类编码】", true},
    {Field::BuyerName, "buyer name", "【购货单位名称】", true},
    {Field::BuyerTaxNo, "buyer tax number", "【购货单位纳税人识别号】", true},
    {Field::BuyerAddress, "buyer address", "【购货单位地址、电话】", true},
    {Field::BuyerBank, "buyer bank", "【购货单位开户行及账号】", true},
    {Field::SellerName, "seller name", "【销售方名称】", false},
    {Field::SellerTaxNo, "seller tax number", "【销售方税号】", false},
    {Field::SellerAddress, "seller address", "【销售方地址、电话】", false},
    {Field::SellerBank, "seller bank", "【销售方开户行及账号】", false},
    {Field::Drawer, "drawer", "【开票人】", false},
    {Field::Payee, "payee", "【收款人】", true},
    {Field::Reviewer, "reviewer", "【复核人】", true},
    {Field::Remarks, "remarks", "【备注】", true},
    {Field::CodeVersion, "code version", "【商品编码版本】", true},
};

struct BadChar {
    const char *tag;
    char16_t code;
};

const BadChar kChars[] = {
    {"U+0001", 0x0001}, {"U+000B", 0x000B}, {"U+001F", 0x001F}, {"U+FFFE", 0xFFFE},
    {"U+FFFF", 0xFFFF}, {"high half", 0xD83D}, {"low half", 0xDE00},
};

// The text a field gets: an ordinary one with the character in the middle.
void put(ExportFixture &f, QList<ExportRow> &rows, Field field, const QString &c)
{
    ExportRow &r = rows[1];
    switch (field) {
    case Field::Name: r.name = QStringLiteral("键") + c + QStringLiteral("盘"); break;
    case Field::Model: r.ggxh = QStringLiteral("K") + c + QStringLiteral("1"); break;
    case Field::Unit: r.unit = QStringLiteral("个") + c; break;
    case Field::Quantity: r.quantity = QStringLiteral("1") + c; break;
    case Field::Rate: r.rate = QStringLiteral("0.13") + c; break;
    case Field::Code: r.code = QStringLiteral("109") + c + QStringLiteral("0511"); break;
    case Field::BuyerName: f.in.buyerName += c; break;
    case Field::BuyerTaxNo: f.in.buyerTaxNo += c; break;
    case Field::BuyerAddress: f.in.buyerAddress = c + f.in.buyerAddress; break;
    case Field::BuyerBank: f.in.buyerBank += c; break;
    case Field::SellerName: f.setup.XSF_MC += c; break;
    case Field::SellerTaxNo: f.setup.XSF_NSRSBH += c; break;
    case Field::SellerAddress: f.setup.XSF_DZDH += c; break;
    case Field::SellerBank: f.setup.XSF_YHZH += c; break;
    case Field::Drawer: f.setup.KPR += c; break;
    case Field::Payee: f.setup.Skr += c; break;
    case Field::Reviewer: f.setup.Fhr += c; break;
    case Field::Remarks: f.in.remarksLines = {QStringLiteral("第一行"), QStringLiteral("第") + c + QStringLiteral("二行")}; break;
    case Field::CodeVersion: f.in.codeVersionText += c; break;
    }
}

// The bytes of a file after its declaration line.
QByteArray fileBody(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("?");
    const QByteArray all = f.readAll();
    return all.mid(all.indexOf('\n') + 1);
}

} // namespace

class TestExportCharacters : public QObject {
    Q_OBJECT

private slots:
    void unwritableCharacters_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("written");
        for (int kind : {PaperInvoice, ElectronicInvoice}) {
            for (const FieldCase &fc : kFields) {
                for (const BadChar &bc : kChars) {
                    const bool written = kind == ElectronicInvoice || fc.paperWrites;
                    QTest::addRow("%s, %s, %s", kind == PaperInvoice ? "paper" : "electronic", fc.tag, bc.tag)
                        << kind << int(fc.field) << int(bc.code) << QString::fromUtf8(fc.place) << written;
                }
            }
        }
    }
    void unwritableCharacters()
    {
        QFETCH(int, kind);
        QFETCH(int, field);
        QFETCH(int, code);
        QFETCH(QString, place);
        QFETCH(bool, written);
        ExportFixture f;
        QList<ExportRow> rows = {exportRow(QStringLiteral("鼠标"), QStringLiteral("1"), QStringLiteral("113"), 113),
                                 exportRow(QStringLiteral("键盘"), QStringLiteral("2"), QStringLiteral("113"), 226)};
        const QString c = QString(QChar(char16_t(code)));
        put(f, rows, Field(field), c);
        f.setRows(rows);
        f.in.totalExTaxText = QStringLiteral("300.00");
        const QString file = f.path(QStringLiteral("out.xml"));
        const ExportResult r = f.run(kind, file);

        if (written) {
            // Refused before the save dialog: nothing written or learned.
            const QString hex = QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
            QCOMPARE(f.prompts.transcript(),
                     QStringList{QStringLiteral("error: ") + place + QStringLiteral("含有开票文件不能容纳的字符（U+") + hex
                                 + QStringLiteral("），无法生成开票文件！请删除该字符后再试。")});
            QVERIFY(f.prompts.dialogs.isEmpty());
            QVERIFY(!r.completed);
            QVERIFY(r.filesWritten.isEmpty());
            QCOMPARE(QDir(f.dir.path()).entryList({QStringLiteral("*.xml")}, QDir::Files), QStringList());
            QCOMPARE(f.libraryCount(), 0);
            QCOMPARE(f.buyerSaves, 0);
            return;
        }
        // A paper file holds no seller data and no drawer: it is written.
        QVERIFY(r.completed);
        QCOMPARE(r.filesWritten, QStringList{file});
        QString error;
        const QList<XmlElementText> elements = readXmlElements(file, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!fileBody(file).contains('?'));
        QCOMPARE(f.libraryCount(), 2);
    }

    // Characters XML does hold go through as before: tab, line breaks of
    // the remarks, characters beyond the basic plane.
    void writableCharactersPass_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("paper") << int(PaperInvoice);
        QTest::newRow("electronic") << int(ElectronicInvoice);
    }
    void writableCharactersPass()
    {
        QFETCH(int, kind);
        ExportFixture f;
        f.setRows({exportRow(QStringLiteral("笑\t脸\U0001F600"), QStringLiteral("1"), QStringLiteral("113"), 113)});
        f.in.remarksLines = {QStringLiteral("第一行"), QStringLiteral("第二行\U0001F600")};
        f.in.buyerName += QStringLiteral("\U00020000");
        const QString file = f.path(QStringLiteral("out.xml"));
        const ExportResult r = f.run(kind, file);
        QVERIFY(r.completed);
        QString error;
        const QList<XmlElementText> elements = readXmlElements(file, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        bool nameSeen = false;
        for (const XmlElementText &e : elements)
            nameSeen = nameSeen || e.text == QStringLiteral("笑\t脸\U0001F600");
        QVERIFY(nameSeen);
        QVERIFY(!fileBody(file).contains('?'));
    }

    // The remarks are cut to 240 code units, never in the middle of a
    // character: a pair that would be split is left out whole.
    void remarksCutKeepsCharactersWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cut");
        const QString x239(239, QLatin1Char('x'));
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("pair across the cut") << x239 + emoji << x239;
        QTest::newRow("pair ending at the cut") << QString(238, QLatin1Char('x')) + emoji + QStringLiteral("y")
                                                << QString(238, QLatin1Char('x')) + emoji;
        QTest::newRow("no pair") << x239 + QStringLiteral("yz") << x239 + QStringLiteral("y");
        QTest::newRow("short") << emoji << emoji;
    }
    void remarksCutKeepsCharactersWhole()
    {
        QFETCH(QString, text);
        QFETCH(QString, cut);
        QCOMPARE(remarksText({text}), cut);
        QCOMPARE(firstNonXmlChar(remarksText({text})), qsizetype(-1));
    }

    void leftWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("left");
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("before a pair") << QStringLiteral("ab") + emoji << 2 << "ab";
        QTest::newRow("inside a pair") << QStringLiteral("ab") + emoji << 3 << "ab";
        QTest::newRow("after a pair") << QStringLiteral("ab") + emoji << 4 << QStringLiteral("ab") + emoji;
        QTest::newRow("longer than the text") << QStringLiteral("ab") << 19 << "ab";
        QTest::newRow("nothing") << QStringLiteral("ab") << 0 << "";
        QTest::newRow("lone half stays a unit") << QString(QChar(0xD83D)) + QStringLiteral("a") << 1
                                                << QString(QChar(0xD83D));
    }
    void leftWhole()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, left);
        QCOMPARE(LeftWhole(text, n), left);
    }
};

QTEST_GUILESS_MAIN(TestExportCharacters)
#include "tst_export_characters.moc"
