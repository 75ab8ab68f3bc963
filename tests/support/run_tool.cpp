/*
 * Starts a program found through PATH in a child process, waits for it and returns its status. A
 * failed pipe or fork, or an end by a signal, gives -1; a program that cannot be started gives
 * 127.
 */
#include "support/run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

namespace kelvra::test {

int RunTool(std::vector<std::string> argv, std::string* output) {
  std::array<int, 2> pipeFds{-1, -1};
  if (output != nullptr && ::pipe(pipeFds.data()) != 0) {
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    return -1;
  }
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(output != nullptr ? pipeFds[1] : null, 1);
    ::dup2(null, 2);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& a : argv) {
      args.push_back(a.data());
    }
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // The parent closes its own write end, or read would never report the end. Reading comes before
  // waitpid, because a child blocked on a full pipe would not finish.
  if (output != nullptr) {
    ::close(pipeFds[1]);
    std::array<char, 256> buffer{};
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer.data(), buffer.size())) > 0) {
      output->append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kelvra::test
