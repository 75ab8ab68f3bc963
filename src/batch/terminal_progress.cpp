/*
 * Draws one progress line that overwrites itself on a terminal, and writes nothing when the stream
 * is not one. EntryStarted, Unpacked and EntryDone store the counts and call Show, which limits
 * how often it redraws; Clear, also run by the destructor, wipes the line. Calls must come one at
 * a time, as no lock here guards the shared counts.
 */
#include "batch/terminal_progress.h"

#include "util/megabyte_text.h"

#ifdef _WIN32
#include <io.h>
#define KELVRA_ISATTY _isatty
#define KELVRA_FILENO _fileno
#else
#include <unistd.h>
#define KELVRA_ISATTY ::isatty
#define KELVRA_FILENO ::fileno
#endif

namespace kelvra::batch {

namespace {

constexpr auto kInterval = std::chrono::milliseconds(100);

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* stream)
    : stream_(KELVRA_ISATTY(KELVRA_FILENO(stream)) != 0 ? stream : nullptr) {}

TerminalProgress::~TerminalProgress() {
  Clear();
}

void TerminalProgress::EntryStarted(const std::string& name, std::int64_t bytes) {
  current_ = name;
  currentBytes_ = bytes > 0 ? bytes : 0;
  unpacked_ = 0;
  Show(false);
}

void TerminalProgress::Unpacked(std::int64_t bytes) {
  unpacked_ = bytes;
  Show(false);
}

void TerminalProgress::EntryDone(std::size_t done, std::size_t total) {
  done_ = done;
  total_ = total;
  // Zeroing the size after adding it keeps a repeated call from counting the entry twice.
  bytesDone_ += currentBytes_;
  currentBytes_ = 0;
  // The last entry skips the interval, or the final count might never be drawn.
  Show(done == total);
}

void TerminalProgress::Clear() {
  if (stream_ != nullptr && shown_) {
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    shown_ = false;
  }
}

void TerminalProgress::Show(bool force) {
  if (stream_ == nullptr) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // Clear resets shown_, so the first call after it draws at once.
  if (!force && shown_ && now - last_ < kInterval) {
    return;
  }
  last_ = now;
  std::string line = "[" + std::to_string(done_) + "/" + (total_ > 0 ? std::to_string(total_) : "?") + "] " +
                     MegabyteText(bytesDone_) + " MB done";
  if (!current_.empty() && done_ < total_) {
    // Before the name, which the width may cut.
    if (unpacked_ > 0) {
      line += "  (" + MegabyteText(unpacked_) + " MB unpacked)";
    }
    line += "  " + current_;
  }
  // The line is cut to what a usual terminal shows, so it never wraps and stays in place.
  constexpr std::size_t kWidth = 79;
  if (line.size() > kWidth) {
    line.resize(kWidth);
  }
  std::fputs(("\r\033[K" + line).c_str(), stream_);
  std::fflush(stream_);
  shown_ = true;
}

}  // namespace kelvra::batch
