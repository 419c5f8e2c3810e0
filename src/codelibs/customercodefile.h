#pragma once
// The customer code files that the invoicing software exports, as the
// import engine reads them.

#include "codelibs/codefileimporter.h"

#include <optional>

namespace qm {

// Whether a file whose document element is this is a customer code file
// (root Data, TYPE "KEHUBIANMA").
bool isCustomerCodeFile(const QString &rootName, const QXmlStreamAttributes &rootAttributes);
// The staged values of one child of the record container: BM, MC, JM,
// NSRSBH, DZ, YHZH and YJDZ; none when it has no name.
std::optional<QStringList> readCustomerRecord(const RecordNode &child);

class CustomerCodeFormat : public CodeFileFormat {
public:
    CustomerCodeFormat();

    bool recognise(const QString &rootName, const QXmlStreamAttributes &rootAttributes) override;
    QString containerName() const override;
    int previewRows(int containerChildren) const override;
    std::optional<StagingRecord> readRecord(const RecordNode &child) override;
};

} // namespace qm
