#pragma once
// How many bytes an unpack has written so far, for whoever shows it. The readers charge every
// chunk to their UnpackBudget, which reports it here; a caller that wants the count opens a
// scope around the unpack. Scopes belong to the thread that opens them, as the unpack runs
// there, and a scope opened inside another reports to both.

#include <cstdint>
#include <functional>

namespace kelvra {

class UnpackProgressScope {
 public:
  // `watcher` receives the scope's total after each report; it must not raise.
  explicit UnpackProgressScope(std::function<void(std::int64_t total)> watcher);
  UnpackProgressScope(const UnpackProgressScope&) = delete;
  UnpackProgressScope& operator=(const UnpackProgressScope&) = delete;
  ~UnpackProgressScope();

  [[nodiscard]] std::int64_t Total() const { return total_; }

 private:
  friend void ReportUnpacked(std::int64_t bytes);

  std::function<void(std::int64_t)> watcher_;
  UnpackProgressScope* outer_;
  std::int64_t total_ = 0;
};

// Adds `bytes` to the innermost scope of this thread and those around it; nothing without one.
void ReportUnpacked(std::int64_t bytes);

}  // namespace kelvra
