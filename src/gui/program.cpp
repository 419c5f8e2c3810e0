/*
 * Starts the program: it creates the application, installs the window services, loads Qt's own
 * translations for the system locale, then shows the main window and runs the event loop until it
 * ends. The main window is deleted before the application object goes out of scope.
 */
#include "gui/program.h"
#include "gui/dialogprompts.h"
#include "gui/mainform.h"
#include "gui/updateprogress.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qm {

bool installQtTranslation(const QLocale &locale)
{
    // The application is the translator's parent, so an installed translator stays alive as long
    // as the application does.
    auto *translator = new QTranslator(QCoreApplication::instance());
    // Qt's own translation folder is tried first, then a "translations" folder beside the program;
    // the first folder whose qtbase file loads is used.
    for (const QString &dir : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               QCoreApplication::applicationDirPath() + QStringLiteral("/translations")}) {
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir))
            return QCoreApplication::installTranslator(translator);
    }
    // Neither folder held a matching file, so the unused translator is freed and the caller gets
    // false.
    delete translator;
    return false;
}

void installWindowServices()
{
    installDialogPrompts();
    installUpdateProgress();
}

int ProgramMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The services are installed before the main window is created, so they are already in place
    // when the window is built.
    installWindowServices();
    QApplication::setApplicationName(QStringLiteral("Quillmarch"));
    installQtTranslation(QLocale::system());
    auto *mainForm = new TmainForm;
    mainForm->show();
    const int result = app.exec();
    delete mainForm;
    return result;
}

} // namespace qm
