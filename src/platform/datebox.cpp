#include "platform/datebox.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QValidator>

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
