#pragma once
// The buyer boxes of the main window and the customer search list under the
// name box: filtering while typing, the drop-down, keys, choosing a known
// customer.

#include "app/customernames.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QWidget;

namespace qm {

// Moves the focus from a box to the next control of its window's tab order.
void focusNextInTabOrder(QWidget *from);

class BuyerPanel : public QObject {
    Q_OBJECT
public:
    // The library connection is fetched at each use (it may be reopened).
    BuyerPanel(QComboBox *name, QLineEdit *taxNumber, QLineEdit *address, QLineEdit *bank, QListWidget *list,
                std::function<QSqlDatabase()> libraryDb, QStringList *dataLst, QObject *parent = nullptr);
    BuyerPanel(QComboBox *name, QLineEdit *taxNumber, QLineEdit *address, QLineEdit *bank, QListWidget *list,
                const QSqlDatabase &libraryDb, QStringList *dataLst, QObject *parent = nullptr);

    // Makes the widgets call the handlers below by themselves (events and
    // signals); without it a window routes its events to them.
    void connectWidgets();
    // Only the name box's drop-down button (and F4, Alt+Down): it has no
    // items of its own, so opening it runs onPopup instead.
    void interceptPopup(std::function<void()> onPopup);

    void setDataList(QStringList *dataLst) { m_dataLst = dataLst; }
    QStringList *dataList() const { return m_dataLst; }

    BuyerTexts texts() const;
    // Sets the four boxes without the search list reacting to the name.
    void setTexts(const BuyerTexts &buyer);

    // Handlers. The key handlers return true when they consumed the key.
    void nameChanged();
    void initPopup();
    bool nameKeyDown(int key);
    void nameExit(QWidget *newFocus);
    void chooseSelected();
    bool listKeyDown(int key);
    bool enterMovesOn(QWidget *box, int key);

    void save() { SaveKhxx(m_db(), m_dataLst, texts()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showList(const QStringList &names);

    QComboBox *m_name;
    QLineEdit *m_taxNumber, *m_address, *m_bank;
    QListWidget *m_list;
    std::function<QSqlDatabase()> m_db;
    QStringList *m_dataLst;
    std::function<void()> m_onPopup;
    bool m_routeAll = false;
    bool m_searchEnabled = true;
};

} // namespace qm
