#include "gui/datebox.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QValidator>

#include <algorithm>

namespace qm {

namespace {

// Empty or a full date is acceptable; a date being typed is intermediate.
class DateValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        if (input.isEmpty() || QDate::fromString(input, DateBox::format()).isValid())
            return Acceptable;
        static const QRegularExpression partial(QStringLiteral("^\\d{0,4}(-\\d{0,2}(-\\d{0,2})?)?$"));
        return partial.match(input).hasMatch() ? Intermediate : Invalid;
    }
};

} // namespace

DateBox::DateBox(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new DateValidator(this));
    QAction *drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(drop, &QAction::triggered, this, &DateBox::showCalendar);
}

QString DateBox::format() { return QStringLiteral("yyyy-MM-dd"); }

QDate DateBox::date() const { return QDate::fromString(text(), format()); }

void DateBox::setDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(format()) : QString());
}

bool DateBox::event(QEvent *event)
{
    const bool done = QLineEdit::event(event);
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        fitDateWidth();
        break;
    default:
        break;
    }
    return done;
}

void DateBox::fitDateWidth()
{
    if (m_layoutMinWidth < 0) {
        m_layoutMinWidth = minimumWidth();
        m_layoutMaxWidth = maximumWidth();
    }
    // The longest date: every digit the widest one of the font.
    const QFontMetrics fm(font());
    QChar widest = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c) {
        if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(c);
    }
    QString longest = QDate(2000, 1, 1).toString(format());
    for (QChar &c : longest) {
        if (c.isDigit())
            c = widest;
    }
    // The box's own size hint allows for 17 'x' beside its frame, margins
    // and drop-down button; the date and the cursor take their place.
    const int cursor = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const int needed = QLineEdit::sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x')) +
                       fm.horizontalAdvance(longest) + std::max(cursor, 1);
    setMinimumWidth(std::max(m_layoutMinWidth, needed));
    setMaximumWidth(std::max(m_layoutMaxWidth, minimumWidth()));
}

void DateBox::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit exited();
}

void DateBox::showCalendar()
{
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        const auto pick = [this](const QDate &d) {
            setDate(d);
            m_calendar->hide();
        };
        connect(m_calendar, &QCalendarWidget::clicked, this, pick);
        connect(m_calendar, &QCalendarWidget::activated, this, pick);
    }
    m_calendar->setSelectedDate(date().isValid() ? date() : QDate::currentDate());
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
}

} // namespace qm
