#pragma once
// A small world for export tests and benchmarks: an invoice table, seller
// settings, a library database with the goods table, scripted prompts and
// readers for the written XML files.

#include "app/fpsetup.h"
#include "app/invoicetable.h"
#include "invoicefiles/exportkpwj.h"
#include "scriptedprompts.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace qm {

struct ExportRow {
    QString name;
    QString quantity;   // empty: null cell
    QString price;      // empty: null cell
    double amount = 0;
    QString rate = QStringLiteral("0.13");
    QString code = QStringLiteral("1090511");
    QString discount;   // empty: null cell
    QString shortName = QStringLiteral("计算机配套产品");
    QString ggxh;
    QString unit;
};

// One element of a parsed XML file: its path of names from the root, its
// attributes ("a=v;b=w") and its own text.
struct XmlElementText {
    QString path;
    QString attributes;
    QString text;
    bool operator==(const XmlElementText &o) const
    {
        return path == o.path && attributes == o.attributes && text == o.text;
    }
};

// A row of the list with the usual code and short name.
ExportRow exportRow(const QString &name, const QString &qty, const QString &price, double amount,
                    const QString &rate = QStringLiteral("0.13"), const QString &discount = QString());

class ExportFixture {
public:
    ExportFixture();
    ~ExportFixture();

    QTemporaryDir dir;
    InvoiceTable table;
    TFPSetup setup;
    ExportInputs in;
    ScriptedPrompts prompts;
    QSqlDatabase lib;
    int buyerSaves = 0;
    QString xmlFileName; // what the export put into Edit_XMLFilename

    void setRows(const QList<ExportRow> &rows);
    QString path(const QString &name) const { return dir.filePath(name); }

    // Runs the export of the kind with the prompts installed; the output
    // file is answered to the save dialog, followed by the given answers.
    // Inside a test function the written files and the library are then
    // checked against the digests recorded in tests/export_digests.txt.
    ExportResult run(int kind, const QString &file, const QList<Answer> &answers = {});

    // A run without a recorded digest fails instead of passing unchecked.
    bool digestRequired = false;

    // Goods library rows: name -> "SL|SSFLBM|SSFLBMMC" (null as "<null>").
    QMap<QString, QString> library() const;
    int libraryCount() const;
};

// SHA-256 (hex) over the files in order, each as its file name, size and
// bytes; and over the goods library's rows in ID order.
QByteArray filesDigest(const QStringList &files);
QByteArray libraryDigest(const QSqlDatabase &lib);

// A generated list of the benchmark's kind: names repeating every 3,000
// rows, codes every 5,000, two rates, a discount on every tenth row, the
// smallest limit (so it splits often) and the split offer accepted. Method
// 2 splits with whole quantities or with fractional ones.
void fillGeneratedList(ExportFixture &f, int rows, bool includesTax, int method, bool wholeQuantities);

// Reads a GBK XML file with the declaration's encoding; every element in
// document order. Fails the calling test through an empty list when the
// file is not well-formed.
QList<XmlElementText> readXmlElements(const QString &path, QString *error = nullptr);
// The same from text (expected documents written in the tests).
QList<XmlElementText> parseXmlElements(const QByteArray &xml, QString *error = nullptr);

// Compares a written file element by element (names, attributes, texts)
// with an expected document, and checks that the file is GBK with the
// declaration saying so. Empty when they agree, else the first difference.
QString compareXmlFile(const QString &path, const QString &expectedXml);

} // namespace qm
