#include "gui/unit_options.h"

#include "platform/errors.h"
#include "gui/screenfit.h"
#include "gui/typinglimit.h"
#include "gui/windowfont.h"
#include "ui_unit_options.h"

#include <QButtonGroup>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace qm {

namespace {
constexpr int kMaxLineFallback = 2000;
constexpr int kMaxLineLeast = 8;
} // namespace

TForm_options::TForm_options(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TForm_options>())
{
    ui->setupUi(this);
    setFont(windowFont(font()));
    applyTypingLimits(this);
    // The memo shows its six lines whole in any font.
    QPlainTextEdit *memo = ui->cxMemo1;
    const int lines = (memo->fontMetrics().lineSpacing() + 1) * 6 +
                      2 * (memo->frameWidth() + int(memo->document()->documentMargin())) + 2;
    memo->setFixedHeight(std::max(memo->minimumHeight(), lines));
    int widest = 0;
    for (const QString &line : memo->toPlainText().split(QLatin1Char('\n')))
        widest = std::max(widest, memo->fontMetrics().horizontalAdvance(line));
    memo->setMinimumWidth(std::max(memo->minimumWidth(),
                                   widest + 2 * (memo->frameWidth() + int(memo->document()->documentMargin())) +
                                       memo->verticalScrollBar()->sizeHint().width() + 4));
    fitToContents();
    keepOnScreen(this, Placement::CentreOnArea);
    // One group with the ids of the split methods; the third stays hidden,
    // so when it is checked no visible method is.
    m_methods = new QButtonGroup(this);
    m_methods->addButton(ui->radio_sxfp, SequentialSplit);
    m_methods->addButton(ui->radio_zdcf, AutoSplit);
    m_methods->addButton(ui->radio_znme, FullAmountSplit);

    connect(ui->Btn_Save, &QAbstractButton::clicked, this, &TForm_options::Btn_SaveClick);
    connect(ui->Btn_Cancel, &QAbstractButton::clicked, this, &TForm_options::Btn_CancelClick);
    connect(ui->radio_sxfp, &QAbstractButton::clicked, this, &TForm_options::radio_sxfpClick);
    connect(ui->radio_zdcf, &QAbstractButton::clicked, this, &TForm_options::radio_zdcfClick);
}

TForm_options::~TForm_options() = default;

void TForm_options::fitToContents()
{
    ui->formContents->layout()->activate();
    const QMargins margins = layout()->contentsMargins();
    const QSize contents = ui->formContents->minimumSizeHint() +
                           QSize(margins.left() + margins.right(),
                                 margins.top() + margins.bottom() + layout()->spacing() +
                                     ui->layoutButtons->minimumSize().height());
    setFixedSize(size().expandedTo(contents));
}

// The styles polish the boxes only when the dialog is shown, which can make
// them taller: sized for them before the screen keeper centres the dialog,
// and once more as it is shown, still before it reaches the screen.
void TForm_options::setVisible(bool visible)
{
    if (visible && !m_shownOnce) {
        ensurePolished();
        for (QWidget *child : findChildren<QWidget *>())
            child->ensurePolished();
        fitToContents();
    }
    QDialog::setVisible(visible);
}

void TForm_options::showEvent(QShowEvent *event)
{
    if (!m_shownOnce) {
        m_shownOnce = true;
        fitToContents();
    }
    QDialog::showEvent(event);
}

void TForm_options::fillFrom(TFPSetup &setup)
{
    m_setup = &setup;
    ui->Edit_XFMC->setText(setup.XSF_MC);
    ui->Edit_XFNSRSBH->setText(setup.XSF_NSRSBH);
    ui->Edit_XFDZDH->setText(setup.XSF_DZDH);
    ui->Edit_XFYHZH->setText(setup.XSF_YHZH);
    ui->Edit_SKR->setText(setup.Skr);
    ui->Edit_FHR->setText(setup.Fhr);
    ui->Edit_KPR->setText(setup.KPR);

    // Another stored method leaves the layout's choice, the sequential one.
    if (QAbstractButton *method = m_methods->button(setup.method_ZDFP))
        method->setChecked(true);
    ui->CheckBox_SlZs->setChecked(setup.ZDFP_ZDCF_SLZS);
    ui->CheckBox_SlZs->setEnabled(ui->radio_zdcf->isChecked());
    ui->CheckBox_MsYorN->setChecked(setup.MsYorN);
    ui->CheckBox_DrZdfm->setChecked(setup.DrZdfm);

    if (setup.Max_Line < kMaxLineLeast)
        setup.Max_Line = kMaxLineFallback;
    ui->cxSpinEdit_MaxLine->setValue(setup.Max_Line); // above 2000 shows 2000
    // A kind outside the three items (only a hand-edited settings file holds
    // one) shows the default, both kinds.
    const int kinds = ui->cxComboBox_FPZL->count();
    ui->cxComboBox_FPZL->setCurrentIndex(setup.FPZL >= 0 && setup.FPZL < kinds ? setup.FPZL : 0);
    ui->CheckBox_ZdppSlv->setChecked(setup.ZdppSlv);
}

void TForm_options::Btn_SaveClick()
{
    guarded([&] {
        TFPSetup &s = *m_setup;
        s.XSF_MC = ui->Edit_XFMC->text();
        s.XSF_NSRSBH = ui->Edit_XFNSRSBH->text();
        s.XSF_DZDH = ui->Edit_XFDZDH->text();
        s.XSF_YHZH = ui->Edit_XFYHZH->text();
        s.Skr = ui->Edit_SKR->text();
        s.Fhr = ui->Edit_FHR->text();
        s.KPR = ui->Edit_KPR->text();
        if (m_methods->checkedId() > 0)
            s.method_ZDFP = m_methods->checkedId();
        s.ZDFP_ZDCF_SLZS = ui->CheckBox_SlZs->isChecked();
        s.MsYorN = ui->CheckBox_MsYorN->isChecked();
        s.DrZdfm = ui->CheckBox_DrZdfm->isChecked();
        s.Max_Line = ui->cxSpinEdit_MaxLine->value();
        s.FPZL = ui->cxComboBox_FPZL->currentIndex();
        s.ZdppSlv = ui->CheckBox_ZdppSlv->isChecked();
        accept();
    });
}

void TForm_options::Btn_CancelClick()
{
    guarded([&] { reject(); });
}

void TForm_options::radio_sxfpClick()
{
    guarded([&] { ui->CheckBox_SlZs->setEnabled(ui->radio_zdcf->isChecked()); });
}

void TForm_options::radio_zdcfClick()
{
    radio_sxfpClick(); // both radio buttons do the same
}

} // namespace qm
