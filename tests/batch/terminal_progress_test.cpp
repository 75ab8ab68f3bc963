#include "batch/terminal_progress.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace kelvra {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20U;

// The line is rewritten at most ten times a second: each step waits that out to be shown.
void Step(const std::function<void()>& step) {
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  step();
}

using Steps = std::function<void(batch::TerminalProgress&)>;

// Everything the progress line wrote on a pseudo-terminal while `steps` ran.
std::string OnTerminal(const Steps& steps) {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  std::FILE* stream = ::fdopen(slave, "w");
  {
    batch::TerminalProgress progress(stream);
    steps(progress);
  }
  std::fclose(stream);
  std::string text;
  char buffer[4096];
  for (ssize_t n = 0; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  return text;
}

// The same written to a plain file.
std::string InFile(const Steps& steps) {
  std::FILE* file = std::tmpfile();
  {
    batch::TerminalProgress progress(file);
    steps(progress);
  }
  std::rewind(file);
  std::string text;
  for (int c = 0; (c = std::fgetc(file)) != EOF;) {
    text.push_back(static_cast<char>(c));
  }
  std::fclose(file);
  return text;
}

// While an archive unpacks, the line shows the bytes unpacked so far, ahead of the name that
// the terminal's width may cut; the next entry starts without them. A file sees nothing.
TEST(TerminalProgress, AnArchiveShowsTheBytesUnpackedUntilTheNextEntry) {
  const std::string longName = std::string(80, 'x') + ".zip";
  const auto steps = [&](batch::TerminalProgress& progress) {
    progress.EntryDone(0, 2);
    Step([&] { progress.EntryStarted(longName, 10 * kMiB); });
    Step([&] { progress.Unpacked(5 * kMiB + kMiB / 4); });
    Step([&] { progress.EntryDone(1, 2); });
    Step([&] { progress.EntryStarted("b.nds", kMiB); });
  };
  const std::string shown = OnTerminal(steps);
  const std::string unpacking = "\r\033[K[0/2] 0.00 MB done  (5.25 MB unpacked)  xxx";
  const auto at = shown.find(unpacking);
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_EQ(shown.find('\r', at + 1) - at, 4U + 79U) << "cut to the width: " << shown;
  EXPECT_NE(shown.find("\r\033[K[1/2] 10.00 MB done  b.nds\r\033[K"), std::string::npos) << shown;

  EXPECT_EQ(InFile(steps), "");
}

}  // namespace
}  // namespace kelvra
