#include "gui/unit_plkpmonitor.h"

#include "invoicefiles/resultfiles.h"
#include "gui/datebox.h"
#include "platform/errors.h"
#include "platform/localfiles.h"
#include "platform/prompts.h"
#include "gui/screenfit.h"
#include "platform/waitcursor.h"
#include "ui_unit_plkpmonitor.h"

#include <QStandardPaths>
#include <QStyle>
#include <QTimer>

namespace qm {

namespace {

// A date box left without a date: say so and put the focus back once the
// current focus change is over.
void requireDate(DateBox *box, const QString &message)
{
    if (box->date().isValid())
        return;
    prompts().plain(message);
    QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
}

} // namespace

TForm_plkpMonitor::TForm_plkpMonitor(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TForm_plkpMonitor>())
{
    ui->setupUi(this);
    // Polished now, the date boxes have their width for the font before the
    // window's size is fixed.
    ensurePolished();
    setFixedSize(size().expandedTo(minimumSizeHint()));
    // Centred on the main window, and wholly on the screen.
    keepOnScreen(this, Placement::CentreOnOwner);
    ui->cxButton_seledir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->cxButton_scan->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));

    connect(ui->cxDateEdit_begin, &DateBox::exited, this, &TForm_plkpMonitor::cxDateEdit_beginExit);
    connect(ui->cxDateEdit_end, &DateBox::exited, this, &TForm_plkpMonitor::cxDateEdit_endExit);
    connect(ui->cxButton_seledir, &QAbstractButton::clicked, this, &TForm_plkpMonitor::cxButton_seledirClick);
    connect(ui->cxButton_scan, &QAbstractButton::clicked, this, &TForm_plkpMonitor::cxButton_scanClick);
    FormCreate();
}

TForm_plkpMonitor::~TForm_plkpMonitor() = default;

void TForm_plkpMonitor::fillFrom(TFPSetup &setup)
{
    m_setup = &setup;
    ui->cxTextEdit_Result->setText(setup.Dir_Result);
}

void TForm_plkpMonitor::FormCreate()
{
    guarded([&] {
        ui->cxDateEdit_begin->setDate(QDate::currentDate());
        ui->cxDateEdit_end->setDate(QDate::currentDate());
    });
}

void TForm_plkpMonitor::cxDateEdit_beginExit()
{
    guarded([&] { requireDate(ui->cxDateEdit_begin, QStringLiteral("开始日期不能为空！")); });
}

void TForm_plkpMonitor::cxDateEdit_endExit()
{
    guarded([&] { requireDate(ui->cxDateEdit_end, QStringLiteral("截止日期不能为空！")); });
}

void TForm_plkpMonitor::cxButton_seledirClick()
{
    guarded([&] {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        if (!prompts().browseFolder(folder, QStringLiteral("选择开票结果文件夹")))
            return;
        ui->cxTextEdit_Result->setText(folder);
        ui->cxTextEdit_Result->setToolTip(folder);
        m_setup->Dir_Result = folder;
    });
}

void TForm_plkpMonitor::cxButton_scanClick()
{
    guarded([&] {
        ui->cxMemo_log->clear();
        ui->cxMemo_Error->clear();
        const QString folder = ui->cxTextEdit_Result->text();
        if (!isLocalFolder(folder)) {
            prompts().plain(folder + QStringLiteral(" 该文件夹不存在！请设置好开票结果文件目录。"));
            return;
        }
        m_setup->Dir_Result = folder;
        ui->cxListBox_file->clear();

        // The scan keeps the window busy to its end; show that it is working.
        WaitCursor busy;
        const MonitorScan scan =
            ScanResultFolder(folder, ui->cxDateEdit_begin->date(), ui->cxDateEdit_end->date());
        ui->cxListBox_file->addItems(scan.files);
        ui->cxMemo_log->setPlainText(scan.log.join(QLatin1Char('\n')));
        ui->cxMemo_Error->setPlainText(scan.errors.join(QLatin1Char('\n')));
    });
}

} // namespace qm
