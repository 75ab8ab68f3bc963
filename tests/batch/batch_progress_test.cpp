#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

struct TerminalRun {
  int exitCode = -1;
  std::string out;       // stdout, a file
  std::string terminal;  // what reached the terminal on stderr
};

// Runs kelvra-batch with stderr on a pseudo-terminal and stdout in a file.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::string& outPath) {
  std::vector<std::string> argv{KELVRA_BATCH_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (auto& a : argv) {
    cargv.push_back(a.data());
  }
  cargv.push_back(nullptr);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  TerminalRun run;
  if (pid < 0) {
    return run;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) {
      break;  // EIO once the child has closed its side
    }
    run.terminal.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = test::ReadText(outPath);
  return run;
}

// On a terminal the progress line shows on stderr, rewritten in place and cleared at the end;
// stdout keeps exactly the log lines (the other tests run without a terminal and see nothing).
TEST(BatchProgress, ATerminalSeesTheProgressInPlaceAndStdoutOnlyTheLog) {
  test::TempDir dir;
  const std::string prog = dir.Folder("prog");
  const std::string roms = dir.Folder("roms");
  test::RomSpec rom;
  rom.usedSize = 0x10000;
  rom.fileSize = 0x30000;
  for (const char* name : {"one.nds", "two.nds", "three.nds"}) {
    test::WriteRom(roms + "/" + name, rom);
  }
  const TerminalRun run = RunOnTerminal({"--program-folder", prog, "trim", roms}, dir / "out");
  EXPECT_EQ(run.exitCode, 0) << run.terminal;
  EXPECT_NE(run.terminal.find("\r\033[K[3/3] 0.56 MB done"), std::string::npos) << run.terminal;
  EXPECT_TRUE(run.terminal.ends_with("\r\033[K")) << "the line is cleared at the end";
  EXPECT_TRUE(run.out.starts_with("Starting Trimmer ( 3 ROMs)\n")) << run.out;
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  EXPECT_EQ(run.out.find("MB done"), std::string::npos);
}

}  // namespace
}  // namespace kelvra
