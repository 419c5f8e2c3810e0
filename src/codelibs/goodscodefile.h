#pragma once
// The goods-code files that the invoicing software exports, as the import
// engine reads them.

#include "codelibs/codefileimporter.h"

#include <QHash>
#include <QSqlDatabase>
#include <optional>

namespace qm {

// The two layouts of a goods-code file: records with attributes (root
// Data, TYPE "SPBIANMA"), or with child elements (root business, id "SPBM").
enum class GoodsLayout { Attributes, Elements };
// The layout of a file by its document element; none for another file.
std::optional<GoodsLayout> goodsLayoutOf(const QString &rootName, const QXmlStreamAttributes &rootAttributes);
// The record container below the document element: SPXX or body.
QString goodsContainerName(GoodsLayout layout);

// The fields of one goods record as read; codeAsRead is before its
// trailing zeros are removed.
struct GoodsRecordFields {
    QString bm, mc, jm, spsm, sl, ggxh, jldw, dj, codeAsRead;
};
// The fields of one child of the record container, or none when the
// record is not staged (no name, no code, or not a record).
std::optional<GoodsRecordFields> readGoodsRecord(const RecordNode &child, GoodsLayout layout);

// Stages goods records with the name of their tax classification code.
class GoodsCodeFormat : public CodeFileFormat {
public:
    // taxCodeDb: the main window's tax-code connection, borrowed for
    // code-name look-ups.
    explicit GoodsCodeFormat(const QSqlDatabase &taxCodeDb);
    ~GoodsCodeFormat() override;

    bool recognise(const QString &rootName, const QXmlStreamAttributes &rootAttributes) override;
    QString containerName() const override;
    int previewRows(int containerChildren) const override;
    void beginRun() override;
    void endRun() override;
    void groupEnded() override;
    std::optional<StagingRecord> readRecord(const RecordNode &child) override;

private:
    QString codeName(const QString &code);
    void endLookupTransaction();

    QSqlDatabase m_taxCodeDb;
    GoodsLayout m_layout = GoodsLayout::Attributes;
    SqliteStatement m_lookup;             // prepared once per import
    bool m_lookupTransaction = false;     // a read transaction on the tax-code connection
    QHash<QString, QString> m_codeNames; // look-ups of this import
};

} // namespace qm
