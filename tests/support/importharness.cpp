#include "importharness.h"
#include "platform/errors.h"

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

ImportOutcome importFile(const QString &path, bool fast, const QList<int> &items)
{
    ImportHarness h;
    h.setup.is_Ksfs = fast;
    h.setup.is_hanshuijia = false;
    auto imp = h.make();
    imp->setGoodsMatcher([](const QString &) { return qm::GoodsMatch(); });
    qm::guarded([&] { imp->readWorkbook(path); });
    ImportOutcome o;
    for (int r = 0; r < h.table.recordCount(); ++r) {
        QStringList texts;
        for (int item : items)
            texts << h.table.value(r, item).toString();
        o.records << texts.join(u'|');
    }
    o.shown = h.prompts.transcript();
    o.totals = h.view.totals;
    return o;
}

QString totalsShown(const QString &withTax, const QString &withoutTax, const QString &tax)
{
    return QStringLiteral("information: 本开票清单合计数\r\n\r\n　含税金额合计：") + withTax
        + QStringLiteral("\r\n不含税金额合计：") + withoutTax + QStringLiteral("\r\n　　　税额合计：") + tax;
}

} // namespace qmtest
