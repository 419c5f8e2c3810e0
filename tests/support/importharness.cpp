#include "importharness.h"

namespace qmtest {

ImportHarness::ImportHarness()
{
    options.setup = &setup;
    options.listIncludesTax = &inclusive;
    options.defaultRateText = QStringLiteral("0.13");
    options.limitIndex = 2;
    options.limitText = QStringLiteral(" 十万");
}

std::unique_ptr<qm::SalesListImport> ImportHarness::make(qm::SalesListImport::SourceFactory sources)
{
    auto imp = std::make_unique<qm::SalesListImport>(table, view, options);
    if (sources)
        imp->setSourceFactory(std::move(sources));
    return imp;
}

} // namespace qmtest
