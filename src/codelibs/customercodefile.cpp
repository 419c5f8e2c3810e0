#include "codelibs/customercodefile.h"

namespace qm {

namespace {

ImportTexts customerTexts()
{
    ImportTexts t;
    t.captionPrefix = QStringLiteral("导入客户编码文件：");
    t.stagingTable = QStringLiteral("ls_khxx");
    t.insertSql = QStringLiteral("insert into ls_khxx(BM, MC, JM, SH, DZDH, YHZH, YJDZ)values(?,?,?,?,?,?,?)");
    t.confirmText = QStringLiteral("保存表中的客户编码信息？");
    t.setMergeStatements(QStringLiteral("khxx"), QStringLiteral("BM,MC,JM,SH,DZDH,YHZH,YJDZ,BZ,SFZJY"));
    t.rejectText = QStringLiteral("文件格式不正确！请检查是否是从【开票软件】导出的客户编码文件！");
    // BM, MC, JM (not shown), NSRSBH, DZ, YHZH and YJDZ.
    t.previewPositions = {0, 1, -1, 2, 3, 4, 5};
    t.previewCaptions = {QStringLiteral("自定义编码"), QStringLiteral("客户名称"), QStringLiteral("税号"),
                         QStringLiteral("地址电话"),   QStringLiteral("银行账号"), QStringLiteral("邮件地址"),
                         QString(), QString(), QString(), QString(), QString()};
    return t;
}

} // namespace

bool isCustomerCodeFile(const QString &rootName, const QXmlStreamAttributes &rootAttributes)
{
    return rootName == QLatin1String("Data") &&
           rootAttributes.value(QLatin1String("TYPE")) == QLatin1String("KEHUBIANMA");
}

std::optional<QStringList> readCustomerRecord(const RecordNode &child)
{
    auto field = [&child](const char *name) { return child.attribute(QLatin1String(name)); };
    const QString bm = field("BM"), mc = field("MC"), jm = field("JM"), sh = field("NSRSBH"),
                  dz = field("DZ"), yhzh = field("YHZH"), yjdz = field("YJDZ");
    if (mc.isEmpty())
        return std::nullopt;
    return QStringList{bm, mc, jm, sh, dz, yhzh, yjdz};
}



CustomerCodeFormat::CustomerCodeFormat() : CodeFileFormat(customerTexts()) {}

bool CustomerCodeFormat::recognise(const QString &rootName, const QXmlStreamAttributes &rootAttributes)
{
    return isCustomerCodeFile(rootName, rootAttributes);
}

QString CustomerCodeFormat::containerName() const { return QStringLiteral("KHXX"); }

int CustomerCodeFormat::previewRows(int containerChildren) const { return containerChildren; }

std::optional<StagingRecord> CustomerCodeFormat::readRecord(const RecordNode &child)
{
    std::optional<QStringList> values = readCustomerRecord(child);
    if (!values)
        return std::nullopt;
    StagingRecord r;
    r.values = std::move(*values);
    return r;
}

} // namespace qm
