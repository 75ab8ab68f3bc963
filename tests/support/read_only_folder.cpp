/*
 * Takes write access from a folder for the life of an object: root sets the immutable flag,
 * another user drops the mode to 0555. Whether that worked decides if the destructor has something
 * to give back.
 */
#include "support/read_only_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra::test {

ScopedReadOnlyFolder::ScopedReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {
  if (::geteuid() == 0) {
    immutable_ = true;
    active_ = SetImmutable(folder_, true);
  } else {
    active_ = ::chmod(folder_.c_str(), 0555) == 0;
  }
}

ScopedReadOnlyFolder::~ScopedReadOnlyFolder() {
  if (!active_) {
    return;
  }
  if (immutable_) {
    SetImmutable(folder_, false);
  } else {
    ::chmod(folder_.c_str(), 0755);
  }
}

bool SetImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  int flags = 0;
  // Reading the flags first keeps the other attributes of the path when the one bit changes.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace kelvra::test
