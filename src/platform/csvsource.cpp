// Comma-separated text as Excel opens it: UTF-8 when the file says so (a
// byte-order mark) or is valid UTF-8, else the system's code page (GBK);
// fields that look like numbers, percentages, booleans or dates become such
// values, as Excel converts them on opening.

#include "platform/errors.h"
#include "platform/numtext.h"
#include "platform/sheetgrid.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace qm::wb {

namespace {

QString decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder utf16(QStringDecoder::Utf16LE);
        return utf16.decode(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    return gbk.decode(bytes);
}

// Splits the text into records of fields; quotes may wrap commas, doubled
// quotes and line breaks. Calls record(fields) for each record; with
// KeepText false the fields are not built, only whether each is empty
// (counting a file's cells before converting any). A field longer than a
// cell holds (a quote never closed runs to the end of the file) goes to
// tooLong(record, field), both counted from 0, as soon as it is.
template <bool KeepText, typename Fn, typename TooLong>
void splitRecords(const QString &text, Fn record, TooLong tooLong)
{
    QStringList fields;
    QString field;
    qsizetype fieldLength = 0;
    qint64 records = 0;
    bool fieldHasText = false;
    bool quoted = false;
    bool atFieldStart = true;
    auto add = [&](QChar c) {
        if (++fieldLength > kMaxCellChars)
            tooLong(records, fields.size());
        if constexpr (KeepText)
            field += c;
        fieldHasText = true;
    };
    auto endField = [&] {
        if constexpr (KeepText)
            fields << field;
        else
            fields << (fieldHasText ? QStringLiteral("x") : QString());
        field.clear();
        fieldLength = 0;
        fieldHasText = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    add(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                add(c);
            }
            continue;
        }
        if (c == u'"' && atFieldStart) {
            quoted = true;
            atFieldStart = false;
        } else if (c == u',') {
            endField();
            atFieldStart = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            endField();
            record(fields);
            ++records;
            fields.clear();
            atFieldStart = true;
        } else {
            add(c);
            atFieldStart = false;
        }
    }
    if (fieldHasText || !fields.isEmpty()) {
        endField();
        record(fields);
    }
}

bool convertNumber(const QString &t, Cell &cell)
{
    const QString sep = QRegularExpression::escape(QString(decimalSeparator()));
    static QString lastSep;
    static QRegularExpression re;
    if (sep != lastSep) {
        lastSep = sep;
        re.setPattern(QStringLiteral("^([+-]?)([¥$￥]?)((?:\\d{1,3}(?:,\\d{3})+|\\d*)(?:%1\\d*)?(?:[eE][+-]?\\d+)?)(%?)$").arg(sep));
    }
    static const QRegularExpression digit(QStringLiteral("\\d"));
    const auto m = re.match(t);
    if (!m.hasMatch() || !m.captured(3).contains(digit))
        return false;
    QString digits = m.captured(3);
    if (!m.captured(2).isEmpty() && !m.captured(4).isEmpty())
        return false;
    if (decimalSeparator() != u',')
        digits.remove(u',');
    long double v = 0;
    if (!TryStrToFloat(m.captured(1) + digits, v))
        return false;
    if (!m.captured(4).isEmpty())
        v /= 100;
    cell.kind = Cell::Number;
    cell.number = double(v);
    cell.format = m.captured(2).isEmpty() ? Cell::General : Cell::Currency;
    return true;
}

bool convertDate(const QString &t, Cell &cell)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return false;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid() || d.year() < 1900)
        return false;
    int secs = 0;
    if (!m.captured(4).isEmpty()) {
        const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
        if (h > 23 || mi > 59 || s > 59)
            return false;
        secs = h * 3600 + mi * 60 + s;
    }
    cell.kind = Cell::Number;
    cell.number = serialFromDateTime(d, secs);
    cell.format = secs ? Cell::DateTime : Cell::Date;
    return true;
}

Cell convertField(const QString &field)
{
    Cell cell;
    const QString t = field.trimmed();
    if (convertNumber(t, cell) || convertDate(t, cell))
        return cell;
    if (t.compare(u"TRUE", Qt::CaseInsensitive) == 0 || t.compare(u"FALSE", Qt::CaseInsensitive) == 0) {
        cell.kind = Cell::Bool;
        cell.number = t.size() == 4 ? 1 : 0;
        return cell;
    }
    cell.text = field;
    return cell;
}

} // namespace

SheetGrid readCsv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(openFailedMessage(path, file.errorString()));
    if (file.size() > kMaxWholeFileBytes)
        throw EWorkbookTooLarge(tooLargeMessage(path, QStringLiteral("文件超过 %1 MB").arg(kMaxWholeFileBytes / 1024 / 1024)));
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xFF\xFE") && bytes.contains('\0'))
        throw EReadError(damagedMessage(path, QStringLiteral("既不是Excel工作簿，也不是文本文件")));

    const QString text = decode(bytes);
    // What the file holds is counted before any field is converted, so that
    // a file too large for the sheet is refused at once.
    qint64 records = 0, cells = 0;
    auto tooLong = [&](qint64 row, qsizetype col) {
        throw EWorkbookTooLarge(cellTooLongMessage(path, int(std::min<qint64>(row, kMaxRows)), int(col)));
    };
    splitRecords<false>(text, [&](const QStringList &fields) {
        ++records;
        for (const QString &f : fields)
            cells += f.isEmpty() ? 0 : 1;
    }, tooLong);
    if (records > kMaxRows)
        throw EWorkbookTooLarge(tooLargeMessage(path, QStringLiteral("行数超过 %1").arg(kMaxRows)));
    if (cells > kMaxCells)
        throw EWorkbookTooLarge(QStringLiteral("工作表的单元格超过%1个，无法读取。").arg(kMaxCells));

    SheetGrid grid;
    int r = 0;
    splitRecords<true>(text, [&](const QStringList &fields) {
        for (int c = 0; c < fields.size(); ++c) {
            if (fields.at(c).isEmpty())
                continue;
            grid.set(r, c, convertField(fields.at(c)));
        }
        ++r;
    }, tooLong);
    grid.squeeze();
    return grid;
}

} // namespace qm::wb
