// Goods-code and customer code files read as the import engine reads them:
// the first pass (kind, well-formedness, record count, texts too long),
// then the records one by one with the fields of their kind.

#include "fuzzinput.h"
#include "app/codelookup.h"
#include "codelibs/codefilereader.h"
#include "codelibs/customercodefile.h"
#include "codelibs/goodscodefile.h"
#include "platform/errors.h"
#include "platform/xmlfile.h"

#include <optional>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qmfuzz::makeApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = qmfuzz::writeInput(data, size, QStringLiteral("codes.xml"));
    try {
        std::optional<qm::GoodsLayout> goods;
        const auto recognise = [&goods](const QString &root, const QXmlStreamAttributes &attributes) {
            goods = qm::goodsLayoutOf(root, attributes);
            return goods || qm::isCustomerCodeFile(root, attributes);
        };
        const auto container = [&goods] {
            return goods ? qm::goodsContainerName(*goods) : QStringLiteral("KHXX");
        };
        qm::CodeFileScan scan;
        {
            qm::XmlFileStream stream(path);
            qm::scanCodeFile(stream, recognise, container, scan);
        }
        if (scan.textTooLong)
            (void)qm::longTextMessage(scan);
        if (!scan.wellFormed || !scan.recognised || !scan.container)
            return 0;

        qm::XmlFileStream stream(path);
        if (!qm::enterCodeContainer(stream, container()))
            return 0;
        qm::RecordNode node;
        for (;;) {
            const QXmlStreamReader::TokenType token = stream.readNext();
            if (token == QXmlStreamReader::Invalid ||
                (token == QXmlStreamReader::EndElement && stream.depth() == 2))
                break;
            if (!qm::isRecordToken(stream.reader()))
                continue;
            qm::readRecordNode(stream, node, true);
            if (goods) {
                if (const std::optional<qm::GoodsRecordFields> f = qm::readGoodsRecord(node, *goods))
                    (void)qm::StripTrailingZeros(f->codeAsRead);
            } else {
                (void)qm::readCustomerRecord(node);
            }
        }
    } catch (const qm::Exception &) {
        // Not a code file: the window says so.
    }
    return 0;
}
