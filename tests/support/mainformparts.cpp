#include "mainformparts.h"
#include "gui/mainform.h"

#include <cstdio>
#include <cstdlib>

namespace qm {

QObject *namedChild(const QObject *root, const char *name, const QMetaObject &type)
{
    QObject *child = root->findChild<QObject *>(QLatin1String(name));
    if (!child || !type.cast(child)) {
        std::fprintf(stderr, "%s has no %s named %s\n", qPrintable(root->objectName()),
                     type.className(), name);
        std::abort();
    }
    return child;
}

#define QM_PART(T, name) name(namedChild<T>(form, #name))

MainFormParts::MainFormParts(TmainForm *form)
    : QM_PART(QTabWidget, cxGrid1),
      QM_PART(QTableView, cxGrid1TableView1), QM_PART(QTableView, cxGrid1TableView2),
      QM_PART(QTableView, cxGrid1TableView3), QM_PART(PopupComboBox, Edit_GFMC),
      QM_PART(QLineEdit, Edit_GFSH), QM_PART(QLineEdit, Edit_GFDZDH), QM_PART(QLineEdit, Edit_YHZH),
      QM_PART(QListWidget, lbSerach), QM_PART(QLineEdit, Edit_DefaultSlv),
      QM_PART(QLineEdit, Edit_SPBMBBH), QM_PART(QComboBox, Combo_KPXE), QM_PART(QLineEdit, Edit_JeHJ),
      QM_PART(QLineEdit, Edit_JeBhsHJ), QM_PART(QLineEdit, Edit_SeHJ),
      QM_PART(QLineEdit, Edit_XMLFilename), QM_PART(QLineEdit, edReadFilename),
      QM_PART(QPlainTextEdit, Memo_Beizhu), QM_PART(QLabel, Label_slv), QM_PART(QGroupBox, cxGroupBox6),
      QM_PART(QPushButton, Btn_Setup), QM_PART(QToolButton, Btn_Export), QM_PART(QToolButton, Btn_import),
      QM_PART(QToolButton, Btn_kptool), QM_PART(QToolButton, Btn_Dir), QM_PART(QToolButton, btn_ZDFM),
      QM_PART(QToolButton, btn_DRSP), QM_PART(QToolButton, btn_help),
      QM_PART(QMenu, PopupMenu_exec), QM_PART(QAction, MenuItem_zzfp), QM_PART(QAction, MenuItem_dzfp),
      QM_PART(QMenu, PopupMenu_BM), QM_PART(QAction, menu_SPBM), QM_PART(QAction, menu_KHXX),
      QM_PART(QMenu, PopupMenu1), QM_PART(QAction, Excel1), QM_PART(QAction, menu_Del),
      QM_PART(QLabel, dxStatusBar1Panel0),
      QM_PART(QLabel, dxStatusBar1Panel2),
      DataLst(form->DataLst), impDir(form->impDir), ExpDir(form->ExpDir),
      UnknownCodeStyle(form->UnknownCodeStyle), NoCodeStyle(form->NoCodeStyle)
{
}

#undef QM_PART

} // namespace qm
