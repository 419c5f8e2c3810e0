#include "xlsreadback.h"

#include "platform/biffreader.h"
#include "platform/errors.h"

namespace qm::test {

XlsBook::XlsBook(const QString &path)
{
    try {
        m_book = std::make_unique<wb::BiffBook>(path);
        select(0);
    } catch (const Exception &e) {
        m_book.reset();
        m_error = e.message();
    }
}

XlsBook::~XlsBook() = default;

unsigned XlsBook::sheetCount() const { return m_book ? unsigned(m_book->sheets().size()) : 0; }

QString XlsBook::sheetName(unsigned short index) const
{
    return m_book && index < m_book->sheets().size() ? m_book->sheets().at(index).name : QString();
}

bool XlsBook::select(unsigned short index)
{
    m_grid.reset();
    if (!m_book || index >= m_book->sheets().size())
        return false;
    try {
        m_grid = std::make_unique<wb::SheetGrid>(m_book->readSheet(index));
    } catch (const Exception &e) {
        m_error = e.message();
        return false;
    }
    return true;
}

QPair<unsigned, unsigned> XlsBook::dimensions() const
{
    return m_grid ? QPair<unsigned, unsigned>(m_grid->lastRow() + 1, m_grid->lastCol() + 1) : QPair<unsigned, unsigned>(0, 0);
}

QString XlsBook::cell(unsigned row, unsigned short col) const
{
    if (!m_grid)
        return QStringLiteral("?");
    const wb::Cell *c = m_grid->at(int(row), col);
    if (!c)
        return QString();
    switch (c->kind) {
    case wb::Cell::Number:
        return number(c->number);
    case wb::Cell::Text:
        return QStringLiteral("t:") + c->text;
    case wb::Cell::Bool:
        return c->number ? QStringLiteral("b:TRUE") : QStringLiteral("b:FALSE");
    case wb::Cell::Error:
        return QStringLiteral("e:") + c->text;
    }
    return QString();
}

} // namespace qm::test
