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
    bool event(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showCalendar();
    // Wide enough for the longest date in the box's font, never narrower
    // than the layout made it.
    void fitDateWidth();
    int m_layoutMinWidth = -1;
    int m_layoutMaxWidth = -1;
    QCalendarWidget *m_calendar = nullptr;
};

} // namespace qm
