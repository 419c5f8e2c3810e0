#include "platform/prompts.h"

#include <cstdio>

namespace qm {

Prompts::~Prompts() = default;

namespace {

// Without windows nobody can answer: the text goes to stderr and the
// answer is the one that changes nothing.
class UnattendedPrompts : public Prompts {
public:
    Answer message(MsgKind kind, const QString &text, Buttons buttons, const QString &caption) override
    {
        std::fprintf(stderr, "%s%s%s: %s\n", qUtf8Printable(msgKindName(kind)), caption.isEmpty() ? "" : " ",
                     qUtf8Printable(caption), qUtf8Printable(text));
        switch (buttons) {
        case Buttons::Ok: return Answer::Ok;
        case Buttons::YesNo: return Answer::No;
        case Buttons::YesNoCancel:
        case Buttons::OkCancel: return Answer::Cancel;
        }
        return Answer::Cancel;
    }
    bool execute(FileDialog &) override { return false; }
    bool browseFolder(QString &, const QString &) override { return false; }
};

UnattendedPrompts g_unattended;
Prompts *g_defaultPrompts = nullptr;
Prompts *g_prompts = nullptr;

} // namespace

Prompts &prompts()
{
    if (g_prompts)
        return *g_prompts;
    return g_defaultPrompts ? *g_defaultPrompts : g_unattended;
}
void setPrompts(Prompts *p) { g_prompts = p; }
void setDefaultPrompts(Prompts *p) { g_defaultPrompts = p; }

QString msgKindName(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error: return QStringLiteral("error");
    case MsgKind::Warning: return QStringLiteral("warning");
    case MsgKind::Information: return QStringLiteral("information");
    case MsgKind::Plain: return QStringLiteral("plain");
    case MsgKind::Question: return QStringLiteral("question");
    }
    return QString();
}

QString qtFilterFromVcl(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // A description that already ends in its patterns shows them once.
        if (parts[i].endsWith(QLatin1Char('(') + patterns + QLatin1Char(')'))) {
            QString shown = parts[i];
            shown.replace(shown.size() - patterns.size() - 1, patterns.size(),
                          QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' ')));
            out << shown;
            continue;
        }
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace qm
