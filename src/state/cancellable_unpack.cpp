/*
 * Runs an unpack callback with a cancel check and a progress listener in place, and turns a
 * cancel, thrown as an exception out of the callback, into a false answer after emptying the
 * scratch folder.
 */
#include "state/cancellable_unpack.h"

#include "archive/unpack_budget.h"
#include "archive/unpack_progress.h"
#include "util/path_names.h"
#include "util/scratch_folder.h"

namespace kelvra {

bool UnpackCancellably(AppState& state, RunHost& host, const std::string& archive,
                       const std::function<void(const std::function<void()>& check)>& unpack) {
  const std::function<void()> check = [&host] {
    // Yielding comes first, so a cancel that arrives during the yield stops the unpacking at this
    // very check.
    host.YieldPoint();
    if (host.CancelRequested()) {
      throw UnpackCancelled{};
    }
  };
  const UnpackProgressScope progress([&host](std::int64_t bytes) { host.UnpackProgress(bytes); });
  try {
    unpack(check);
  } catch (const UnpackCancelled&) {
    ClearScratchFolder(state.TempFolder);
    state.StatusLog.AppendLogLine("Unpacking of " + FileNameOf(archive) +
                                  " cancelled; the archive was left as it was.");
    return false;
  } catch (const UnpackBoundError&) {
    ClearScratchFolder(state.TempFolder);
    throw;
  }
  return true;
}

}  // namespace kelvra
