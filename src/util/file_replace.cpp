#include "util/file_replace.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kelvra {

namespace {

// Returns 0 or the error code of the failed step.
int WriteNewFile(const std::string& path, std::string_view bytes) {
#ifdef _WIN32
  std::ofstream out(ToFsPath(path), std::ios::binary | std::ios::trunc);
  if (!out) {
    return EACCES;
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  return out ? 0 : EIO;
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    return errno;
  }
  int error = 0;
  std::size_t done = 0;
  while (error == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      error = errno;
    } else if (n == 0) {
      error = EIO;
    }
  }
  if (error == 0 && ::fsync(fd) != 0) {
    error = errno;
  }
  if (::close(fd) != 0 && error == 0) {
    error = errno;
  }
  return error;
#endif
}

}  // namespace

void WriteFileReplacing(const std::string& target, std::string_view bytes) {
  const std::string temp = TempPathBeside(target);
  const int error = WriteNewFile(temp, bytes);
  std::error_code ec;
  if (error != 0) {
    fs::remove(ToFsPath(temp), ec);
    ThrowIoError("Cannot write " + target, error);
  }
  try {
    ReplaceFile(temp, target);
  } catch (...) {
    fs::remove(ToFsPath(temp), ec);
    throw;
  }
}

std::string ReadWholeFile(const std::string& path) {
  if (IsFolder(path)) {
    ThrowIoError("Cannot read " + path, EISDIR);
  }
  std::ifstream in(ToFsPath(path), std::ios::binary);
  if (!in) {
    ThrowIoError("Cannot read " + path, errno != 0 ? errno : EIO);
  }
  std::string text;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), size);
    text.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    ThrowIoError("Cannot read " + path, EIO);
  }
  return text;
}

TempFileGuard::~TempFileGuard() {
  if (!keep_) {
    std::error_code ec;
    std::filesystem::remove(ToFsPath(path_), ec);
  }
}

}  // namespace kelvra
