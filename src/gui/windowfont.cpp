#include "gui/windowfont.h"

#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace qm {

QFont windowFont(QFont base)
{
    // A substitute chosen for 宋体 comes before the usual ones.
    const QString simSun = QStringLiteral("宋体");
    QStringList families{simSun, QStringLiteral("SimSun")};
    families += QFont::substitutes(simSun);
    families += {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                 QStringLiteral("WenQuanYi Micro Hei")};
    families.removeDuplicates();
    base.setFamilies(families);
    base.setPointSize(9);
    return base;
}

void growToText(QWidget *widget)
{
    const QRect was = widget->geometry();
    const QSize needed = was.size().expandedTo(widget->sizeHint());
    if (needed == was.size())
        return;
    QRect grown(QPoint(0, 0), needed);
    grown.moveCenter(was.center());
    widget->setGeometry(grown);
}

void growFixedHeight(QWidget *widget)
{
    const int needed = std::max(widget->minimumHeight(), widget->minimumSizeHint().height());
    widget->setMinimumHeight(needed);
    widget->setMaximumHeight(std::max(widget->maximumHeight(), needed));
}

void growFixedWidth(QWidget *widget)
{
    const int needed = std::max(widget->minimumWidth(), widget->minimumSizeHint().width());
    widget->setMinimumWidth(needed);
    widget->setMaximumWidth(std::max(widget->maximumWidth(), needed));
}

} // namespace qm
