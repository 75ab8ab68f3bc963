#pragma once
// The batch tool's progress line on a terminal: files done of total, bytes processed and the
// current file, with the bytes unpacked while it is an archive, rewritten in place at most
// ten times a second. Nothing when stderr is not a terminal, so scripts see only the log
// lines on stdout and errors on stderr.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kelvra::batch {

class TerminalProgress {
 public:
  // Shows progress on `stream` when it is a terminal.
  explicit TerminalProgress(std::FILE* stream);
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;
  // Clears the line it left.
  ~TerminalProgress();

  void EntryStarted(const std::string& name, std::int64_t bytes);
  // The current entry's archive has unpacked `bytes` so far.
  void Unpacked(std::int64_t bytes);
  void EntryDone(std::size_t done, std::size_t total);
  // Clears the line before a log line goes to the same terminal.
  void Clear();

 private:
  void Show(bool force);

  std::FILE* stream_ = nullptr;  // null: not a terminal
  std::size_t done_ = 0;
  std::size_t total_ = 0;
  std::int64_t bytesDone_ = 0;
  std::int64_t currentBytes_ = 0;
  std::int64_t unpacked_ = 0;
  std::string current_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace kelvra::batch
