#pragma once
// The pre-import dialog: do the list's amounts include tax, and read the
// workbook the fast way (spreadsheet component) or through Excel.

#include "app/fpsetup.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TForm_msgbox;
}

namespace qm {

class TForm_msgbox : public QDialog {
    Q_OBJECT
public:
    explicit TForm_msgbox(QWidget *owner = nullptr);
    ~TForm_msgbox() override;

    // Shows the current answers of `setup`; the OK button writes the new
    // ones back into it. Closing with the close box writes nothing.
    void fill(TFPSetup &setup);

    Ui::TForm_msgbox &ui() { return *m_ui; }

public slots:
    void cxButton1Click();

private:
    std::unique_ptr<Ui::TForm_msgbox> m_ui;
    TFPSetup *m_setup = nullptr;
};

// Creates the dialog over `owner`, fills it from `setup` and runs it
// modally. There is no Cancel: the result is not looked at.
void ShowPreImportDialog(QWidget *owner, TFPSetup &setup);

} // namespace qm
