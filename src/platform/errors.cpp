#include "platform/errors.h"
#include "platform/prompts.h"

namespace qm {

QString exceptionMessage(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const Exception &ex) {
        return ex.message();
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

void showException(std::exception_ptr e)
{
    prompts().message(MsgKind::Error, exceptionMessage(e));
}

bool guarded(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        showException(std::current_exception());
        return false;
    }
}

} // namespace qm
