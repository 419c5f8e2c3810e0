#include "app/program.h"
#include "app/mainform.h"

#include <QApplication>

namespace qm {

int ProgramMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmarch"));
    auto *mainForm = new TmainForm;
    mainForm->show();
    const int result = app.exec();
    delete mainForm;
    return result;
}

} // namespace qm
