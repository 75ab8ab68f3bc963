#include "support/xfs_volume.h"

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

constexpr long kXfsSuperMagic = 0x58465342;

bool IsXfsMount(const std::string& path) {
  struct statfs info {};
  return ::statfs(path.c_str(), &info) == 0 && info.f_type == kXfsSuperMagic;
}

}  // namespace

bool XfsRequired() {
  const char* value = std::getenv("KELVRA_REQUIRE_XFS");
  return value != nullptr && std::string(value) == "1";
}

std::unique_ptr<XfsVolume> XfsVolume::Mount(std::uint64_t bytes, std::string& why) {
  if (::geteuid() != 0) {
    why = "mounting an XFS image needs root";
    return nullptr;
  }
  std::unique_ptr<XfsVolume> volume(new XfsVolume());
  const std::string image = volume->base_ / "volume.img";
  const std::string mountPoint = volume->base_.Folder("volume");
  std::error_code ec;
  if (std::FILE* f = std::fopen(image.c_str(), "wb"); f != nullptr) {
    std::fclose(f);
  }
  fs::resize_file(image, bytes, ec);  // sparse: only what the file system writes takes room
  if (ec || RunTool({"mkfs.xfs", "-q", "-m", "reflink=1", image}) != 0) {
    why = "mkfs.xfs failed (package xfsprogs)";
    return nullptr;
  }
  std::string device;
  if (RunTool({"losetup", "--find", "--show", image}, &device) != 0 || device.empty()) {
    why = "losetup could not attach " + image;
    return nullptr;
  }
  device.erase(device.find_last_not_of("\n ") + 1);
  const int mounted = RunTool({"mount", "-t", "xfs", device, mountPoint});
  // Detached now: the kernel lets go of the device once the mount closes it, however it ends.
  RunTool({"losetup", "--detach", device});
  if (mounted != 0 || !IsXfsMount(mountPoint)) {
    why = "could not mount " + device + " as XFS (kernel without XFS?)";
    return nullptr;
  }
  volume->mountPoint_ = mountPoint;
  UnmountIfKilled(mountPoint);
  return volume;
}

XfsVolume::~XfsVolume() {
  if (!mountPoint_.empty()) {
    ForgetMount(mountPoint_);
    if (RunTool({"umount", mountPoint_}) != 0) {
      RunTool({"umount", "-l", mountPoint_});
    }
  }
}

}  // namespace kelvra::test
