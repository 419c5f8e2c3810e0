#pragma once
// The real message boxes and file and folder dialogs behind the prompts
// service.

#include "platform/prompts.h"

namespace qm {

// Real dialogs on screen, owned by the active window.
class DialogPrompts : public Prompts {
public:
    Answer message(MsgKind kind, const QString &text, Buttons buttons, const QString &caption) override;
    bool execute(FileDialog &dialog) override;
    bool browseFolder(QString &folder, const QString &caption) override;
};

// Makes the real dialogs the prompts service's default.
void installDialogPrompts();

} // namespace qm
