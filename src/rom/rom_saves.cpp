/*
 * Finds the save files that belong to a ROM, judges their format and size, and works out their
 * names once the ROM is renamed or moved. The kLayouts table drives it: SaveFinder::Find tries
 * each row on disk, SaveLayoutOfEntry matches rows against archive entries, and SaveTargetFor
 * turns the layout found back into a name beside the new ROM. A file found on disk goes through
 * InspectSaveFile, which hands its tail to InspectSave to tell a raw save from one with a DeSmuME
 * footer. A SaveFinder keeps its folder listings for its lifetime, so one object should serve one
 * run.
 */
#include "rom/rom_saves.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "util/file_io.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/text_utils.h"
#include "util/unique_fd.h"

namespace kelvra {
namespace {

constexpr std::string_view kFooterText =
    "|<--Snip above here to create a raw sav by excluding this DeSmuME savedata footer:";
constexpr std::string_view kCookie = "|-DESMUME SAVE-|";
constexpr std::size_t kFieldsSize = 24;  // six 32-bit fields
// 82 + 24 + 16 = 122: InspectSave subtracts this size from the file's length to get the data, so
// the parts must add up to it.
static_assert(kFooterText.size() + kFieldsSize + kCookie.size() == kDesmumeFooterSize);

constexpr std::string_view kSavesFolder = "saves";

struct LayoutName {
  SaveLayout layout;
  bool inSavesFolder;
  bool afterExtension;  // NAME.nds.sav: the ROM's whole file name, then the save's extension
  std::string_view extension;
};

// Row order is the order in which Find reports saves and SaveLayoutOfEntry tries matches; the
// first row is also NameOf's fallback.
constexpr std::array<LayoutName, 5> kLayouts = {{
    {SaveLayout::Beside, false, false, ".sav"},
    {SaveLayout::BesideNds, false, true, ".sav"},
    {SaveLayout::BesideDsv, false, false, ".dsv"},
    {SaveLayout::SavesFolder, true, false, ".sav"},
    {SaveLayout::SavesFolderNds, true, true, ".sav"},
}};

const LayoutName& NameOf(SaveLayout layout) {
  for (const LayoutName& name : kLayouts) {
    if (name.layout == layout) {
      return name;
    }
  }
  return kLayouts[0];
}

// The save's file name for a ROM named `romFileName`, in the spelling the layout gives it.
std::string FileNameFor(const LayoutName& name, std::string_view romFileName) {
  // For Game.nds this gives Game.sav, or Game.nds.sav when the whole name is kept.
  return (name.afterExtension ? std::string(romFileName) : BaseNameOf(romFileName)) + std::string(name.extension);
}

void PutLe32(std::string& into, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    into.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
  }
}

std::uint32_t Le32At(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Through unsigned char first: a plain char of 0x80 or more may be negative and would set all
    // the higher bits.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// DeSmuME's number for a save chip of `size` bytes (0: let the emulator tell).
std::uint32_t DesmumeSaveType(std::uint32_t size) {
  // The position makes the number, so the order must stay, though 65536 stands before 32768: 512
  // gives 1, 65536 gives 3 and 32768 gives 4.
  constexpr std::array<std::uint32_t, 13> kSizes = {512,     8192,    65536,   32768,    262144,   524288,  1048576,
                                                    2097152, 4194304, 8388608, 16777216, 33554432, 67108864};
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    if (kSizes[i] == size) {
      return static_cast<std::uint32_t>(i + 1);
    }
  }
  return 0;
}

// The count of address bytes by chip size: 512 gives 1, 8192 gives 2, 262144 gives 3.
std::uint32_t AddressBytes(std::uint32_t size) {
  return size <= 512 ? 1 : size <= 65536 ? 2 : 3;
}

std::string NotChipSizeText(std::int64_t size) {
  return std::to_string(size) + " bytes is not the size of a DS save chip";
}

}  // namespace

bool IsChipSize(std::int64_t size) {
  // A power of two shares no bit with the number below it: 8192 & 8191 is 0, while 24576 & 24575
  // leaves 16384. There is no upper limit.
  return size >= 512 && (size & (size - 1)) == 0;
}

