#pragma once
// A combo box that says when its list is about to open, so the list can be
// filled just in time.

#include <QComboBox>

namespace qm {

class PopupComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        emit popupAboutToShow();
        QComboBox::showPopup();
    }

signals:
    void popupAboutToShow();
};

} // namespace qm
