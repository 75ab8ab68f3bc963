#include "support/exfat_card.h"

#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/mount_cleanup.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace kelvra::test {

namespace {

constexpr long kFuseSuperMagic = 0x65735546;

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
  UnmountIfKilled(mountPoint);
  return card;
}

ExfatCard::~ExfatCard() {
  if (!mountPoint_.empty()) {
    ForgetMount(mountPoint_);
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
