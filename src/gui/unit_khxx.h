#pragma once
// Import window for the customer code files that the invoicing software
// exports.

#include "gui/codefileimport.h"
#include "codelibs/customercodefile.h"

#include <memory>

namespace Ui {
class TForm_khxx;
}

namespace qm {

class TForm_khxx : public CodeFileImportWindow {
    Q_OBJECT
public:
    TForm_khxx(QWidget *owner, const QString &fileName);
    ~TForm_khxx() override;

    const QString khxx_Filename;
    Ui::TForm_khxx *ui() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::TForm_khxx> m_ui;
};

} // namespace qm
