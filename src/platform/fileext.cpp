#include "platform/fileext.h"

#include <algorithm>

namespace qm {

QString changeFileExt(const QString &path, const QString &ext, FileExtRule rule)
{
    qsizetype slash = path.lastIndexOf(u'/');
    if (rule == FileExtRule::BackslashSeparates)
        slash = std::max(slash, path.lastIndexOf(u'\\'));
    const qsizetype name = slash + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    const bool hasExt = rule == FileExtRule::LeadingDotIsName ? dot > name : dot >= name;
    return (hasExt ? path.left(dot) : path) + ext;
}

} // namespace qm
