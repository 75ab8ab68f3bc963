#pragma once
// The one owner of an open file: a descriptor closed exactly once, whichever way the code
// that opened it is left. Every file the program opens by descriptor goes through here, so
// the platform's calls and flags live in this one place.

#include <string>

namespace kelvra {

enum class FileAccess { Read, Write, ReadWrite };

enum class FileCreation {
  OpenExisting,   // fails when nothing is there
  CreateNew,      // fails when the name is taken, so the file is ours alone
  CreateOrEmpty,  // creates, or empties what is there
  OpenOrCreate,   // creates when missing, keeps what is there
};

struct FileOpenMode {
  FileAccess access = FileAccess::Read;
  FileCreation creation = FileCreation::OpenExisting;
  bool followLink = true;    // false: a link as the last component is refused
  bool nonBlocking = false;  // a FIFO opens at once and never waits for a writer
  int permissions = 0666;    // of a created file, before the umask
};

class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  // Closes quietly: where a failed close matters (a file written), call Close first.
  ~UniqueFd();

  // Opens `path`; on failure the result is not open and errno tells why.
  static UniqueFd Open(const std::string& path, const FileOpenMode& mode);

  [[nodiscard]] bool IsOpen() const noexcept { return fd_ >= 0; }
  [[nodiscard]] int Get() const noexcept { return fd_; }
  // Hands the descriptor over; this object then owns nothing.
  [[nodiscard]] int Release() noexcept;

  // Closes now: 0, or the error code of a close that failed (a write the file system
  // refuses only at the end). Closing a file that is not open does nothing.
  [[nodiscard]] int CloseReportingError() noexcept;
  // Closes now; raises IoError "what: reason" when the close fails.
  void Close(const std::string& what);

 private:
  int fd_ = -1;
};

}  // namespace kelvra
