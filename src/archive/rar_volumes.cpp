#include "archive/rar_volumes.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "util/change_journal.h"
#include "util/disk_files.h"
#include "util/file_head.h"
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

// The place a volume of this naming takes in its set (the first is 0), or nullopt when the
// name is not one of the set's. "NAME.rar" is 0 and "NAME.r00" 1; "NAME.partN.rar" is N - 1.
std::optional<std::uint64_t> VolumeIndex(const VolumeNaming& naming, const std::string& upperName) {
  if (!upperName.starts_with(naming.stem) || !upperName.ends_with(naming.tail) ||
      upperName.size() != naming.stem.size() + naming.digits + naming.tail.size()) {
    return std::nullopt;
  }
  const std::string number = upperName.substr(naming.stem.size(), naming.digits);
  if (!AllDigits(number)) {
    return std::nullopt;
  }
  const std::uint64_t value = std::stoull(number);
  if (naming.tail.empty()) {
    return value + 1;
  }
  return value == 0 ? std::nullopt : std::optional<std::uint64_t>(value - 1);
}

// A little-endian field of the head, or nullopt past its end.
std::optional<std::uint32_t> Field(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
  if (at + width > bytes.size()) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = (value << 8U) | bytes[at + i];
  }
  return value;
}

// A RAR 5 variable-length number at `at`, which it moves past; nullopt when cut short.
std::optional<std::uint64_t> Vint(const std::vector<std::uint8_t>& bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (unsigned shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    const std::uint8_t byte = bytes[at++];
    value |= static_cast<std::uint64_t>(byte & 0x7FU) << shift;
    if ((byte & 0x80U) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

constexpr std::size_t kHeadBytes = 64;  // the signature and the main archive header fit in it

std::optional<RarVolumeFlags> Rar4Flags(const std::vector<std::uint8_t>& head) {
  constexpr std::size_t kMainHeader = 7;
  constexpr std::uint32_t kMainType = 0x73, kVolume = 0x0001, kFirstVolume = 0x0100;
  const auto type = Field(head, kMainHeader + 2, 1);
  const auto flags = Field(head, kMainHeader + 3, 2);
  if (!type || *type != kMainType || !flags) {
    return std::nullopt;
  }
  // A later volume carries its number only in its end header; the first says that it is.
  return RarVolumeFlags{
      .version = 4, .volume = (*flags & kVolume) != 0, .first = (*flags & kFirstVolume) != 0, .number = std::nullopt};
}

std::optional<RarVolumeFlags> Rar5Flags(const std::vector<std::uint8_t>& head) {
  constexpr std::uint64_t kMainType = 1, kExtraArea = 0x0001, kDataArea = 0x0002;
  constexpr std::uint64_t kVolume = 0x0001, kNumberField = 0x0002;
  std::size_t at = 8 + 4;  // signature, header CRC
  const auto size = Vint(head, at);
  const auto type = Vint(head, at);
  const auto headerFlags = Vint(head, at);
  if (!size || !type || *type != kMainType || !headerFlags) {
    return std::nullopt;  // encrypted headers among them: nothing can be told
  }
  if ((*headerFlags & kExtraArea) != 0 && !Vint(head, at)) {
    return std::nullopt;
  }
  if ((*headerFlags & kDataArea) != 0 && !Vint(head, at)) {
    return std::nullopt;
  }
  const auto archiveFlags = Vint(head, at);
  if (!archiveFlags) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> number;
  if ((*archiveFlags & kNumberField) != 0) {
    number = Vint(head, at);
    if (!number) {
      return std::nullopt;
    }
  }
  const bool volume = (*archiveFlags & kVolume) != 0;
  return RarVolumeFlags{
      .version = 5, .volume = volume, .first = volume && number.value_or(0) == 0, .number = number.value_or(0)};
}

// Whether the file at `path` is the volume at `index` of a set whose first volume has `first`.
bool IsVolumeOfSet(const std::string& path, const RarVolumeFlags& first, std::uint64_t index) {
  const auto flags = ReadRarVolumeFlags(path);
  if (!flags || flags->version != first.version || !flags->volume || flags->first) {
    return false;
  }
  return !flags->number || *flags->number == index;
}

}  // namespace

std::optional<RarVolumeFlags> ReadRarVolumeFlags(const std::string& path) {
  static constexpr std::uint8_t kRar4[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
  static constexpr std::uint8_t kRar5[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
  const std::vector<std::uint8_t> head = ReadFileHead(path, kHeadBytes).bytes;
  if (head.size() >= sizeof kRar5 && std::equal(std::begin(kRar5), std::end(kRar5), head.begin())) {
    return Rar5Flags(head);
  }
  if (head.size() >= sizeof kRar4 && std::equal(std::begin(kRar4), std::end(kRar4), head.begin())) {
    return Rar4Flags(head);
  }
  return std::nullopt;
}

std::vector<std::string> RarVolumesOf(const std::string& path) {
  std::vector<std::string> volumes{path};
  const auto naming = NamingOf(FileNameOf(path));
  if (!naming) {
    return volumes;
  }
  // Names only point at candidates: each one's own header must say it belongs to the set.
  const auto flags = ReadRarVolumeFlags(path);
  if (!flags || !flags->volume || !flags->first) {
    return volumes;  // a single-volume archive is a set of one, whatever lies beside it
  }
  const std::string folder = FolderOf(path);
  const std::string self = UpperText(FileNameOf(path));
  std::vector<std::string> others;
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = FromFsPath(it->path().filename());
    const std::string upper = UpperText(name);
    std::error_code typeError;
    if (upper == self || !fs::is_regular_file(it->symlink_status(typeError))) {
      continue;
    }
    const std::string other = JoinPath(folder, name);
    if (const auto index = VolumeIndex(*naming, upper); index && *index > 0 && IsVolumeOfSet(other, *flags, *index)) {
      others.push_back(other);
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
