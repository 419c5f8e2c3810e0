#include "gui/buyerpanel.h"
#include "app/database.h"
#include "platform/errors.h"
#include "gui/typinglimit.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlError>
#include <QSqlQuery>

namespace qm {

namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

void focusNextInTabOrder(QWidget *from)
{
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled() &&
            w->isVisibleTo(from->window()) && w->window() == from->window()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

BuyerPanel::BuyerPanel(QComboBox *name, QLineEdit *taxNumber, QLineEdit *address, QLineEdit *bank,
                         QListWidget *list, const QSqlDatabase &libraryDb, QStringList *dataLst, QObject *parent)
    : BuyerPanel(name, taxNumber, address, bank, list, [libraryDb] { return libraryDb; }, dataLst, parent)
{
}

BuyerPanel::BuyerPanel(QComboBox *name, QLineEdit *taxNumber, QLineEdit *address, QLineEdit *bank,
                         QListWidget *list, std::function<QSqlDatabase()> libraryDb, QStringList *dataLst,
                         QObject *parent)
    : QObject(parent), m_name(name), m_taxNumber(taxNumber), m_address(address), m_bank(bank), m_list(list),
      m_db(std::move(libraryDb)), m_dataLst(dataLst)
{
    m_name->setEditable(true);
    m_name->setInsertPolicy(QComboBox::NoInsert);
    setTypingLimit(m_taxNumber, 25);
    setTypingLimit(m_address, 100);
    setTypingLimit(m_bank, 100);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->hide();
}

void BuyerPanel::interceptPopup(std::function<void()> onPopup)
{
    m_onPopup = std::move(onPopup);
    m_name->installEventFilter(this);
}

void BuyerPanel::connectWidgets()
{
    m_routeAll = true;
    interceptPopup([this] { initPopup(); });
    connect(m_name, &QComboBox::editTextChanged, this, [this] { guarded([this] { nameChanged(); }); });
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    for (QLineEdit *box : {m_taxNumber, m_address, m_bank})
        box->installEventFilter(this);
}

BuyerTexts BuyerPanel::texts() const
{
    return {m_name->currentText(), m_taxNumber->text(), m_address->text(), m_bank->text()};
}

void BuyerPanel::setTexts(const BuyerTexts &buyer)
{
    m_searchEnabled = false;
    m_name->setEditText(buyer.name);
    m_searchEnabled = true;
    m_taxNumber->setText(buyer.taxNumber);
    m_address->setText(buyer.address);
    m_bank->setText(buyer.bank);
}

void BuyerPanel::showList(const QStringList &names)
{
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    m_list->addItems(names);
    m_list->setUpdatesEnabled(true);
    if (m_list->count() > 0) {
        m_list->show();
        m_list->raise();
    } else {
        m_list->hide();
    }
}

void BuyerPanel::nameChanged()
{
    if (!m_searchEnabled)
        return;
    // The whole text, untrimmed and case-sensitive; an empty text lists
    // nothing.
    const QString typed = m_name->currentText();
    QStringList names;
    if (!typed.isEmpty() && m_dataLst)
        for (const QString &entry : *m_dataLst)
            if (entry.contains(typed, Qt::CaseSensitive))
                names.append(entry);
    showList(names);
}

void BuyerPanel::initPopup() { showList(m_dataLst ? *m_dataLst : QStringList()); }

bool BuyerPanel::nameKeyDown(int key)
{
    if (isEnter(key)) {
        m_list->hide();
        focusNextInTabOrder(m_name);
        return true;
    }
    if (m_list->isHidden())
        return false;
    if (key == Qt::Key_Down)
        m_list->setFocus(Qt::OtherFocusReason);
    m_list->setCurrentRow(0);
    return key == Qt::Key_Down;
}

void BuyerPanel::nameExit(QWidget *newFocus)
{
    if (newFocus != m_list)
        m_list->hide();
}

void BuyerPanel::chooseSelected()
{
    QString chosen;
    bool any = false;
    for (int row = 0; row < m_list->count() && !any; ++row) {
        if (m_list->item(row)->isSelected()) {
            chosen = m_list->item(row)->text();
            any = true;
        }
    }
    if (!any)
        return;
    m_name->setEditText(chosen);
    QSqlQuery q = execSql(m_db(), QStringLiteral("select MC,SH,DZDH,YHZH from khxx where MC=?"),
                          {customerText(m_name->currentText())});
    if (q.next()) {
        m_taxNumber->setText(columnText(q, 1));
        m_address->setText(columnText(q, 2));
        m_bank->setText(columnText(q, 3));
    }
    m_list->hide();
    m_name->setFocus(Qt::OtherFocusReason);
}

bool BuyerPanel::listKeyDown(int key)
{
    if (isEnter(key)) {
        chooseSelected();
        return true;
    }
    if (key == Qt::Key_Up && m_list->currentRow() == 0) {
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
        m_name->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

bool BuyerPanel::enterMovesOn(QWidget *box, int key)
{
    if (!isEnter(key))
        return false;
    focusNextInTabOrder(box);
    return true;
}

bool BuyerPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_name && m_onPopup) {
        bool popup = event->type() == QEvent::MouseButtonPress;
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            popup = k->key() == Qt::Key_F4 || ((k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) &&
                                               (k->modifiers() & Qt::AltModifier));
        }
        if (popup) {
            guarded(m_onPopup);
            return true;
        }
    }
    if (!m_routeAll)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(event);
        bool consumed = false;
        if (watched == m_name) {
            guarded([&] { consumed = nameKeyDown(k->key()); });
        } else if (watched == m_list) {
            guarded([&] { consumed = listKeyDown(k->key()); });
        } else if (watched == m_taxNumber || watched == m_address || watched == m_bank) {
            consumed = enterMovesOn(static_cast<QWidget *>(watched), k->key());
        }
        return consumed;
    }
    case QEvent::FocusOut:
        if (watched == m_name && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
            nameExit(QApplication::focusWidget());
        return false;
    case QEvent::MouseButtonDblClick:
        if (watched == m_list->viewport()) {
            guarded([&] { chooseSelected(); });
            return true;
        }
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace qm
