#pragma once
// Unpacking into the scratch folder as a run's archive step does it.

#include <functional>
#include <string>

#include "state/app_state.h"
#include "state/run_host.h"

namespace kelvra {

// Calls `unpack` with a check for the readers to call before each entry and with each chunk:
// it yields to the host and stops the unpacking when a cancel is asked for. After a cancel the
// scratch folder is emptied, a line says so and the answer is false. An archive refused for
// its size also leaves the scratch folder empty; that error goes on to the caller. The host
// hears how many bytes `unpack` has unpacked so far (UnpackProgress).
bool UnpackCancellably(AppState& state, RunHost& host, const std::string& archive,
                       const std::function<void(const std::function<void()>& check)>& unpack);

}  // namespace kelvra
