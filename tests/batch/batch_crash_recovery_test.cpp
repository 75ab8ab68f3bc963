// Each kind of run killed (SIGKILL) right after each record it writes to the change journal,
// then any command: whatever the user had is still there, nothing is left hidden or half made,
// TEMP is usable and the same run then goes through.
#include <gtest/gtest.h>

#include <string>

#include "support/crash_runs.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using namespace test;  // NOLINT: fixture helpers

TEST(BatchCrashRecoveryTest, EachRunKilledAfterEachJournalRecordLosesNothingAndTheNextStartSetsItRight) {
  const TempDir base;
  for (const CrashRunKind& kind : CrashRunKinds()) {
    EXPECT_GE(KillAfterEachRecord(kind, base.Path(), base.Path()), 2U) << kind.label;
  }
}

}  // namespace
}  // namespace kelvra
