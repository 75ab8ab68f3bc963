#include "trim/trim_run.h"

namespace kelvra {

// Renaming by the release database arrives with the database itself.
void TrimRun::QuickRenamePlainRom() {}

}  // namespace kelvra
