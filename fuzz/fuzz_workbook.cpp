// The workbook readers of the sales-list import on one file type (the
// extension is set at build time): the component reader for .xlsx and .xls,
// the Excel stand-in for comma-separated text. Any input must end in cells
// or in the readers' own error, never in a crash.

#include "fuzzinput.h"
#include "platform/errors.h"
#include "platform/workbook.h"

#include <algorithm>

#ifndef QM_FUZZ_EXT
#error "QM_FUZZ_EXT must name the file type"
#endif

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qmfuzz::makeApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString ext = QStringLiteral(QM_FUZZ_EXT);
    const QString path = qmfuzz::writeInput(data, size, QStringLiteral("input.") + ext);
    try {
        if (ext == QLatin1String("csv")) {
            qm::ExcelApplication excel;
            excel.open(path);
            const int rows = std::min(excel.usedRowCount(), 200);
            const int cols = std::min(excel.usedColumnCount(), 20);
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= cols; ++c)
                    (void)excel.cellValueText(r, c);
            excel.closeWorkbooks();
            excel.quit();
        } else {
            qm::WorkbookReader reader;
            reader.setFileName(path);
            reader.read();
            const int rows = std::min(reader.lastRow(), 200);
            const int cols = std::min(reader.lastCol(), 20);
            for (int r = 0; r <= rows; ++r)
                for (int c = 0; c <= cols; ++c)
                    (void)reader.cellText(c, r);
        }
    } catch (const qm::Exception &) {
        // A workbook the readers refuse: the import shows this.
    }
    return 0;
}
