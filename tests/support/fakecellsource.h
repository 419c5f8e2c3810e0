#pragma once
// A cell source from plain text, for driving the sales-list import without
// workbook files: rows separated by "\n", cells by "|", row 1 the header.

#include "import/cellsource.h"
#include "import/salesimport.h"
#include "platform/errors.h"

#include <QStringList>
#include <QVector>
#include <memory>

namespace qmtest {

struct FakeSheet {
    qm::CellSource::Kind kind = qm::CellSource::Component;
    QVector<QStringList> rows;
    int columns = -1;      // -1: the widest row
    bool failOpen = false; // open() throws
    int failAtRow = 0;     // cellText of this sheet row throws
    // Filled in by the source.
    int opened = 0;
    int released = 0;
    int cellReads = 0;

    static FakeSheet fromText(const QString &text, qm::CellSource::Kind kind = qm::CellSource::Component);
    int width() const;
};

class FakeCellSource : public qm::CellSource {
public:
    explicit FakeCellSource(FakeSheet &sheet) : m_sheet(sheet) {}
    Kind kind() const override { return m_sheet.kind; }
    void open(const QString &path) override;
    int rowCount() const override { return int(m_sheet.rows.size()); }
    int columnCount() const override { return m_sheet.columns >= 0 ? m_sheet.columns : m_sheet.width(); }
    QString cellText(int row, int col) override;
    void release() override
    {
        if (!m_released)
            ++m_sheet.released;
        m_released = true;
    }

private:
    FakeSheet &m_sheet;
    bool m_released = false;
};

// A source factory over two fake sheets (either may be null: that source
// then fails to open).
qm::SalesListImport::SourceFactory fakeSources(FakeSheet *component, FakeSheet *excel);

// The window parts the import writes, recorded.
class FakeImportView : public qm::ImportView {
public:
    qm::FileDialog dialog;
    QString readName;
    QString xmlName = QStringLiteral("old.xml");
    bool inclusiveCaptions = true;
    QStringList totals = {QStringLiteral("1.00"), QStringLiteral("2.00"), QStringLiteral("3.00")};
    int fits = 0;
    int tabActivations = 0;
    int optionDialogs = 0;

    qm::FileDialog &openDialog() override { return dialog; }
    QString readFileName() const override { return readName; }
    void setReadFileName(const QString &path) override { readName = path; }
    void clearXmlFileName() override { xmlName.clear(); }
    void setTaxInclusiveCaptions(bool inclusive) override { inclusiveCaptions = inclusive; }
    void setTotals(const QString &a, const QString &b, const QString &c) override { totals = QStringList{a, b, c}; }
    void activateInvoiceTab() override { ++tabActivations; }
    void fitColumns() override { ++fits; }
    void askImportOptions(qm::TFPSetup &) override { ++optionDialogs; }
};

} // namespace qmtest
