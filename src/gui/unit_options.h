#pragma once
// The settings dialog ("更多设置"): seller data, invoice people, split
// method, invoice kinds, electronic line maximum and import options.

#include "app/fpsetup.h"

#include <QDialog>
#include <memory>

class QButtonGroup;

namespace Ui {
class TForm_options;
}

namespace qm {

class TForm_options : public QDialog {
    Q_OBJECT
public:
    explicit TForm_options(QWidget *owner = nullptr);
    ~TForm_options() override;

    // Fills the controls from the settings, which "保存" later writes back.
    // A Max_Line below 8 is raised to 2000 in the settings themselves.
    void fillFrom(TFPSetup &setup);

public slots:
    void Btn_SaveClick();
    void Btn_CancelClick();
    void radio_sxfpClick();
    void radio_zdcfClick();
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The layout's size, or what the font needs; the screen keeper then
    // holds it within the screen (where the group boxes scroll).
    void fitToContents();

    std::unique_ptr<Ui::TForm_options> ui;
    bool m_shownOnce = false;
    QButtonGroup *m_methods;
    TFPSetup *m_setup = &FPSetup;
};

} // namespace qm
