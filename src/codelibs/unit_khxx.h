#pragma once
// Import window for the customer code files that the invoicing software
// exports.

#include "codelibs/codefileimport.h"

#include <memory>

namespace Ui {
class TForm_khxx;
}

namespace qm {

// Whether a file whose document element is this is a customer code file
// (root Data, TYPE "KEHUBIANMA").
bool isCustomerCodeFile(const QString &rootName, const QXmlStreamAttributes &rootAttributes);
// The staged values of one child of the record container: BM, MC, JM,
// NSRSBH, DZ, YHZH and YJDZ; none when it has no name.
std::optional<QStringList> readCustomerRecord(const RecordNode &child);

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
