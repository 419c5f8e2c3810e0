#pragma once

namespace qm {
// Starts the application object, creates the main window and runs the
// message loop until it closes.
int ProgramMain(int argc, char **argv);
} // namespace qm
