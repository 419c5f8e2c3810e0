#include "codelibs/goodscodefile.h"
#include "app/codelookup.h"
#include "app/database.h"
#include "platform/errors.h"

#include <QSqlError>
#include <algorithm>

namespace qm {

namespace {

ImportTexts goodsTexts()
{
    ImportTexts t;
    t.captionPrefix = QStringLiteral("导入自定义商品编码文件：");
    t.stagingTable = QStringLiteral("ls_qyspbm");
    t.insertSql = QStringLiteral("insert into ls_qyspbm(BM,MC,SL,GGXH,JLDW,DJ,SSFLBM,JM,SPSM,SSFLBMMC)"
                                 "values(?,?,?,?,?,?,?,?,?,?)");
    t.confirmText = QStringLiteral("将表中的这些商品名单保存到自定义商品库，为自动赋码做准备？");
    t.setMergeStatements(QStringLiteral("qyspbm"), QStringLiteral("BM,MC,JM,SPSM,SL,GGXH,JLDW,DJ,HSJBZ,YCBZ,ZWHZYQT,"
                                                                  "SSFLBM,SFXSYHZC,SSFLBMMC,SYZCLX,LSLBS,BMBBH"));
    t.rejectText = QStringLiteral("文件格式不正确！请检查是否是从【税控开票软件】导出的自定义商品文件！");
    // BM, MC, SL, GGXH, JLDW, DJ, the code, JM, SPSM and the code name.
    t.previewPositions = {0, 1, 4, 5, 6, 7, 11, 2, 3, 13};
    t.previewCaptions = {QStringLiteral("自定义编码"), QStringLiteral("商品名称"),
                         QStringLiteral("简码"),       QStringLiteral("商品税目"),
                         QStringLiteral("税率"),       QStringLiteral("规格型号"),
                         QStringLiteral("计量单位"),   QStringLiteral("单价"),
                         QStringLiteral("含税价标志"), QStringLiteral("隐藏标志"),
                         QStringLiteral("中外合作油气田"), QStringLiteral("税收分类编码"),
                         QStringLiteral("是否享受优惠政策"), QStringLiteral("税收分类编码名称"),
                         QStringLiteral("优惠政策类型"), QStringLiteral("零税率标识"),
                         QStringLiteral("编码版本号")};
    return t;
}

// A field element's text, "" when missing or not plain text.
QString childText(const RecordNode &record, const char *name, bool *ok = nullptr)
{
    const auto it = record.fields.constFind(QLatin1String(name));
    QString text = it == record.fields.constEnd() || !it->plain ? QString(QLatin1String("")) : it->text;
    if (ok)
        *ok = !text.isEmpty();
    return text;
}

} // namespace

std::optional<GoodsLayout> goodsLayoutOf(const QString &rootName, const QXmlStreamAttributes &rootAttributes)
{
    if (rootName == QLatin1String("Data") && rootAttributes.value(QLatin1String("TYPE")) == QLatin1String("SPBIANMA"))
        return GoodsLayout::Attributes;
    if (rootName == QLatin1String("business") && rootAttributes.value(QLatin1String("id")) == QLatin1String("SPBM"))
        return GoodsLayout::Elements;
    return std::nullopt;
}

QString goodsContainerName(GoodsLayout layout)
{
    return layout == GoodsLayout::Attributes ? QStringLiteral("SPXX") : QStringLiteral("body");
}

std::optional<GoodsRecordFields> readGoodsRecord(const RecordNode &child, GoodsLayout layout)
{
    GoodsRecordFields f;
    if (layout == GoodsLayout::Attributes) {
        f.bm = child.attribute(QLatin1String("BM"));
        f.mc = child.attribute(QLatin1String("MC"));
        f.jm = child.attribute(QLatin1String("JM"));
        f.spsm = child.attribute(QLatin1String("SPSM"));
        f.sl = child.attribute(QLatin1String("SL"));
        f.ggxh = child.attribute(QLatin1String("GGXH"));
        f.jldw = child.attribute(QLatin1String("JLDW"));
        f.dj = child.attribute(QLatin1String("DJ"));
        f.codeAsRead = child.attribute(QLatin1String("SPFLBM")).left(19);
    } else {
        if (!child.element || child.name != QLatin1String("BMXX"))
            return std::nullopt;
        f.mc = childText(child, "SPMC");
        f.sl = childText(child, "ZZSSL");
        f.codeAsRead = childText(child, "SCBM");
        // JM, GGXH, JLDW and DJ are read as one group: one of them missing
        // or empty empties all four.
        bool okJm = false, okGgxh = false, okJldw = false, okDj = false;
        f.jm = childText(child, "JM", &okJm);
        f.ggxh = childText(child, "GGXH", &okGgxh);
        f.jldw = childText(child, "JLDW", &okJldw);
        f.dj = childText(child, "DJ", &okDj);
        if (!(okJm && okGgxh && okJldw && okDj))
            f.jm.clear(), f.ggxh.clear(), f.jldw.clear(), f.dj.clear();
    }
    if (f.mc.isEmpty() || f.codeAsRead.isEmpty())
        return std::nullopt;
    return f;
}



GoodsCodeFormat::GoodsCodeFormat(const QSqlDatabase &taxCodeDb)
    : CodeFileFormat(goodsTexts()), m_taxCodeDb(taxCodeDb)
{
}

GoodsCodeFormat::~GoodsCodeFormat() = default;

bool GoodsCodeFormat::recognise(const QString &rootName, const QXmlStreamAttributes &rootAttributes)
{
    const std::optional<GoodsLayout> layout = goodsLayoutOf(rootName, rootAttributes);
    if (layout)
        m_layout = *layout;
    return layout.has_value();
}

QString GoodsCodeFormat::containerName() const { return goodsContainerName(m_layout); }

int GoodsCodeFormat::previewRows(int children) const
{
    return m_layout == GoodsLayout::Attributes ? children : std::max(children - 3, 0);
}

void GoodsCodeFormat::beginRun()
{
    // The borrowed connection opens on first use.
    if (!m_taxCodeDb.isOpen() && !m_taxCodeDb.open())
        throw EDatabaseError(m_taxCodeDb.lastError().text());
    if (!m_lookup.prepare(sqliteHandle(m_taxCodeDb), "select SPMC from ssflbm where spbm=?"))
        throw EDatabaseError(m_lookup.errorText());
}

void GoodsCodeFormat::endRun()
{
    endLookupTransaction();
    // The statement must not outlive the borrowed connection.
    m_lookup.finalize();
}

void GoodsCodeFormat::groupEnded() { endLookupTransaction(); }

void GoodsCodeFormat::endLookupTransaction()
{
    if (!m_lookupTransaction)
        return;
    m_lookupTransaction = false;
    if (!m_taxCodeDb.commit())
        m_taxCodeDb.rollback();
}

QString GoodsCodeFormat::codeName(const QString &code)
{
    const auto it = m_codeNames.constFind(code);
    if (it != m_codeNames.constEnd())
        return *it;
    // The look-ups of one staging group share one read transaction: each
    // statement alone would lock and unlock the file.
    if (!m_lookupTransaction)
        m_lookupTransaction = m_taxCodeDb.transaction();
    m_lookup.bindText(1, code);
    const bool found = m_lookup.step();
    if (m_lookup.failed()) {
        const QString error = m_lookup.errorText();
        m_lookup.reset();
        throw EDatabaseError(error);
    }
    // A null name reads as the empty text.
    const QString value = found ? m_lookup.text(0) : QString(QLatin1String(""));
    m_lookup.reset();
    m_codeNames.insert(code, value);
    return value;
}

std::optional<StagingRecord> GoodsCodeFormat::readRecord(const RecordNode &child)
{
    const std::optional<GoodsRecordFields> f = readGoodsRecord(child, m_layout);
    if (!f)
        return std::nullopt;
    const QString code = StripTrailingZeros(f->codeAsRead);
    const QString name = codeName(code);

    auto text = [](const QString &s) { return s.isNull() ? QString(QLatin1String("")) : s; };
    StagingRecord r;
    r.values = {text(f->bm), text(f->mc), text(f->sl), text(f->ggxh), text(f->jldw), text(f->dj), text(code),
                text(f->jm), text(f->spsm), text(name)};
    return r;
}

} // namespace qm
