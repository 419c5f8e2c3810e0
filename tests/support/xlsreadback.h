#pragma once
// Reads an .xls back cell by cell with the cell's type: "n:<number>"
// (17 digits), "t:<text>", "b:TRUE"/"b:FALSE", "e:<error>", "" for no cell.

#include <QPair>
#include <QString>
#include <memory>

namespace qm::wb {
class BiffBook;
class SheetGrid;
} // namespace qm::wb

namespace qm::test {

class XlsBook {
public:
    explicit XlsBook(const QString &path);
    ~XlsBook();
    XlsBook(const XlsBook &) = delete;
    XlsBook &operator=(const XlsBook &) = delete;

    bool ok() const { return m_book != nullptr; }
    // Why it could not be read, when it could not.
    const QString &error() const { return m_error; }
    unsigned sheetCount() const;
    QString sheetName(unsigned short index) const;
    bool select(unsigned short index);
    // Rows and columns of the selected sheet, from A1 to its last cell.
    QPair<unsigned, unsigned> dimensions() const;
    QString cell(unsigned row, unsigned short col) const;

    static QString number(double v) { return QStringLiteral("n:%1").arg(v, 0, 'g', 17); }

private:
    std::unique_ptr<wb::BiffBook> m_book;
    std::unique_ptr<wb::SheetGrid> m_grid;
    QString m_error;
};

} // namespace qm::test
