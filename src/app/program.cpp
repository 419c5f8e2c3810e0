#include "app/program.h"

#include <QApplication>
#include <QMainWindow>

namespace qm {

int ProgramMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmarch"));
    QMainWindow w; // replaced by the main window
    w.setWindowTitle(QStringLiteral("Quillmarch"));
    w.show();
    return app.exec();
}

} // namespace qm
