/*
 * Gives a test a uniquely named folder and deletes it when the TempDir is destroyed. The
 * constructor stores the name in path_, which the path helpers build on. Cleanup reports through
 * error codes, so a failed removal doesn't throw out of the destructor.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kelvra::test {

namespace {

std::string SystemTempFolder() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(SystemTempFolder()) {}

TempDir::TempDir(const std::string& base) {
  std::string pattern = base + "/kelvra-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Permissions would follow a link to its target, perhaps outside the folder. Directories get
    // theirs before the iterator steps into them.
    if (!it->is_symlink()) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const {
  return path_ + "/" + name;
}

std::string TempDir::Folder(const std::string& name) const {
  std::string path = *this / name;
  fs::create_directories(path);
  return path;
}

void MakeReadOnly(const std::string& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status doesn't follow links, so a dangling link still exists.
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace kelvra::test
