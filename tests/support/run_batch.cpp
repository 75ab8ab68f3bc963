/*
 * Runs the batch program as a child process and collects its exit code, stdout and stderr. Both
 * entry points only put together an argument list; RunProgram forks, sends the output to files in
 * a temporary folder, waits and reads them back. Files instead of pipes let the child fill both
 * streams without waiting for the parent to read.
 */
#include "support/run_batch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "support/rom_builder.h"
#include "support/temp_dir.h"

namespace kelvra::test {

// A final newline adds no empty line: "a", newline, "b" gives two lines with or without another
// newline after it. Empty output gives none.
std::vector<std::string> BatchResult::Lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const auto end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  return lines;
}

namespace {

BatchResult RunProgram(std::vector<std::string> argv, long fileSizeLimit) {
  TempDir capture;
  const std::string outPath = capture / "out";
  const std::string errPath = capture / "err";
  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (auto& a : argv) {
    cargv.push_back(a.data());
  }
  cargv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  // The output files are opened before the size limit is set and before setpriv changes the user,
  // so opening them is subject to neither. The limit does cover what is then written to them.
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::dup2(null, 0);
    if (fileSizeLimit > 0) {
      rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  BatchResult result;
  // A child ended by a signal is reported as a shell would: SIGKILL, 9, gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  return result;
}

}  // namespace

BatchResult RunBatch(const std::vector<std::string>& args, long fileSizeLimit) {
  std::vector<std::string> argv{KELVRA_BATCH_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(std::move(argv), fileSizeLimit);
}

BatchResult RunBatchAsNobody(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
  const std::string id = std::to_string(kNobody);
  // setpriv changes user and group and drops the extra groups, then env -i starts from an empty
  // environment. The NAME=value words must stand between env -i and the program.
  std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                                "--clear-groups",   "/usr/bin/env",  "-i"};
  argv.insert(argv.end(), environment.begin(), environment.end());
  argv.emplace_back(KELVRA_BATCH_EXE);
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(std::move(argv), 0);
}

}  // namespace kelvra::test