// The field order must match the offsets in ReadDesmumeFooter. For 8192 bytes the fields are 8192,
// 8192, 2, 2, 8192 and 0.
std::string MakeDesmumeFooter(std::uint32_t size) {
  std::string footer(kFooterText);
  PutLe32(footer, size);  // written
  PutLe32(footer, size);  // padded: the raw save is already a whole chip
  PutLe32(footer, DesmumeSaveType(size));
  PutLe32(footer, AddressBytes(size));
  PutLe32(footer, size);
  PutLe32(footer, 0);
  footer += kCookie;
  return footer;
}

std::optional<DesmumeFooter> ReadDesmumeFooter(std::string_view bytes) {
  if (bytes.size() < kDesmumeFooterSize || !bytes.ends_with(kCookie)) {
    return std::nullopt;
  }
  // Counted back from the end: for a bare 122-byte footer the fields start at 122 - 16 - 24 = 82.
  const std::size_t fields = bytes.size() - kCookie.size() - kFieldsSize;
  DesmumeFooter footer;
  footer.writtenSize = Le32At(bytes, fields);
  footer.paddedSize = Le32At(bytes, fields + 4);
  footer.saveType = Le32At(bytes, fields + 8);
  footer.addressBytes = Le32At(bytes, fields + 12);
  footer.memorySize = Le32At(bytes, fields + 16);
  footer.version = Le32At(bytes, fields + 20);
  return footer;
}

SaveFacts InspectSave(std::string_view tail, std::int64_t fileSize) {
  SaveFacts facts;
  const auto footer = ReadDesmumeFooter(tail);
  if (!footer) {
    facts.rawSize = fileSize;
    if (!IsChipSize(fileSize)) {
      facts.problems.push_back(NotChipSizeText(fileSize));
    }
    return facts;
  }
  facts.format = SaveFormat::DeSmuME;
  const std::int64_t data = fileSize - static_cast<std::int64_t>(kDesmumeFooterSize);
  facts.rawSize = footer->writtenSize;
  if (footer->version != 0) {
    facts.problems.push_back("its DeSmuME footer has the unknown version " + std::to_string(footer->version));
  }
  // A file of 8314 bytes holds 8314 - 122 = 8192 bytes of data. A footer claiming 65536 padded
  // bytes is then reported as a problem, and rawSize is held to the data really there.
  if (footer->writtenSize > footer->paddedSize || static_cast<std::int64_t>(footer->paddedSize) > data) {
    facts.rawSize = std::min<std::int64_t>(data, footer->writtenSize);
    facts.problems.push_back("it holds " + std::to_string(data) + " bytes, fewer than its footer says (" +
                             std::to_string(footer->writtenSize) + " written, " + std::to_string(footer->paddedSize) +
                             " padded)");
  } else if (!IsChipSize(footer->writtenSize)) {
    facts.problems.push_back(NotChipSizeText(footer->writtenSize));
  }
  return facts;
}

std::optional<SaveFacts> InspectSaveFile(const std::string& path) {
  const UniqueFd file = UniqueFd::Open(path, {.access = FileAccess::Read, .followLink = false, .nonBlocking = true});
  if (!file.IsOpen() || !IsRegularFile(file)) {
    return std::nullopt;
  }
  const std::int64_t size = FileLengthOf(file);
  if (size < 0) {
    return std::nullopt;
  }
  // A file shorter than a footer is read whole: 50 bytes give an offset of 0 and a tail of 50,
  // which can hold no footer.
  const std::int64_t from = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(kDesmumeFooterSize));
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  const ReadResult read = ReadAt(file, tail.data(), tail.size(), from);
  // A file that shrinks between the length check and the read gives a short tail, and is reported
  // as unreadable rather than misjudged.
  if (read.error != 0 || read.bytes != tail.size()) {
    return std::nullopt;
  }
  return InspectSave(tail, size);
}

std::vector<RomSave> FindRomSaves(const std::string& romPath) {
  return SaveFinder().Find(romPath);
}

std::string SaveFinder::Lookup(const std::string& folder, const std::string& name) {
  std::string exact = JoinPath(folder, name);
  // The direct look-up also finds a file created after the folder was listed.
  if (PathExists(exact)) {
    return exact;
  }
  auto listing = listings_.find(folder);
  if (listing == listings_.end()) {
    // Stored before the walk, so a folder that cannot be listed is remembered as empty and not
    // tried again.
    listing = listings_.emplace(folder, std::unordered_map<std::string, std::string>()).first;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
      const std::string entry = FromFsPath(it->path().filename());
      listing->second.emplace(UpperText(entry), entry);  // the first of two spellings, as the folder lists them
    }
  }
  const auto found = listing->second.find(UpperText(name));
  return found == listing->second.end() ? std::string() : JoinPath(folder, found->second);
}

