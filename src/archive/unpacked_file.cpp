#include "archive/unpacked_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kelvra {

std::string CreateEntryFolders(const std::string& target, const std::vector<std::string>& components, bool lastIsFolder,
                               std::string& problem) {
  std::string path = target;
  const std::size_t folders = lastIsFolder ? components.size() : components.size() - 1;
  for (std::size_t i = 0; i < folders; ++i) {
    path = JoinPath(path, components[i]);
    if (IsLink(path)) {
      problem = "would be written through a link";
      return {};
    }
    if (PathExists(path)) {
      if (!IsFolder(path)) {
        problem = "needs a folder where a file of that name is";
        return {};
      }
      continue;
    }
    std::error_code ec;
    fs::create_directory(ToFsPath(path), ec);
    if (ec || !IsFolder(path)) {
      ThrowIoError("Cannot create folder " + path, ec ? ec.value() : ENOTDIR);
    }
  }
  if (lastIsFolder) {
    return path;
  }
  path = JoinPath(path, components.back());
  if (IsFolder(path)) {
    problem = "would replace a folder of the same name";
    return {};
  }
  return path;
}

UnpackedFile::UnpackedFile(std::string finalPath) : final_(std::move(finalPath)), temp_(TempPathBeside(final_)) {
#ifdef _WIN32
  fd_ = ::_wopen(ToFsPath(temp_).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
  if (fd_ < 0) {
    ThrowIoError("Cannot create " + temp_, errno);
  }
}

UnpackedFile::~UnpackedFile() {
  if (fd_ >= 0) {
#ifdef _WIN32
    ::_close(fd_);
#else
    ::close(fd_);
#endif
  }
  if (!committed_) {
    std::error_code ec;
    fs::remove(ToFsPath(temp_), ec);
  }
}

void UnpackedFile::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
#ifdef _WIN32
  if (::_lseeki64(fd_, offset, SEEK_SET) < 0) {
    ThrowIoError("Cannot write " + temp_, errno);
  }
  while (done < size) {
    const int n = ::_write(fd_, bytes + done, static_cast<unsigned>(std::min<std::size_t>(size - done, 1U << 30U)));
    if (n <= 0) {
      ThrowIoError("Cannot write " + temp_, errno);
    }
    done += static_cast<std::size_t>(n);
  }
#else
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ThrowIoError("Cannot write " + temp_, n < 0 ? errno : ENOSPC);
    }
    done += static_cast<std::size_t>(n);
  }
#endif
  end_ = std::max(end_, offset + static_cast<std::int64_t>(size));
}

void UnpackedFile::Commit() {
#ifdef _WIN32
  const int closed = ::_close(fd_);
#else
  const int closed = ::close(fd_);
#endif
  fd_ = -1;
  if (closed != 0) {
    ThrowIoError("Cannot write " + temp_, errno);
  }
  ReplaceFile(temp_, final_);
  committed_ = true;
}

}  // namespace kelvra
