#include "gui/dialogprompts.h"

#include "gui/screenfit.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace qm {

namespace {

// A text taller than two thirds of the screen (the summary of a long export
// lists every invoice) scrolls inside the box, so that the box and its
// buttons stay on the screen.
void fitTallText(QMessageBox &box)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const QScreen *screen = box.screen();
    if (!label || !grid || !screen)
        return;
    const int room = screen->availableGeometry().height() * 2 / 3;
    const QSize text = label->sizeHint();
    if (text.height() <= room)
        return;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("messageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    delete grid->replaceWidget(label, scroll);
    scroll->setWidget(label);
    scroll->setWidgetResizable(true);
    const int gap = box.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    scroll->setMinimumSize(text.width() + scroll->verticalScrollBar()->sizeHint().width() + std::max(gap, 6), room);
}

// A wait cursor of a long step gives way to the normal one while a dialog
// waits for the user, and comes back after it.
class CursorPause {
public:
    CursorPause()
    {
        while (QGuiApplication::overrideCursor()) {
            m_cursors.append(*QGuiApplication::overrideCursor());
            QGuiApplication::restoreOverrideCursor();
        }
    }
    ~CursorPause()
    {
        for (auto it = m_cursors.crbegin(); it != m_cursors.crend(); ++it)
            QGuiApplication::setOverrideCursor(*it);
    }
    CursorPause(const CursorPause &) = delete;
    CursorPause &operator=(const CursorPause &) = delete;

private:
    QList<QCursor> m_cursors;
};

} // namespace

Answer DialogPrompts::message(MsgKind kind, const QString &text, Buttons buttons, const QString &caption)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationName() : caption);
    box.setText(text);
    switch (kind) {
    case MsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case MsgKind::Question: box.setIcon(QMessageBox::Question); break;
    case MsgKind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    }
    fitTallText(box);
    keepOnScreen(&box);
    const CursorPause pause;
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
}

bool DialogPrompts::execute(FileDialog &d)
{
    QFileDialog dlg(QApplication::activeWindow(), d.title, d.initialDir, qtFilterFromVcl(d.filter));
    dlg.setAcceptMode(d.kind == FileDialog::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(d.kind == FileDialog::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!d.defaultExt.isEmpty())
        dlg.setDefaultSuffix(d.defaultExt);
    if (d.kind == FileDialog::Save && !d.overwritePrompt)
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = dlg.nameFilters();
    if (d.filterIndex >= 1 && d.filterIndex <= filters.size())
        dlg.selectNameFilter(filters.at(d.filterIndex - 1));
    if (!d.fileName.isEmpty())
        dlg.selectFile(d.fileName);
    keepOnScreen(&dlg);
    const CursorPause pause;
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    d.fileName = dlg.selectedFiles().constFirst();
    d.filterIndex = filters.indexOf(dlg.selectedNameFilter()) + 1;
    return true;
}

bool DialogPrompts::browseFolder(QString &folder, const QString &caption)
{
    QFileDialog dlg(QApplication::activeWindow(), caption, folder);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    // Choosing only: no new-folder button (nor renaming or deleting).
    dlg.setOption(QFileDialog::ReadOnly);
    if (QWidget *newFolder = dlg.findChild<QWidget *>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    keepOnScreen(&dlg);
    const CursorPause pause;
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    folder = dlg.selectedFiles().constFirst();
    return true;
}

void installDialogPrompts()
{
    static DialogPrompts dialogs;
    setDefaultPrompts(&dialogs);
}

} // namespace qm
