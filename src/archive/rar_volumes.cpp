#include "archive/rar_volumes.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "util/change_journal.h"
#include "util/disk_files.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace fs = std::filesystem;

namespace kelvra {

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// How the volumes of a set are named: the text before the volume's number, the number's
// width and the text after it, all upper case.
struct VolumeNaming {
  std::string stem;  // "NAME.PART" or "NAME.R"
  std::size_t digits = 0;
  std::string tail;  // ".RAR" or ""
  std::string base;  // the set's name as written, without the volume part: "NAME"
};

std::optional<VolumeNaming> NamingOf(const std::string& fileName) {
  const std::string upper = UpperText(fileName);
  if (!upper.ends_with(".RAR")) {
    return std::nullopt;
  }
  const std::string withoutRar = upper.substr(0, upper.size() - 4);
  if (const auto part = withoutRar.rfind(".PART"); part != std::string::npos) {
    const std::string number = withoutRar.substr(part + 5);
    if (AllDigits(number) && std::stoul(number) == 1) {
      return VolumeNaming{withoutRar.substr(0, part + 5), number.size(), ".RAR", fileName.substr(0, part)};
    }
    if (AllDigits(number)) {
      return std::nullopt;  // a later volume: the set begins elsewhere
    }
  }
  return VolumeNaming{withoutRar + ".R", 2, "", fileName.substr(0, fileName.size() - 4)};
}

bool IsVolumeName(const VolumeNaming& naming, const std::string& upperName) {
  if (!upperName.starts_with(naming.stem) || !upperName.ends_with(naming.tail) ||
      upperName.size() != naming.stem.size() + naming.digits + naming.tail.size()) {
    return false;
  }
  return AllDigits(upperName.substr(naming.stem.size(), naming.digits));
}

}  // namespace

std::vector<std::string> RarVolumesOf(const std::string& path) {
  std::vector<std::string> volumes{path};
  const auto naming = NamingOf(FileNameOf(path));
  if (!naming) {
    return volumes;
  }
  const std::string folder = FolderOf(path);
  const std::string self = UpperText(FileNameOf(path));
  std::vector<std::string> others;
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = FromFsPath(it->path().filename());
    const std::string upper = UpperText(name);
    std::error_code typeError;
    if (upper != self && IsVolumeName(*naming, upper) && fs::is_regular_file(it->symlink_status(typeError))) {
      others.push_back(JoinPath(folder, name));
    }
  }
  std::sort(others.begin(), others.end());
  volumes.insert(volumes.end(), others.begin(), others.end());
  return volumes;
}

std::string VolumeNameFor(const std::string& first, const std::string& volume, const std::string& newBase) {
  const auto naming = NamingOf(FileNameOf(first));
  const std::string name = FileNameOf(volume);
  return newBase + (naming ? name.substr(naming->base.size()) : ExtensionOf(name));
}

bool RenameVolumes(const std::vector<std::string>& volumes, const std::string& newBase) {
  const std::string& first = volumes.front();
  struct Renamed {
    std::string from;
    std::string to;
    std::uint64_t seq;
  };
  std::vector<Renamed> done;
  // Each volume's rename is journaled, and so is each taking back, so undo skips both.
  for (const std::string& volume : volumes) {
    const std::string target = JoinPath(FolderOf(volume), VolumeNameFor(first, volume, newBase));
    std::uint64_t seq = 0;
    if (!Journaled(
            Renaming(volume, target), [&] { return RenameDiskFile(volume, target); }, seq)) {
      for (auto it = done.rbegin(); it != done.rend(); ++it) {
        Journaled(Renaming(it->to, it->from, it->seq), [&] { return RenameNoReplace(it->to, it->from); });
      }
      return false;
    }
    done.push_back({volume, target, seq});
  }
  return true;
}

}  // namespace kelvra
