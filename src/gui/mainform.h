#pragma once
// The main window: command bar, buyer fields, invoice settings, totals,
// remarks, the three-tab grid and the status bar. Its handlers are spread
// over several source files, one per area of work, all declared here.

#include "app/invoicetable.h"
#include "app/tablesave.h"

#include "platform/prompts.h"

#include <QColor>
#include <QMainWindow>
#include <QStringList>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QSortFilterProxyModel;

namespace Ui {
class TmainForm;
}

namespace qm {

class TForm_khxx;
class TForm_shangpin;
struct MainFormParts;

class TmainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TmainForm(QWidget *parent = nullptr);
    ~TmainForm() override;

    InvoiceTable *invoiceTable() const { return m_invoiceTable; }
    QSortFilterProxyModel *invoiceProxy() const { return m_invoiceProxy; }

    // The export button is a drop-down with the paper/electronic menu while
    // both invoice kinds are offered, otherwise a plain button.
    void applyExportButtonKind();

    // Raises a proposed outer size to the window's minimum; always allows it.
    void FormCanResize(int &newWidth, int &newHeight, bool &resize);

    // Settings file beside the program (its extension replaced by ".ini").
    static QString settingsFilePath();

public slots:
    // Workspace (handlers run under the default exception handler)
    void btn_helpClick();
    void dxStatusBar1Panels2Click();
    void Edit_DefaultSlvExit();

    // Invoice table and buyer
    void cxGrid1TableView1DataControllerRecordChanged(int record, int item);
    void btn_ZDFMClick();
    void Edit_GFMCPropertiesChange();
    void Edit_GFMCPropertiesInitPopup();
    void Edit_GFMCExit();
    void lbSerachDblClick();

    // Settings dialog
    void Btn_SetupClick();

    // Table saved as a workbook, list template
    void Excel1Click();
    void Btn_DirClick();

    // Import
    void Btn_importClick();

    // Export
    void Btn_ExportClick();
    void MenuItem_zzfpClick();
    void MenuItem_dzfpClick();

    // Monitor
    void Btn_kptoolClick();

    // Code libraries
    void cxGrid1ActiveTabChanged(int level);
    void cxGrid1TableView3DblClick();
    void PopupMenu1Popup();
    void menu_DelClick();
    void menu_SPBMClick();
    void menu_KHXXClick();

public:
    // Key handlers get the event with its accepted flag cleared; a handler
    // that consumes the key accepts it, and the widget then never sees it.
    void Edit_GFMCKeyDown(QKeyEvent *event);
    void Edit_GFSHKeyPress(QKeyEvent *event);
    void Edit_GFDZDHKeyPress(QKeyEvent *event);
    void Edit_YHZHKeyPress(QKeyEvent *event);
    void lbSerachKeyDown(QKeyEvent *event);

    // Per-cell style of the invoice-line table: style is null (the normal
    // look) on entry and may be pointed at one of the two highlights.
    void cxGrid1TableView1StylesGetContentStyle(int record, int item, const CellStyle *&style);

    // Customer names; buyer save after an export.
    void FillData(QStringList &list);
    void SaveKhxx();

    // Library tabs.
    void LoadGoodsTab();
    void LoadCustomerTab();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Tests reach the widgets by their object names and these fields
    // through the named test interface; the import's view fills the boxes.
    friend class MainFormImportView;
    friend struct MainFormParts;

    // The layout's components (object names as in forms/mainform.ui).
    Ui::TmainForm *m_ui = nullptr;

    // Menus built beside the layout.
    QMenu *PopupMenu_exec = nullptr;
    QAction *MenuItem_zzfp = nullptr;
    QAction *MenuItem_dzfp = nullptr;
    QMenu *PopupMenu_BM = nullptr;
    QAction *menu_SPBM = nullptr;
    QAction *menu_KHXX = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Excel1 = nullptr;
    QAction *menu_Del = nullptr;

    // Status bar panels 0 to 2.
    QLabel *dxStatusBar1Panel0 = nullptr;
    QLabel *dxStatusBar1Panel1 = nullptr;
    QLabel *dxStatusBar1Panel2 = nullptr;

    // Customer names for the buyer search list.
    QStringList DataLst;
    // Initial folders of the import's open dialog and the export's save dialog.
    QString impDir;
    QString ExpDir;

    // Highlights of the invoice-line table: unknown code names, missing code.
    CellStyle UnknownCodeStyle;
    CellStyle NoCodeStyle;

    void buildMenus();
    void buildStatusBar();
    void buildInvoiceView();
    void connectHandlers();
    void placeSearchList();
    void FormCreate();
    void FormDestroy();
    void loadSettings();
    void saveSettings();
    void showDefaultRatePercent();

    // --- workspace ---
    InvoiceTable *m_invoiceTable = nullptr;
    QSortFilterProxyModel *m_invoiceProxy = nullptr;

    // --- invoice table and buyer ---
    void setupInvoiceTableAndBuyer();
    class InvoiceTableView *m_invoiceView = nullptr;
    class CodeEntry *m_codeEntry = nullptr;
    class BuyerPanel *m_buyerPanel = nullptr;

    // The template copy, whose save dialog remembers its folder while the
    // program runs.
    TemplateCopy m_templateCopy;

    // --- import ---
    // The import's open dialog; keeps its file name between imports.
    FileDialog dlgOpen;

    // --- export ---
    // Invoice kind of the next export: 42 paper, 43 electronic; kept for the
    // whole run, set by the export button and its menu.
    int InvoiceKind = 42;
    void ExportKPWJ();

    // --- monitor ---

    // --- code libraries ---
    // The code-file import windows created last (children of this window).
    TForm_shangpin *Form_shangpin = nullptr;
    TForm_khxx *Form_khxx = nullptr;
    void showLibraryLevel(int level);
};

} // namespace qm
