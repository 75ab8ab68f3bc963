/*
 * Keeps the log lines and the listener under one mutex, so runs can append while another thread
 * reads. Readers get copies, never references into the vector. TakeLines and RestoreLines form a
 * pair around work that may have to give the lines back.
 */
#include "state/status_log.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kelvra {

void StatusLog::AppendLogLine(const std::string& line) {
  // Called through a copy after the mutex is released, so a listener may itself call the log; the
  // mutex is not recursive.
  Listener listener;
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    listener = listener_;
  }
  if (listener) {
    listener(line);
  }
}

void StatusLog::ClearLog() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::vector<std::string> StatusLog::TakeLines() {
  std::lock_guard lock(mutex_);
  return std::exchange(lines_, {});
}

void StatusLog::RestoreLines(std::vector<std::string> earlier) {
  std::lock_guard lock(mutex_);
  // With a and b taken and c appended since, the log becomes a, b, c.
  earlier.insert(earlier.end(), std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
  lines_ = std::move(earlier);
}

std::vector<std::string> StatusLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> StatusLog::LinesFrom(std::size_t first, std::size_t most) const {
  std::lock_guard lock(mutex_);
  if (first >= lines_.size()) {
    return {};
  }
  // Capping by what remains keeps the default SIZE_MAX from overflowing: 10 lines from 7 give 3.
  const std::size_t count = std::min(most, lines_.size() - first);
  const auto begin = lines_.begin() + static_cast<std::ptrdiff_t>(first);
  return {begin, begin + static_cast<std::ptrdiff_t>(count)};
}

std::size_t StatusLog::Count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

void StatusLog::SetListener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

}  // namespace kelvra
