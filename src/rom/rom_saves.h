#pragma once
// The saves of a ROM: the files DS players and emulators keep beside a ROM, where they are,
// in which format, and where each belongs once its ROM has another name or place. Every run
// that moves or names a ROM asks here, so that all of them find the same saves.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvra {

enum class SaveLayout {
  Beside,          // NAME.sav beside the ROM (any case)
  BesideNds,       // NAME.nds.sav beside the ROM (the ROM's whole file name)
  BesideDsv,       // NAME.dsv beside the ROM (an emulator's save)
  SavesFolder,     // saves/NAME.sav (the layout of the DS menus on flash carts)
  SavesFolderNds,  // saves/NAME.nds.sav
};

enum class SaveFormat {
  Raw,      // the chip's bytes as they are
  DeSmuME,  // the chip's bytes followed by DeSmuME's footer
};

struct RomSave {
  std::string path;
  SaveLayout layout = SaveLayout::Beside;
  SaveFormat format = SaveFormat::Raw;
  std::int64_t rawSize = 0;           // the chip's bytes, without a footer
  std::vector<std::string> problems;  // what a player would stumble over; empty when none
};

// The text after the ROM's base name, as the save's name spells it ("NAME" + this), and the
// folder between the ROM's folder and the save ("" or "saves" as spelled), for every layout.
struct SaveName {
  std::string folder;
  std::string suffix;
};

// The saves of the ROM at `romPath` on disk, in the order of SaveLayout; names are matched
// without regard to case. A link or anything but a regular file is no save.
std::vector<RomSave> FindRomSaves(const std::string& romPath);

// FindRomSaves for a run over a folder of many ROMs: each folder is listed once, when first
// needed, instead of once for each name that is not there. A name is looked up as it is first,
// then in the listing; what the listing names is checked on disk at each look-up. A save that
// appears during the run under another spelling than its layout's is missed, as by FolderIndex.
class SaveFinder {
 public:
  std::vector<RomSave> Find(const std::string& romPath);

 private:
  // The path of the entry of `folder` named `name` without regard to case, or empty.
  std::string Lookup(const std::string& folder, const std::string& name);
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> listings_;
};

// How `save` is spelled relative to the ROM at `romPath`.
SaveName SaveNameOf(const RomSave& save, const std::string& romPath);

// Where `save` (of the ROM at `romPath`) belongs beside the ROM placed at `romTarget`: the same
// layout under the new name. A save beside the ROM as NAME.sav becomes "NAME.SAV", as it always has.
std::string SaveTargetFor(const RomSave& save, const std::string& romPath, const std::string& romTarget);

// The layout of the archive entry `entry` as a save of the ROM entry `romEntry`, when it is one.
std::optional<SaveLayout> SaveLayoutOfEntry(std::string_view romEntry, std::string_view entry);

// "NAME.sav", "saves/NAME.nds.sav", ...: a layout as a log line shows it.
std::string SaveLayoutText(SaveLayout layout);
std::string SaveFormatText(SaveFormat format);

// DeSmuME's save footer: an 82-byte line of text, six little-endian 32-bit fields (size
// written, padded size, save type, address bytes, memory size, version 0) and a 16-byte cookie.
inline constexpr std::size_t kDesmumeFooterSize = 122;

struct DesmumeFooter {
  std::uint32_t writtenSize = 0;
  std::uint32_t paddedSize = 0;
  std::uint32_t saveType = 0;
  std::uint32_t addressBytes = 0;
  std::uint32_t memorySize = 0;
  std::uint32_t version = 0;
};

// The footer DeSmuME writes after a save of `size` bytes.
std::string MakeDesmumeFooter(std::uint32_t size);
// The footer at the end of `bytes`, when they end in DeSmuME's cookie.
std::optional<DesmumeFooter> ReadDesmumeFooter(std::string_view bytes);

// A size a DS save chip has: a power of two from 512 bytes up.
bool IsChipSize(std::int64_t size);

struct SaveFacts {
  SaveFormat format = SaveFormat::Raw;
  std::int64_t rawSize = 0;
  std::vector<std::string> problems;
};

// A save's format, the chip's bytes it holds and what is wrong with it, from the file's length
// and its last bytes (the whole footer's worth, or all of a shorter file).
SaveFacts InspectSave(std::string_view tail, std::int64_t fileSize);

// The same for the file at `path`; nullopt when it is no regular file or cannot be read.
std::optional<SaveFacts> InspectSaveFile(const std::string& path);

}  // namespace kelvra
