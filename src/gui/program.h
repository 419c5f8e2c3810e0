#pragma once

#include <QLocale>

namespace qm {
// Starts the application object, creates the main window and runs the
// message loop until it closes.
int ProgramMain(int argc, char **argv);

// Makes the real message boxes and file dialogs, and the progress window of
// an update download, the ones the program's logic uses.
void installWindowServices();

// The standard dialogs (open and save, folder choice, the buttons of the
// message boxes) speak the system's language, as the system's own dialogs
// do. False when no translation for the locale is at hand.
bool installQtTranslation(const QLocale &locale);
} // namespace qm
