/*
 * Builds a file system in an image file by running the system's own tools in turn: format, attach
 * to a loop device, mount, detach. Each step needs the one before it, and the first failure ends
 * the attempt with a reason. A checked mount is also registered for unmounting on a signal, until
 * the destructor takes over.
 */
#include "support/loop_mount.h"

#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/mount_cleanup.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace kelvra::test {

bool LoopMount::MakeAndMount(const LoopMountRecipe& recipe, std::uint64_t bytes, std::string& why) {
  if (::geteuid() != 0) {
    why = "mounting an " + recipe.kind + " image needs root";
    return false;
  }
  const std::string image = base_ / (recipe.name + ".img");
  const std::string mountPoint = base_.Folder(recipe.name);
  std::error_code ec;
  // resize_file needs an existing file; if this open fails, the error shows up there in `ec`.
  if (std::FILE* f = std::fopen(image.c_str(), "wb"); f != nullptr) {
    std::fclose(f);
  }
  fs::resize_file(image, bytes, ec);  // sparse: only what the file system writes takes room
  std::vector<std::string> format = recipe.format;
  format.push_back(image);
  if (ec || RunTool(format) != 0) {
    why = recipe.format.front() + " failed (package " + recipe.formatPackage + ")";
    return false;
  }
  std::string device;
  if (RunTool({"losetup", "--find", "--show", image}, &device) != 0 || device.empty()) {
    why = "losetup could not attach " + image;
    return false;
  }
  // losetup ends its output with a newline, which would otherwise become part of the device's
  // name.
  device.erase(device.find_last_not_of("\n ") + 1);
  std::vector<std::string> mount = recipe.mount;
  mount.insert(mount.end(), {device, mountPoint});
  const int mounted = RunTool(mount);
  // Detached now: the kernel lets go of the device once the mount closes it, however it ends.
  RunTool({"losetup", "--detach", device});
  struct statfs info {};
  // The type check tells the wanted file system from whatever else the folder may lie on.
  if (mounted != 0 || ::statfs(mountPoint.c_str(), &info) != 0 || info.f_type != recipe.superMagic) {
    why = "could not mount " + device + " as " + recipe.kind + " (" + recipe.mountHint + ")";
    return false;
  }
  // Set only once the mount is verified; the destructor takes an empty path as nothing to unmount.
  mountPoint_ = mountPoint;
  UnmountIfKilled(mountPoint);
  return true;
}

LoopMount::~LoopMount() {
  if (!mountPoint_.empty()) {
    ForgetMount(mountPoint_);
    if (RunTool({"umount", mountPoint_}) != 0) {
      // A plain umount fails while something still uses the mount; the lazy one detaches it
      // anyway.
      RunTool({"umount", "-l", mountPoint_});
    }
  }
}

std::string LoopMount::Folder(const std::string& name) const {
  std::string path = mountPoint_ + "/" + name;
  fs::create_directories(path);
  return path;
}

}  // namespace kelvra::test
