#pragma once
// A main window in a temporary program folder: its own settings file, a
// small tax-code database, scripted prompts and an unreachable server.

#include "scriptedprompts.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class QWidget;

namespace qm {

class TmainForm;

class MainFormFixture {
public:
    MainFormFixture();
    ~MainFormFixture();

    MainFormFixture(const MainFormFixture &) = delete;
    MainFormFixture &operator=(const MainFormFixture &) = delete;

    ScriptedPrompts prompts;

    // The program folder (ending in "/") and a path in it.
    QString dir() const;
    QString path(const QString &name) const;
    // Writes xml, behind a GBK declaration and in GBK, to a file of the
    // program folder; returns its path.
    QString writeGbk(const QString &name, const QString &xml) const;

    // Adds a row to ssflbm of "data.dll"; works with or without the window.
    void addTaxCode(const QString &spbm, const QString &spmc, const QString &spjc, const QString &sl);

    // The settings file, written before create() and read after destroy().
    QString iniPath() const;
    void writeIni(const QString &text);
    QString iniText() const;

    // Builds the main window (its creation sequence runs) and deletes it
    // (its destruction sequence runs).
    TmainForm *create();
    void destroy();
    TmainForm *form() const { return m_form.get(); }

    // A dialog of the window by a short name ("options", "monitor",
    // "confirm"), created the way its button creates it; null for "main".
    std::unique_ptr<QWidget> createDialog(const QString &name) const;

    // One goods line with a known code, its totals and the seller data an
    // export needs.
    void fillExportableLine() const;

private:
    QTemporaryDir m_dir;
    ScopedPrompts m_scoped{&prompts};
    std::unique_ptr<TmainForm> m_form;
};

} // namespace qm
