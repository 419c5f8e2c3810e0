#include "gui/typinglimit.h"

#include <QLineEdit>
#include <QValidator>
#include <QVariant>

#include <algorithm>

namespace qm {

namespace {

// Sees every change of the box's text. A change the program makes through
// setText() empties the box's undo history, a change by the user adds to it:
// only the latter is held to the limit.
class TypingLimitValidator : public QValidator {
public:
    TypingLimitValidator(QLineEdit *box, int limit) : QValidator(box), m_box(box), m_limit(limit), m_last(box->text())
    {
    }

    int limit() const { return m_limit; }

    State validate(QString &input, int &pos) const override
    {
        const qsizetype room = std::max<qsizetype>(m_limit, m_last.size());
        if (m_box->isUndoAvailable() && input.size() > room && input.size() > m_last.size()) {
            // Keep the part around the insertion and as much of the inserted
            // text as fits, as the platform's own boxes do with a paste.
            qsizetype head = 0;
            const qsizetype common = std::min(input.size(), m_last.size());
            while (head < common && input.at(head) == m_last.at(head))
                ++head;
            qsizetype tail = 0;
            while (tail < common - head && input.at(input.size() - 1 - tail) == m_last.at(m_last.size() - 1 - tail))
                ++tail;
            const qsizetype inserted = input.size() - head - tail;
            const qsizetype keep = std::max<qsizetype>(0, inserted - (input.size() - room));
            input.remove(head + keep, inserted - keep);
            pos = int(head + keep);
        }
        m_last = input;
        return Acceptable;
    }

private:
    QLineEdit *m_box;
    int m_limit;
    mutable QString m_last;
};

TypingLimitValidator *limiterOf(const QLineEdit *box)
{
    return dynamic_cast<TypingLimitValidator *>(const_cast<QValidator *>(box->validator()));
}

} // namespace

void setTypingLimit(QLineEdit *box, int limit)
{
    if (TypingLimitValidator *old = limiterOf(box)) {
        box->setValidator(nullptr);
        delete old;
    }
    if (limit > 0)
        box->setValidator(new TypingLimitValidator(box, limit));
}

int typingLimit(const QLineEdit *box)
{
    const TypingLimitValidator *limiter = limiterOf(box);
    return limiter ? limiter->limit() : 0;
}

void applyTypingLimits(QWidget *root)
{
    for (QLineEdit *box : root->findChildren<QLineEdit *>()) {
        const QVariant limit = box->property("typingLimit");
        if (limit.isValid())
            setTypingLimit(box, limit.toInt());
    }
}

} // namespace qm
