#pragma once
// The main window as the tests reach it: its widgets, menus and status
// panels found by their object names, and the few fields that are not
// widgets (customer names, dialog folders, cell highlights).

#include "app/invoicetable.h"
#include "gui/popupcombobox.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <memory>

namespace qm {

class TmainForm;

// Finds the child of root named name; a missing or differently typed one
// ends the test program, since every later step would be meaningless.
QObject *namedChild(const QObject *root, const char *name, const QMetaObject &type);

template <class T>
T *namedChild(const QObject *root, const char *name)
{
    return static_cast<T *>(namedChild(root, name, T::staticMetaObject));
}

struct MainFormParts {
    explicit MainFormParts(TmainForm *form);

    // Layout (forms/mainform.ui).
    QTabWidget *cxGrid1;
    QTableView *cxGrid1TableView1;
    QTableView *cxGrid1TableView2;
    QTableView *cxGrid1TableView3;
    PopupComboBox *Edit_GFMC;
    QLineEdit *Edit_GFSH;
    QLineEdit *Edit_GFDZDH;
    QLineEdit *Edit_YHZH;
    QListWidget *lbSerach;
    QLineEdit *Edit_DefaultSlv;
    QLineEdit *Edit_SPBMBBH;
    QComboBox *Combo_KPXE;
    QLineEdit *Edit_JeHJ;
    QLineEdit *Edit_JeBhsHJ;
    QLineEdit *Edit_SeHJ;
    QLineEdit *Edit_XMLFilename;
    QLineEdit *edReadFilename;
    QPlainTextEdit *Memo_Beizhu;
    QLabel *Label_slv;
    QGroupBox *cxGroupBox6;
    QPushButton *Btn_Setup;
    QToolButton *Btn_Export;
    QToolButton *Btn_import;
    QToolButton *Btn_kptool;
    QToolButton *Btn_Dir;
    QToolButton *btn_ZDFM;
    QToolButton *btn_DRSP;
    QToolButton *btn_help;

    // Menus built beside the layout.
    QMenu *PopupMenu_exec;
    QAction *MenuItem_zzfp;
    QAction *MenuItem_dzfp;
    QMenu *PopupMenu_BM;
    QAction *menu_SPBM;
    QAction *menu_KHXX;
    QMenu *PopupMenu1;
    QAction *Excel1;
    QAction *menu_Del;

    // Status bar panels 0 and 2.
    QLabel *dxStatusBar1Panel0;
    QLabel *dxStatusBar1Panel2;

    // Fields that are not widgets.
    QStringList &DataLst;
    QString &impDir;
    QString &ExpDir;
    const CellStyle &UnknownCodeStyle;
    const CellStyle &NoCodeStyle;
};

// The main window's parts, looked up afresh on every call.
inline MainFormParts parts(TmainForm *form) { return MainFormParts(form); }
inline MainFormParts parts(const std::unique_ptr<TmainForm> &form) { return MainFormParts(form.get()); }

} // namespace qm
