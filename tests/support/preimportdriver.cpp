#include "preimportdriver.h"
#include "gui/unit_confirm.h"

#include "ui_unit_confirm.h"

#include <QApplication>

namespace qmtest {

PreImportDriver::PreImportDriver()
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &PreImportDriver::poll);
    m_timer.start();
}

void PreImportDriver::poll()
{
    auto *dlg = qobject_cast<qm::TForm_msgbox *>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible() || dlg->property("qmtestAnswered").toBool())
        return;
    dlg->setProperty("qmtestAnswered", true);
    ++shown;
    auto &ui = dlg->ui();
    filledWith.append({ui.Radio_hanshuiYes->isChecked(), ui.radio_kuaisu->isChecked()});
    if (onShown)
        onShown(ui.Radio_hanshuiYes->isChecked(), ui.radio_kuaisu->isChecked());
    const Answer a = answers.isEmpty() ? Answer{false, ui.Radio_hanshuiYes->isChecked(), ui.radio_kuaisu->isChecked()}
                                       : answers.dequeue();
    (a.inclusive ? ui.Radio_hanshuiYes : ui.Radio_hanshuiNo)->setChecked(true);
    (a.fast ? ui.radio_kuaisu : ui.radio_changgui)->setChecked(true);
    if (a.close)
        dlg->close();
    else
        ui.cxButton1->click();
}

} // namespace qmtest
