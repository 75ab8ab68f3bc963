/*
 * Keeps mount points in a fixed table that a handler for fatal signals walks, running umount in a
 * child process for each used slot. An empty first character marks a free slot.
 */
#include "support/mount_cleanup.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace kelvra::test {

namespace {

// Fixed storage: the signal handler may neither allocate nor lock.
constexpr std::size_t kMostMounts = 4;
std::array<std::array<char, 4096>, kMostMounts> gMounted{};

void UnmountOnSignal(int signal) {
  for (const auto& mountPoint : gMounted) {
    if (mountPoint[0] == '\0') {
      continue;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/umount", "umount", "-l", mountPoint.data(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid > 0) {
      ::waitpid(pid, nullptr, 0);
    }
  }
  // With the default action back, raising the signal again ends the process with the original
  // cause.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void UnmountIfKilled(const std::string& mountPoint) {
  for (auto& slot : gMounted) {
    if (slot[0] == '\0') {
      // strncpy fills the rest with zeros, so nothing of an earlier, longer path remains.
      std::strncpy(slot.data(), mountPoint.c_str(), slot.size() - 1);
      break;
    }
  }
  for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTERM, SIGINT}) {
    std::signal(signal, UnmountOnSignal);
  }
}

void ForgetMount(const std::string& mountPoint) {
  for (auto& slot : gMounted) {
    if (mountPoint == slot.data()) {
      slot[0] = '\0';
    }
  }
}

}  // namespace kelvra::test
