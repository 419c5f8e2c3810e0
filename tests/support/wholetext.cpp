#include "wholetext.h"

#include <QLineEdit>
#include <QStringList>
#include <QVariant>

namespace qm::test {

namespace {

int firstCharacterX(QLineEdit *box, const QString &text)
{
    box->setText(text);
    box->setCursorPosition(int(text.size()));
    box->repaint(); // the box scrolls to show the cursor only when painted
    box->setCursorPosition(0);
    return box->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
}

} // namespace

bool showsWholeText(QLineEdit *box, const QString &text)
{
    const int unscrolled = firstCharacterX(box, QStringLiteral("1"));
    return firstCharacterX(box, text) == unscrolled;
}

QStringList widestDateTexts()
{
    QStringList dates;
    for (char d = '0'; d <= '9'; ++d) {
        const QString two(2, QLatin1Char(d));
        dates << two + two + QLatin1Char('-') + two + QLatin1Char('-') + two;
    }
    return dates;
}

} // namespace qm::test
