#include "trim/trim_run.h"

namespace kelvra {

// The archive kinds are recognised by the run; until their unpacking exists they are
// passed over like files of any other kind.
void TrimRun::TrimInZip() {}
void TrimRun::TrimInRar() {}
void TrimRun::TrimInSevenZip() {}

}  // namespace kelvra
