// Goods-code and customer code files as the import windows read them:
// loading, telling the layout from the root, finding the container and
// reading each record's fields.

#include "fuzzinput.h"
#include "codelibs/xmlpath.h"
#include "platform/errors.h"

#include <QDomDocument>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qmfuzz::makeApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = qmfuzz::writeInput(data, size, QStringLiteral("codes.xml"));
    try {
        (void)qm::ReadXmlValue(path, QStringLiteral("Data"), QStringLiteral("TYPE"), QLatin1Char('|'));
        const QDomDocument doc = qm::LoadXmlFile(path);
        (void)qm::ReadXmlValue(doc, QStringLiteral("business"), QStringLiteral("id"), QLatin1Char('|'));
        (void)qm::ReadXmlValue(doc, QStringLiteral("business|body|BBH"), QString(), QLatin1Char('|'));
        const QDomNodeList top = doc.documentElement().childNodes();
        for (const QString &containerName : {QStringLiteral("SPXX"), QStringLiteral("body"), QStringLiteral("KHXX")}) {
            const QDomNodeList records = qm::FindChildNode(top, containerName).childNodes();
            for (int i = 0; i < records.count() && i < 1000; ++i) {
                const QDomNode record = records.at(i);
                const QDomNamedNodeMap attributes = record.attributes();
                for (int a = 0; a < attributes.count(); ++a)
                    (void)attributes.item(a).nodeValue();
                for (const QString &field : {QStringLiteral("SPMC"), QStringLiteral("SPBM"), QStringLiteral("MC"),
                                             QStringLiteral("SH"), QStringLiteral("SLV")}) {
                    bool ok = false;
                    (void)qm::elementPlainText(qm::FindChildNode(record.childNodes(), field), &ok);
                }
            }
        }
    } catch (const qm::Exception &) {
        // Not a code file: the window says so.
    }
    return 0;
}
