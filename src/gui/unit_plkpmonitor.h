#pragma once
// The result monitor: scans the folder where the invoicing software leaves
// its result files and reports, file by file, whether each invoice was issued.

#include "app/fpsetup.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TForm_plkpMonitor;
}

namespace qm {

class TForm_plkpMonitor : public QDialog {
    Q_OBJECT
public:
    explicit TForm_plkpMonitor(QWidget *owner = nullptr);
    ~TForm_plkpMonitor() override;

    // Shows the result folder of the settings; the folder button and a scan
    // of an existing folder write it back there.
    void fillFrom(TFPSetup &setup);

public slots:
    void FormCreate();
    void cxDateEdit_beginExit();
    void cxDateEdit_endExit();
    void cxButton_seledirClick();
    void cxButton_scanClick();

private:
    std::unique_ptr<Ui::TForm_plkpMonitor> ui;
    TFPSetup *m_setup = &FPSetup;
};

} // namespace qm
