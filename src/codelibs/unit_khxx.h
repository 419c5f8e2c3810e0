#pragma once
// Import window for the customer code files that the invoicing software
// exports.

#include "codelibs/codefileimport.h"

#include <memory>

namespace Ui {
class TForm_khxx;
}

namespace qm {

class TForm_khxx : public CodeFileImportWindow {
    Q_OBJECT
public:
    TForm_khxx(QWidget *owner, const QString &fileName);
    ~TForm_khxx() override;

    const QString khxx_Filename;
    Ui::TForm_khxx *ui() const { return m_ui.get(); }

protected:
    bool recognise(const QString &rootName, const QXmlStreamAttributes &rootAttributes) override;
    QString containerName() const override;
    int previewRows(int containerChildren) const override;
    std::optional<StagingRecord> readRecord(const RecordNode &child) override;

private:
    std::unique_ptr<Ui::TForm_khxx> m_ui;
};

} // namespace qm