std::vector<RomSave> SaveFinder::Find(const std::string& romPath) {
  std::vector<RomSave> saves;
  const std::string folder = FolderOf(romPath);
  const std::string romName = FileNameOf(romPath);
  const std::string savesFolder = Lookup(folder, std::string(kSavesFolder));
  const bool hasSavesFolder = !savesFolder.empty() && IsFolder(savesFolder);
  for (const LayoutName& name : kLayouts) {
    // Without that folder the two saves/ layouts are skipped; otherwise Lookup would be handed an
    // empty or unusable folder path.
    if (name.inSavesFolder && !hasSavesFolder) {
      continue;
    }
    const std::string path = Lookup(name.inSavesFolder ? savesFolder : folder, FileNameFor(name, romName));
    if (path.empty() || IsLink(path)) {
      continue;
    }
    auto facts = InspectSaveFile(path);
    if (!facts) {
      continue;
    }
    saves.push_back({.path = path,
                     .layout = name.layout,
                     .format = facts->format,
                     .rawSize = facts->rawSize,
                     .problems = std::move(facts->problems)});
  }
  return saves;
}

SaveName SaveNameOf(const RomSave& save, const std::string& romPath) {
  const LayoutName& name = NameOf(save.layout);
  const std::string fileName = FileNameOf(save.path);
  // Only the length of the ROM's name is used, since the save may spell it in another case: for
  // Game.nds, game.Sav leaves the suffix .Sav.
  const std::size_t stem = (name.afterExtension ? FileNameOf(romPath) : BaseNameOf(romPath)).size();
  SaveName spelled;
  spelled.suffix = fileName.size() > stem ? fileName.substr(stem) : std::string(name.extension);
  if (name.afterExtension) {
    // NAME.nds.sav: what follows the ROM's whole name is the save's own extension.
    spelled.suffix = ExtensionOf(fileName);
  }
  if (name.inSavesFolder) {
    spelled.folder = FileNameOf(FolderOf(save.path));
  }
  return spelled;
}

std::string SaveTargetFor(const RomSave& save, const std::string& romPath, const std::string& romTarget) {
  if (save.layout == SaveLayout::Beside) {
    return WithExtension(romTarget, ".SAV");
  }
  // Folder and extension keep the spelling found on disk: Saves/Game.Sav of Game.nds, placed as
  // New.nds, goes to Saves/New.Sav under the target's folder.
  const LayoutName& name = NameOf(save.layout);
  const SaveName spelled = SaveNameOf(save, romPath);
  const std::string targetName = FileNameOf(romTarget);
  const std::string stem = name.afterExtension ? targetName : BaseNameOf(targetName);
  const std::string folder = FolderOf(romTarget);
  return JoinPath(spelled.folder.empty() ? folder : JoinPath(folder, spelled.folder), stem + spelled.suffix);
}

std::optional<SaveLayout> SaveLayoutOfEntry(std::string_view romEntry, std::string_view entry) {
  const std::string romFolder = FolderOf(romEntry);
  const std::string romName = FileNameOf(romEntry);
  const std::string entryFolder = FolderOf(entry);
  const std::string entryName = FileNameOf(entry);
  for (const LayoutName& name : kLayouts) {
    // The ROM's own folder must match exactly, while the saves folder and the file name may differ
    // in case: for dir/Game.nds, dir/Saves/game.SAV is a SavesFolder entry.
    const bool folderMatches = name.inSavesFolder ? EqualsIgnoringCase(FileNameOf(entryFolder), kSavesFolder) &&
                                                        FolderOf(entryFolder) == romFolder
                                                  : entryFolder == romFolder;
    if (folderMatches && EqualsIgnoringCase(entryName, FileNameFor(name, romName))) {
      return name.layout;
    }
  }
  return std::nullopt;
}

std::string SaveLayoutText(SaveLayout layout) {
  const LayoutName& name = NameOf(layout);
  return std::string(name.inSavesFolder ? "saves/" : "") + (name.afterExtension ? "NAME.nds" : "NAME") +
         std::string(name.extension);
}

std::string SaveFormatText(SaveFormat format) {
  return format == SaveFormat::DeSmuME ? "DeSmuME" : "raw";
}

}  // namespace kelvra
