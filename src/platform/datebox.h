#pragma once
// A date box that may also be empty: a line edit taking "yyyy-MM-dd" with a
// calendar drop-down. date() is invalid while the box holds no full date.

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

namespace qm {

class DateBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);

    static QString format();
    QDate date() const;
    void setDate(const QDate &date); // an invalid date empties the box

signals:
    // The user moved the focus elsewhere (not a window switch or a popup).
    void exited();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showCalendar();
    QCalendarWidget *m_calendar = nullptr;
};

} // namespace qm
