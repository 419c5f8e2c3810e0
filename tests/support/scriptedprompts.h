#pragma once
// A prompts service that answers from a script and records what was shown.
// Used by the tests, the benchmarks and the scenario runner.

#include "platform/prompts.h"

#include <QList>
#include <QQueue>

namespace qm {

class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        MsgKind kind;
        QString text;
        Buttons buttons;
        QString caption;
    };
    struct DialogShown {
        FileDialog dialog; // as it was when shown (before the answer)
        bool folder = false;
    };

    // Answers to message boxes, taken in order. When the queue is empty a
    // one-button box answers Ok and a question answers No (and the call is
    // counted in unexpectedQuestions).
    QQueue<Answer> answers;
    // Answers to file and folder dialogs, in order: a path, or an empty text
    // for Cancel. An empty queue cancels.
    QQueue<QString> files;
    // Filter index reported with each file answer (defaults to the one shown).
    QQueue<int> filterIndexes;

    QList<Shown> shown;
    QList<DialogShown> dialogs;
    int unexpectedQuestions = 0;

    Answer message(MsgKind kind, const QString &text, Buttons buttons, const QString &caption) override;
    bool execute(FileDialog &dialog) override;
    bool browseFolder(QString &folder, const QString &caption) override;

    // Every shown text as "kind: text", one per entry.
    QStringList transcript() const;
    void clear();
};

// Installs a ScriptedPrompts for the lifetime of the object.
class ScopedPrompts {
public:
    explicit ScopedPrompts(Prompts *p) { setPrompts(p); }
    ~ScopedPrompts() { setPrompts(nullptr); }
};

} // namespace qm
