#pragma once
// Runs the scenario runner (tests/tools/scenario) for end-to-end tests.

#include <QString>
#include <QStringList>

namespace qm::test {

// The scenario runner program in the build.
QString scenarioProgram();

// Runs a scenario in a fresh program folder "prog" under workDir whose
// "data.dll" holds one tax code (1010101 谷物, rate 0.09). The scenario text
// is written to workDir/s.txt, so its paths are relative to workDir.
// Returns the lines printed, followed by "exit <code>: <last error line>"
// when the runner failed.
QStringList runScenario(const QString &workDir, const QString &scenario);

} // namespace qm::test
