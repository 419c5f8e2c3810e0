#include "xlsreadback.h"

#include <QFile>
#include <freexl.h>

namespace qm::test {

FreeXlBook::FreeXlBook(const QString &path)
{
    const void *handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) == FREEXL_OK)
        m_handle = handle;
    else if (handle)
        freexl_close(handle);
}

FreeXlBook::~FreeXlBook()
{
    if (m_handle)
        freexl_close(m_handle);
}

unsigned FreeXlBook::sheetCount() const
{
    unsigned n = 0;
    if (m_handle)
        freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &n);
    return n;
}

QString FreeXlBook::sheetName(unsigned short index) const
{
    const char *name = nullptr;
    if (!m_handle || freexl_get_worksheet_name(m_handle, index, &name) != FREEXL_OK)
        return QString();
    return QString::fromUtf8(name);
}

bool FreeXlBook::select(unsigned short index)
{
    return m_handle && freexl_select_active_worksheet(m_handle, index) == FREEXL_OK;
}

QPair<unsigned, unsigned> FreeXlBook::dimensions() const
{
    unsigned rows = 0;
    unsigned short cols = 0;
    if (m_handle)
        freexl_worksheet_dimensions(m_handle, &rows, &cols);
    return {rows, cols};
}

QString FreeXlBook::cell(unsigned row, unsigned short col) const
{
    FreeXL_CellValue v;
    if (!m_handle || freexl_get_cell_value(m_handle, row, col, &v) != FREEXL_OK)
        return QStringLiteral("?");
    switch (v.type) {
    case FREEXL_CELL_INT:
        return number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return number(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QStringLiteral("t:") + QString::fromUtf8(v.value.text_value);
    case FREEXL_CELL_NULL:
        return QString();
    default:
        return QStringLiteral("other:") + QString::fromUtf8(v.value.text_value);
    }
}

} // namespace qm::test
