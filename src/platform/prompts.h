#pragma once
// Every message box, confirmation and file or folder dialog of the program
// goes through this one service, so tests can script the answers and read
// what was shown.

#include <QString>
#include <QStringList>

namespace qm {

enum class MsgKind { Error, Warning, Information, Plain, Question };
enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
enum class Answer { Ok, Cancel, Yes, No };

QString msgKindName(MsgKind kind); // "error", "warning", "information", "plain", "question"

// A file dialog's request: kind, caption, filters, default extension,
// proposed folder and name, and whether to ask before overwriting; the
// chosen path comes back in fileName. Filters are in the
// "description|*.a;*.b|description|*.*" form; filterIndex counts from 1.
struct FileDialog {
    enum Kind { Open, Save };
    Kind kind = Open;
    QString title;
    QString filter;
    int filterIndex = 1;
    QString defaultExt;   // without the leading dot, e.g. "xml"
    QString initialDir;
    QString fileName;     // in: proposed name; out: the chosen full path
    bool overwritePrompt = true;
};

class Prompts {
public:
    virtual ~Prompts();

    // A message box. Returns the button pressed (Ok for a one-button box).
    virtual Answer message(MsgKind kind, const QString &text, Buttons buttons = Buttons::Ok,
                           const QString &caption = QString()) = 0;
    // Runs a file dialog; false when the user cancels. On success
    // dialog.fileName holds the chosen path and filterIndex the filter used.
    virtual bool execute(FileDialog &dialog) = 0;
    // A folder browser; false when cancelled, else folder holds the choice.
    virtual bool browseFolder(QString &folder, const QString &caption) = 0;

    // Short forms.
    void error(const QString &text) { message(MsgKind::Error, text); }
    void warning(const QString &text) { message(MsgKind::Warning, text); }
    void information(const QString &text) { message(MsgKind::Information, text); }
    void plain(const QString &text) { message(MsgKind::Plain, text); }
    // A Yes/No question; true for Yes.
    bool confirm(const QString &text, MsgKind kind = MsgKind::Question)
    {
        return message(kind, text, Buttons::YesNo) == Answer::Yes;
    }
};

// The service in force: the one set by setPrompts, else the default.
Prompts &prompts();
// Installs another service (tests); nullptr restores the default.
// The caller keeps ownership.
void setPrompts(Prompts *p);
// The default service: the windows side installs the real dialogs at
// start. Without one, a message goes to stderr and is answered Cancel or
// No (Ok when that is its only button), and file and folder dialogs are
// cancelled, so that nothing waits for a user who cannot answer.
void setDefaultPrompts(Prompts *p);

// Converts "desc|*.a;*.b|desc2|*.*" into Qt's "desc (*.a *.b);;desc2 (*.*)".
QString qtFilterFromVcl(const QString &filter);

} // namespace qm
