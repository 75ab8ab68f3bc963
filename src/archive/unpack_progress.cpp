/*
 * Keeps the progress scopes of a thread as a chain from the innermost outwards, which a report
 * walks; scopes must end in reverse order of opening, because each one's end restores the scope
 * around it.
 */
#include "archive/unpack_progress.h"

#include <utility>

namespace kelvra {

namespace {

thread_local UnpackProgressScope* innermost = nullptr;

}  // namespace

UnpackProgressScope::UnpackProgressScope(std::function<void(std::int64_t total)> watcher)
    : watcher_(std::move(watcher)), outer_(std::exchange(innermost, this)) {}

UnpackProgressScope::~UnpackProgressScope() {
  innermost = outer_;
}

void ReportUnpacked(std::int64_t bytes) {
  for (UnpackProgressScope* scope = innermost; scope != nullptr; scope = scope->outer_) {
    scope->total_ += bytes;
    if (scope->watcher_) {
      scope->watcher_(scope->total_);
    }
  }
}

}  // namespace kelvra
