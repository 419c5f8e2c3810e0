// Saving the active table as a workbook and copying the list template.

#include "gui/mainform.h"
#include "ui_mainform.h"

#include "app/tablesave.h"
#include "gui/tableviewsave.h"
#include "platform/programfile.h"
#include "platform/prompts.h"

namespace qm {

void TmainForm::Excel1Click()
{
    FileDialog SaveAsDialog;
    SaveAsDialog.kind = FileDialog::Save;
    SaveAsDialog.title = QStringLiteral("将表格中的内容另存为...");
    SaveAsDialog.filter = QStringLiteral("Excel文件(*.xls)|*.xls");
    SaveAsDialog.defaultExt = QStringLiteral("xls");
    SaveAsDialog.overwritePrompt = true;
    if (!prompts().execute(SaveAsDialog))
        return;
    // The tab that is active once the dialog has been accepted decides which view is saved.
    const int tab = m_ui->cxGrid1->currentIndex();
    const QTableView *views[] = {m_ui->cxGrid1TableView1, m_ui->cxGrid1TableView2, m_ui->cxGrid1TableView3};
    // An index outside 0 to 2, for example -1 when no page is current, falls back to the
    // invoice-line view.
    const QTableView *view = views[tab >= 0 && tab < 3 ? tab : 0];
    SaveViewAsXls(*view, xlsFileName(SaveAsDialog.fileName), m_ui->cxGrid1->tabText(tab));
}

void TmainForm::Btn_DirClick()
{
    // m_templateCopy lives as long as the window, so its save dialog keeps the folder chosen on an
    // earlier click.
    m_templateCopy.run(programDir());
}

} // namespace qm
