#pragma once
// The run host of the tests: options as the test sets them, a record of what the run told
// its host, a cancel on cue, and hooks where a test looks or holds the run.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "state/run_host.h"

namespace kelvra::test {

class TestHost : public RunHost {
 public:
  TestHost() = default;
  // Passes every call on to `inner` (the window's host) after its own record and hooks; the
  // options and the cancel are then inner's.
  explicit TestHost(RunHost& inner) : inner_(&inner) {}

  RunOptions CurrentOptions() override {
    const std::size_t read = optionReads++;
    events.emplace_back("options");
    if (onOptionsRead) {
      onOptionsRead(optionReads);
    }
    if (inner_ != nullptr) {
      return inner_->CurrentOptions();
    }
    return read < perEntry.size() ? perEntry[read] : options;
  }
  void EntryHandled(std::size_t index) override {
    handled.push_back(index);
    events.push_back("handled " + std::to_string(index));
    if (inner_ != nullptr) {
      inner_->EntryHandled(index);
    }
  }
  void EntryStarted(const std::string& name, std::int64_t bytes) override {
    if (inner_ != nullptr) {
      inner_->EntryStarted(name, bytes);
    }
  }
  void Progress(std::size_t done, std::size_t total) override {
    progress.emplace_back(done, total);
    events.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
    if (inner_ != nullptr) {
      inner_->Progress(done, total);
    }
  }
  void UnpackProgress(std::int64_t bytes) override {
    if (inner_ != nullptr) {
      inner_->UnpackProgress(bytes);
    }
  }
  bool CancelRequested() override {
    events.emplace_back("cancel?");
    const bool cancel = (cancelAfter >= 0 && std::cmp_greater_equal(progress.size(), cancelAfter)) ||
                        (cancelAfterYields >= 0 && yields >= cancelAfterYields);
    return cancel || (inner_ != nullptr && inner_->CancelRequested());
  }
  void YieldPoint() override {
    ++yields;
    // Steps may yield several times in a row (archive readers); one event stands for a run of them.
    if (events.empty() || events.back() != "yield") {
      events.emplace_back("yield");
    }
    if (onYield) {
      onYield();
    }
    if (inner_ != nullptr) {
      inner_->YieldPoint();
    }
  }

  RunOptions options;                // what every read returns, after perEntry's
  std::vector<RunOptions> perEntry;  // the first reads' options, one a read
  std::size_t optionReads = 0;
  std::function<void(std::size_t read)> onOptionsRead;  // counted from 1; may hold the run
  std::function<void()> onYield;                        // a look at the run's files at each yield
  int cancelAfter = -1;                                 // a cancel once this many entries made progress
  int cancelAfterYields = -1;                           // a cancel once the run yielded this often
  std::vector<std::size_t> handled;
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  std::vector<std::string> events;  // every call in order: "options", "handled 2", "progress 1/3", "cancel?", "yield"
  int yields = 0;

 private:
  RunHost* inner_ = nullptr;
};

}  // namespace kelvra::test
