#include "support/exfat_card.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace kelvra::test {

namespace {

constexpr long kFuseSuperMagic = 0x65735546;

// Runs a program without a shell; its exit status, or -1. Its standard output goes to
// `output` when given.
int RunTool(std::vector<std::string> argv, std::string* output = nullptr) {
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

// The mount point a dying process unmounts: set while a card is mounted.
std::array<char, 4096> gMounted{};

void UnmountOnSignal(int signal) {
  if (gMounted[0] != '\0') {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/umount", "umount", "-l", gMounted.data(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid > 0) {
      ::waitpid(pid, nullptr, 0);
    }
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool IsFuseMount(const std::string& path) {
  struct statfs info {};
  return ::statfs(path.c_str(), &info) == 0 && info.f_type == kFuseSuperMagic;
}

}  // namespace

bool ExfatRequired() {
  const char* value = std::getenv("KELVRA_REQUIRE_EXFAT");
  return value != nullptr && std::string(value) == "1";
}

std::unique_ptr<ExfatCard> ExfatCard::Mount(std::uint64_t bytes, std::string& why) {
  if (::geteuid() != 0) {
    why = "mounting an exFAT image needs root";
    return nullptr;
  }
  std::unique_ptr<ExfatCard> card(new ExfatCard());
  const std::string image = card->base_ / "card.img";
  const std::string mountPoint = card->base_.Folder("card");
  std::error_code ec;
  if (std::FILE* f = std::fopen(image.c_str(), "wb"); f != nullptr) {
    std::fclose(f);
  }
  fs::resize_file(image, bytes, ec);
  if (ec || RunTool({"mkfs.exfat", image}) != 0) {
    why = "mkfs.exfat failed (package exfatprogs)";
    return nullptr;
  }
  std::string device;
  if (RunTool({"losetup", "--find", "--show", image}, &device) != 0 || device.empty()) {
    why = "losetup could not attach " + image;
    return nullptr;
  }
  device.erase(device.find_last_not_of("\n ") + 1);
  const int mounted = RunTool({"mount.exfat-fuse", device, mountPoint});
  // Detached now: the kernel lets go of the device once the mount closes it, however it ends.
  RunTool({"losetup", "--detach", device});
  if (mounted != 0 || !IsFuseMount(mountPoint)) {
    why = "mount.exfat-fuse could not mount " + device + " (package exfat-fuse, /dev/fuse)";
    return nullptr;
  }
  card->mountPoint_ = mountPoint;
  std::strncpy(gMounted.data(), mountPoint.c_str(), gMounted.size() - 1);
  for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTERM, SIGINT}) {
    std::signal(signal, UnmountOnSignal);
  }
  return card;
}

ExfatCard::~ExfatCard() {
  if (!mountPoint_.empty()) {
    gMounted[0] = '\0';
    if (RunTool({"umount", mountPoint_}) != 0) {
      RunTool({"umount", "-l", mountPoint_});
    }
  }
}

std::string ExfatCard::Folder(const std::string& name) const {
  std::string path = mountPoint_ + "/" + name;
  fs::create_directories(path);
  return path;
}

}  // namespace kelvra::test
