// One result file of the invoicing software as the result monitor judges
// it: every input gives report lines, never a crash.

#include "fuzzinput.h"
#include "invoicefiles/resultfiles.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qmfuzz::makeApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = qmfuzz::writeInput(data, size, QStringLiteral("result.xml"));
    qm::MonitorLines lines;
    try {
        qm::Analyze_Kpjg(path, lines);
        (void)qm::ReadKpjgValue(path, QStringLiteral("business|RESPONSE_COMMON_FPKJ|RETURNCODE"));
    } catch (const qm::Exception &) {
    }
    return 0;
}
