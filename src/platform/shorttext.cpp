#include "platform/shorttext.h"

namespace qm {

QString cutText(const QString &text, int chars)
{
    if (text.size() <= chars)
        return text;
    qsizetype keep = chars;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return QStringView(text).left(keep).toString() + QChar(0x2026);
}

QVariant shownValue(const QVariant &value)
{
    if (value.userType() != QMetaType::QString)
        return value;
    const QString text = value.toString(); // shared with the cell
    if (text.size() <= ShownTextChars)
        return value;
    return cutText(text, ShownTextChars);
}

} // namespace qm
