#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kelvra {

// The ordered lines of the status log. Runs append from their own thread; a listener sees
// each line as it is appended (the window's view, the batch tool's stdout).
class StatusLog {
 public:
  using Listener = std::function<void(const std::string& line)>;

  void AppendLogLine(const std::string& line);
  void ClearLog();
  // Clears the log and hands back the lines it held.
  [[nodiscard]] std::vector<std::string> TakeLines();
  // Puts `earlier` back in front of the lines appended since they were taken.
  void RestoreLines(std::vector<std::string> earlier);
  [[nodiscard]] std::vector<std::string> Lines() const;
  // At most `most` lines from index `first` on (none when the log holds fewer): a view that
  // shows the first lines already asks only for the new ones.
  [[nodiscard]] std::vector<std::string> LinesFrom(std::size_t first, std::size_t most = SIZE_MAX) const;
  [[nodiscard]] std::size_t Count() const;
  // The listener runs after the line is stored, outside the lock.
  void SetListener(Listener listener);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  Listener listener_;
};

}  // namespace kelvra
