#pragma once
// Reads an .xls back with FreeXL, an independent reader, cell by cell with
// the cell's type: "n:<number>" (17 digits), "t:<text>", "" for no cell.

#include <QPair>
#include <QString>

namespace qm::test {

class FreeXlBook {
public:
    explicit FreeXlBook(const QString &path);
    ~FreeXlBook();
    FreeXlBook(const FreeXlBook &) = delete;
    FreeXlBook &operator=(const FreeXlBook &) = delete;

    bool ok() const { return m_handle != nullptr; }
    unsigned sheetCount() const;
    QString sheetName(unsigned short index) const;
    bool select(unsigned short index);
    // Rows and columns of the selected sheet.
    QPair<unsigned, unsigned> dimensions() const;
    QString cell(unsigned row, unsigned short col) const;

    static QString number(double v) { return QStringLiteral("n:%1").arg(v, 0, 'g', 17); }

private:
    const void *m_handle = nullptr;
};

} // namespace qm::test
