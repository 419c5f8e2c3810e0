/*
 * Runs the pre-import dialog. The constructor builds a fixed-size dialog in a 12-pixel window
 * font. fill() points it at a TFPSetup and checks one button of each radio pair from it. The OK
 * button copies the checked choices back and accepts.
 */
#include "gui/unit_confirm.h"
#include "platform/errors.h"
#include "gui/screenfit.h"
#include "gui/windowfont.h"

#include "ui_unit_confirm.h"


namespace qm {

TForm_msgbox::TForm_msgbox(QWidget *owner) : QDialog(owner), m_ui(std::make_unique<Ui::TForm_msgbox>())
{
    m_ui->setupUi(this);
    // Marks the dialog fixed-size and keeps the close box. The help, minimize and maximize buttons
    // are removed.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint)
                   & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMinMaxButtonsHint));
    QFont f = windowFont(font());
    f.setPixelSize(12);
    setFont(f);
    // The layout's places hold; a larger font widens them around their centre.
    for (QWidget *placed : std::initializer_list<QWidget *>{m_ui->Label1, m_ui->Label4, m_ui->cxButton1,
                                                           m_ui->Radio_hanshuiYes, m_ui->Radio_hanshuiNo,
                                                           m_ui->radio_kuaisu, m_ui->radio_changgui})
        growToText(placed);
    // The click runs through guarded rather than calling the handler directly.
    connect(m_ui->cxButton1, &QPushButton::clicked, this, [this] { guarded([this] { cxButton1Click(); }); });
    m_ui->cxButton1->setFocus();
}

TForm_msgbox::~TForm_msgbox() = default;

void TForm_msgbox::fill(TFPSetup &setup)
{
    m_setup = &setup;
    // Exclusive radio buttons are switched by checking the other one.
    (setup.is_hanshuijia ? m_ui->Radio_hanshuiYes : m_ui->Radio_hanshuiNo)->setChecked(true);
    (setup.is_Ksfs ? m_ui->radio_kuaisu : m_ui->radio_changgui)->setChecked(true);
}

void TForm_msgbox::cxButton1Click()
{
    // m_setup stays null until fill(), so OK without fill() only closes the dialog.
    if (m_setup) {
        m_setup->is_hanshuijia = m_ui->Radio_hanshuiYes->isChecked();
        m_setup->is_Ksfs = m_ui->radio_kuaisu->isChecked();
    }
    accept();
}

void ShowPreImportDialog(QWidget *owner, TFPSetup &setup)
{
    // The dialog lives on the stack. The screen keeper is its child and is destroyed with it when
    // this function returns.
    TForm_msgbox dlg(owner);
    dlg.fill(setup);
    // Centred on the desktop, not on the owner.
    keepOnScreen(&dlg, Placement::CentreOnArea);
    dlg.exec();
}

} // namespace qm
