#pragma once
// Import window for the goods-code files that the invoicing software exports.

#include "gui/codefileimport.h"
#include "codelibs/goodscodefile.h"

#include <memory>

namespace Ui {
class TForm_shangpin;
}

namespace qm {

class TForm_shangpin : public CodeFileImportWindow {
    Q_OBJECT
public:
    // owner: the main window; fileName: the chosen code file; taxCodeDb: the
    // main window's tax-code connection, borrowed for code-name look-ups.
    TForm_shangpin(QWidget *owner, const QString &fileName, const QSqlDatabase &taxCodeDb);
    ~TForm_shangpin() override;

    const QString ShangPin_Filename;
    Ui::TForm_shangpin *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TForm_shangpin> m_ui;
};

} // namespace qm
