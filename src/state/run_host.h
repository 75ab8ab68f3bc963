#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "state/run_options.h"

namespace kelvra {

// What a run needs from whoever started it: the window or the batch tool.
class RunHost {
 public:
  RunHost() = default;
  RunHost(const RunHost&) = delete;
  RunHost& operator=(const RunHost&) = delete;
  virtual ~RunHost() = default;

  // The options as they are now; read entry by entry, so a change made during a run
  // applies to the entries after it.
  [[nodiscard]] virtual RunOptions CurrentOptions() = 0;
  // Entry `index` of the source list was taken up; its selection is cleared.
  virtual void EntryHandled(std::size_t /*index*/) {}
  // The run takes up the entry `name` (`bytes` long, -1 when unknown), before its step.
  virtual void EntryStarted(const std::string& /*name*/, std::int64_t /*bytes*/) {}
  virtual void Progress(std::size_t /*done*/, std::size_t /*total*/) {}
  // While an archive step unpacks: the bytes unpacked so far in this step, any archive found
  // inside included. Called with every chunk, from the unpacking thread; must not raise.
  virtual void UnpackProgress(std::int64_t /*bytes*/) {}
  // Checked between entries.
  [[nodiscard]] virtual bool CancelRequested() { return false; }
  // Where the product lets pending window events run; never a busy-wait.
  virtual void YieldPoint() {}
};

}  // namespace kelvra
