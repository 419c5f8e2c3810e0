#include "platform/windowfont.h"

#include <QStringList>

namespace qm {

QFont windowFont(QFont base)
{
    base.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    base.setPointSize(9);
    return base;
}

} // namespace qm
