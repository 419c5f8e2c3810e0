#include "resultfilefixture.h"

#include <QFile>

namespace qmtest {

QString kpjgElement(const QString &name, const QString &text)
{
    return QStringLiteral("    <%1>%2</%1>\n").arg(name, text);
}

QString kpjgXml(const QString &values, const QString &root, const QString &encoding)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n"
                          "<%2 id=\"FPKJ\" comment=\"result\">\n"
                          "  <RESPONSE_COMMON_FPKJ class=\"RESPONSE_COMMON_FPKJ\">\n"
                          "%3"
                          "  </RESPONSE_COMMON_FPKJ>\n"
                          "</%2>\n")
        .arg(encoding, root, values);
}

QString kpjgValues(const QString &returnCode, const QString &returnMsg, const QString &serial)
{
    return kpjgElement(QStringLiteral("FPQQLSH"), serial)
           + kpjgElement(QStringLiteral("FP_DM"), QStringLiteral("050001900111"))
           + kpjgElement(QStringLiteral("FP_HM"), QStringLiteral("12345678"))
           + kpjgElement(QStringLiteral("KPRQ"), QStringLiteral("20261210101112"))
           + kpjgElement(QStringLiteral("RETURNCODE"), returnCode)
           + kpjgElement(QStringLiteral("RETURNMSG"), returnMsg);
}

bool writeKpjgFile(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.flush();
    return !modified.isValid() || file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace qmtest
