#include "exportfixture.h"
#include "app/database.h"
#include "app/dblayout.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QTest>
#include <QXmlStreamReader>
#include <atomic>

namespace qm {

namespace {
std::atomic<int> g_connections{0};

struct RecordedDigest {
    QByteArray files, library;
};

// tests/export_digests.txt: "key<TAB>files<TAB>library" lines.
const QHash<QString, RecordedDigest> &recordedDigests()
{
    static const QHash<QString, RecordedDigest> table = [] {
        QHash<QString, RecordedDigest> t;
        QFile f(qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/tests/export_digests.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return t;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            const QList<QByteArray> parts = line.split('\t');
            if (line.startsWith('#') || parts.size() != 3)
                continue;
            t.insert(QString::fromUtf8(parts[0]), {parts[1], parts[2]});
        }
        return t;
    }();
    return table;
}

// The test function, its data row and which run of the row this is.
QString runKey()
{
    static QString lastRow;
    static int runs = 0;
    const char *tag = QTest::currentDataTag();
    const QString row = QFileInfo(QString::fromUtf8(QTest::currentAppName())).fileName() + QLatin1Char('/')
        + QString::fromUtf8(QTest::currentTestFunction()) + QLatin1Char('/') + QString::fromUtf8(tag ? tag : "");
    runs = row == lastRow ? runs + 1 : 1;
    lastRow = row;
    return row + QLatin1Char('#') + QString::number(runs);
}

void checkDigests(const ExportResult &r, const QSqlDatabase &lib, bool required)
{
    if (!QTest::currentTestFunction())
        return; // a benchmark
    const QString key = runKey();
    const QByteArray files = filesDigest(r.filesWritten);
    const QByteArray library = libraryDigest(lib);
    const QString record = qEnvironmentVariable("QM_RECORD_EXPORT_DIGESTS");
    if (!record.isEmpty()) {
        QFile out(record);
        if (out.open(QIODevice::Append))
            out.write(key.toUtf8() + '\t' + files + '\t' + library + '\n');
        return;
    }
    const auto it = recordedDigests().constFind(key);
    if (it == recordedDigests().constEnd()) {
        if (required)
            QTest::qFail(qPrintable(QStringLiteral("no recorded digest for ") + key), __FILE__, __LINE__);
        return;
    }
    if (it->files != files)
        QTest::qFail(qPrintable(QStringLiteral("written files differ from the recorded ones: ") + key), __FILE__,
                     __LINE__);
    else if (it->library != library)
        QTest::qFail(qPrintable(QStringLiteral("goods library differs from the recorded one: ") + key), __FILE__,
                     __LINE__);
}
} // namespace

QByteArray filesDigest(const QStringList &files)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString &path : files) {
        QFile f(path);
        h.addData(QFileInfo(path).fileName().toUtf8() + '\0' + QByteArray::number(f.size()) + '\0');
        if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
            h.addData("<unreadable>");
    }
    return h.result().toHex();
}

QByteArray libraryDigest(const QSqlDatabase &lib)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    QSqlQuery q(lib);
    q.exec(QStringLiteral("select ID, BM, MC, SL, SSFLBM, SSFLBMMC from qyspbm order by ID"));
    while (q.next())
        for (int i = 0; i < 6; ++i)
            h.addData((q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString()).toUtf8() + '\0');
    return h.result().toHex();
}

void fillGeneratedList(ExportFixture &f, int rows, bool includesTax, int method, bool wholeQuantities)
{
    QList<ExportRow> list;
    list.reserve(rows);
    double total = 0;
    for (int i = 0; i < rows; ++i) {
        ExportRow r;
        r.name = QStringLiteral("商品%1").arg(i % 3000);
        r.quantity = QString::number(1 + i % 3);
        r.price = QStringLiteral("%1.50").arg(5 + i % 31);
        r.amount = (1 + i % 3) * (5 + i % 31 + 0.5);
        r.rate = i % 5 == 0 ? QStringLiteral("0.03") : QStringLiteral("0.13");
        r.code = QStringLiteral("10%1").arg(1000000 + i % 5000);
        if (i % 10 == 9)
            r.discount = QStringLiteral("1.13");
        list << r;
        total += r.amount;
    }
    f.setRows(list);
    f.in.listIncludesTax = includesTax;
    f.setup.method_ZDFP = method;
    f.setup.ZDFP_ZDCF_SLZS = wholeQuantities;
    f.in.limitIndex = 1;
    f.in.limitText = QStringLiteral(" 一万");
    f.in.totalExTaxText = QString::number(total, 'f', 2);
}

ExportRow exportRow(const QString &name, const QString &qty, const QString &price, double amount,
                    const QString &rate, const QString &discount)
{
    ExportRow r;
    r.name = name;
    r.quantity = qty;
    r.price = price;
    r.amount = amount;
    r.rate = rate;
    r.discount = discount;
    return r;
}

