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
    const std::size_t records = KillAfterEachRecord(kind, base.Path(), base.Path());
    if (kind.unjournaled != nullptr) {
      // Nothing to kill at yet; once the run journals its changes, its kills are checked too.
      EXPECT_EQ(records, 0U) << kind.label << ": " << kind.unjournaled;
    } else {
      EXPECT_GE(records, 2U) << kind.label;
    }
  }
}

}  // namespace
}  // namespace kelvra
