#include "app/fpsetup.h"
#include "app/roundfloat.h"

namespace qm {
TFPSetup FPSetup;
bool ListIncludesTax = true;

bool exceedsInvoiceLimit(long double total, double limit)
{
    return RoundFloat(2, double(total)) > RoundFloat(2, limit);
}
} // namespace qm
