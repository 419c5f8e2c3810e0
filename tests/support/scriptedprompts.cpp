#include "scriptedprompts.h"

namespace qm {

Answer ScriptedPrompts::message(MsgKind kind, const QString &text, Buttons buttons, const QString &caption)
{
    shown.append({kind, text, buttons, caption});
    if (!answers.isEmpty())
        return answers.dequeue();
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    ++unexpectedQuestions;
    return buttons == Buttons::OkCancel ? Answer::Cancel : Answer::No;
}

bool ScriptedPrompts::execute(FileDialog &dialog)
{
    dialogs.append({dialog, false});
    const QString answer = files.isEmpty() ? QString() : files.dequeue();
    const int index = filterIndexes.isEmpty() ? dialog.filterIndex : filterIndexes.dequeue();
    if (answer.isEmpty())
        return false;
    dialog.fileName = answer;
    dialog.filterIndex = index;
    return true;
}

bool ScriptedPrompts::browseFolder(QString &folder, const QString &caption)
{
    FileDialog d;
    d.title = caption;
    d.initialDir = folder;
    dialogs.append({d, true});
    const QString answer = files.isEmpty() ? QString() : files.dequeue();
    if (answer.isEmpty())
        return false;
    folder = answer;
    return true;
}

QStringList ScriptedPrompts::transcript() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << msgKindName(s.kind) + QStringLiteral(": ") + s.text;
    return out;
}

void ScriptedPrompts::clear()
{
    answers.clear();
    files.clear();
    filterIndexes.clear();
    shown.clear();
    dialogs.clear();
    unexpectedQuestions = 0;
}

} // namespace qm