ExportFixture::ExportFixture()
{
    setup.KPR = QStringLiteral("张开票");
    setup.XSF_MC = QStringLiteral("南京示例商贸有限公司");
    setup.XSF_NSRSBH = QStringLiteral("91320100MA1XXXXX0X");
    setup.XSF_DZDH = QStringLiteral("南京市玄武区示例路1号 025-12345678");
    setup.XSF_YHZH = QStringLiteral("中国银行南京分行 1234567890");
    setup.Fhr = QStringLiteral("李复核");
    setup.Skr = QStringLiteral("王收款");

    lib = openSqlite(QStringLiteral("exportfixture%1").arg(++g_connections), dir.filePath(QStringLiteral("custom.dll")));
    CheckQyspbmDB(lib, dir.path());

    in.table = &table;
    in.setup = &setup;
    in.listIncludesTax = true;
    in.buyerName = QStringLiteral("上海示例科技有限公司");
    in.buyerTaxNo = QStringLiteral("91310000MA1YYYYY1Y");
    in.buyerAddress = QStringLiteral("上海市浦东新区示例大道8号 021-87654321");
    in.buyerBank = QStringLiteral("工商银行上海分行 9876543210");
    in.limitIndex = 2;
    in.limitText = QStringLiteral(" 十万");
    in.totalExTaxText = QStringLiteral("0.00");
    in.codeVersionText = QStringLiteral("42.0");
    in.exportDir = dir.path();
    in.libraryDb = lib;
    in.setXmlFileName = [this](const QString &f) { xmlFileName = f; };
    in.saveBuyer = [this] { ++buyerSaves; };
    in.now = QDateTime(QDate(2026, 1, 14), QTime(15, 30, 22));
}

ExportFixture::~ExportFixture()
{
    const QString name = lib.connectionName();
    in.libraryDb = QSqlDatabase();
    lib.close();
    lib = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void ExportFixture::setRows(const QList<ExportRow> &rows)
{
    auto text = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    table.beginUpdate();
    table.setRecordCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const ExportRow &r = rows[i];
        table.setValue(i, ItemSeq, i + 1);
        table.setValue(i, ItemName, text(r.name));
        table.setValue(i, ItemSpec, text(r.ggxh));
        table.setValue(i, ItemUnit, text(r.unit));
        table.setValue(i, ItemQuantity, text(r.quantity));
        table.setValue(i, ItemPrice, text(r.price));
        table.setValue(i, ItemAmount, r.amount);
        table.setValue(i, ItemRate, text(r.rate));
        table.setValue(i, ItemCode, text(r.code));
        table.setValue(i, ItemShortName, text(r.shortName));
        table.setValue(i, ItemDiscount, text(r.discount));
    }
    table.endUpdate();
}

ExportResult ExportFixture::run(int kind, const QString &file, const QList<Answer> &answers)
{
    prompts.clear();
    prompts.files.enqueue(file);
    for (Answer a : answers)
        prompts.answers.enqueue(a);
    ScopedPrompts scope(&prompts);
    const ExportResult r = ExportKPWJ(kind, in);
    checkDigests(r, lib, digestRequired);
    return r;
}

QMap<QString, QString> ExportFixture::library() const
{
    QMap<QString, QString> out;
    QSqlQuery q(lib);
    q.exec(QStringLiteral("select MC, SL, SSFLBM, SSFLBMMC from qyspbm order by ID"));
    auto v = [&q](int i) { return q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString(); };
    while (q.next())
        out.insert(v(0), v(1) + QLatin1Char('|') + v(2) + QLatin1Char('|') + v(3));
    return out;
}

int ExportFixture::libraryCount() const
{
    QSqlQuery q(lib);
    q.exec(QStringLiteral("select count(*) from qyspbm"));
    return q.next() ? q.value(0).toInt() : -1;
}

QList<XmlElementText> parseXmlElements(const QByteArray &xml, QString *error)
{
    QList<XmlElementText> out;
    QXmlStreamReader r(xml);
    QStringList path;
    QList<int> open; // index into out of each open element
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            path.append(r.name().toString());
            QStringList attrs;
            for (const QXmlStreamAttribute &a : r.attributes())
                attrs << a.name().toString() + QLatin1Char('=') + a.value().toString();
            out.append({path.join(QLatin1Char('/')), attrs.join(QLatin1Char(';')), QString()});
            open.append(int(out.size()) - 1);
        } else if (r.isCharacters() && !r.isWhitespace() && !open.isEmpty()) {
            out[open.last()].text += r.text().toString();
        } else if (r.isCharacters() && !open.isEmpty() && r.text().contains(QLatin1Char('\r'))) {
            out[open.last()].text += r.text().toString();
        } else if (r.isEndElement()) {
            path.removeLast();
            open.removeLast();
        }
    }
    if (r.hasError()) {
        if (error)
            *error = r.errorString();
        return {};
    }
    return out;
}

QList<XmlElementText> readXmlElements(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    return parseXmlElements(f.readAll(), error);
}

QString compareXmlFile(const QString &path, const QString &expectedXml)
{
    QFile raw(path);
    if (!raw.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(path);
    const QByteArray bytes = raw.readAll();
    if (!bytes.startsWith("<?xml version=\"1.0\" encoding=\"GBK\"?>"))
        return QStringLiteral("no GBK declaration");
    QString error;
    const QList<XmlElementText> actual = parseXmlElements(bytes, &error);
    if (!error.isEmpty())
        return QStringLiteral("written file: ") + error;
    const QList<XmlElementText> want = parseXmlElements(expectedXml.toUtf8(), &error);
    if (!error.isEmpty())
        return QStringLiteral("expected document: ") + error;
    auto show = [](const XmlElementText &e) { return e.path + QLatin1Char('[') + e.attributes + QStringLiteral("]=") + e.text; };
    for (qsizetype i = 0; i < std::min(actual.size(), want.size()); ++i)
        if (!(actual[i] == want[i]))
            return QStringLiteral("element %1: written %2, expected %3").arg(i).arg(show(actual[i]), show(want[i]));
    if (actual.size() != want.size())
        return QStringLiteral("%1 elements written, %2 expected").arg(actual.size()).arg(want.size());
    return QString();
}

} // namespace qm
