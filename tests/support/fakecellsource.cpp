#include "fakecellsource.h"

namespace qmtest {

FakeSheet FakeSheet::fromText(const QString &text, qm::CellSource::Kind kind)
{
    FakeSheet s;
    s.kind = kind;
    for (const QString &line : text.split(QLatin1Char('\n')))
        s.rows.append(line.split(QLatin1Char('|')));
    return s;
}

int FakeSheet::width() const
{
    int w = 0;
    for (const QStringList &r : rows)
        w = std::max(w, int(r.size()));
    return w;
}

void FakeCellSource::open(const QString &)
{
    ++m_sheet.opened;
    if (m_sheet.failOpen)
        throw qm::EReadError(QStringLiteral("fake workbook cannot be read"));
}

QString FakeCellSource::cellText(int row, int col)
{
    ++m_sheet.cellReads;
    if (m_sheet.failAtRow > 0 && row == m_sheet.failAtRow)
        throw qm::EReadError(QStringLiteral("fake read failure"));
    if (row < 1 || row > m_sheet.rows.size())
        return QString();
    return m_sheet.rows[row - 1].value(col - 1);
}

qm::SalesListImport::SourceFactory fakeSources(FakeSheet *component, FakeSheet *excel)
{
    return [component, excel](qm::CellSource::Kind kind) -> std::unique_ptr<qm::CellSource> {
        FakeSheet *s = kind == qm::CellSource::Excel ? excel : component;
        if (!s) {
            static FakeSheet missing;
            missing = FakeSheet();
            missing.failOpen = true;
            missing.kind = kind;
            return std::make_unique<FakeCellSource>(missing);
        }
        s->kind = kind;
        return std::make_unique<FakeCellSource>(*s);
    };
}

} // namespace qmtest
