#include "app/fpsetup.h"

namespace qm {
TFPSetup FPSetup;
bool ListIncludesTax = true;
} // namespace qm
