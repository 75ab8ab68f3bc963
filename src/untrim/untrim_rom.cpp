#include "untrim/untrim_rom.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "dat/dat_match.h"
#include "rom/nds_rom.h"
#include "util/change_journal.h"
#include "util/file_io.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

namespace kelvra {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20U;
// A header's capacity byte can name sizes no card has; padding to them would fill the disk.
constexpr std::int64_t kLargestCartridge = std::int64_t{1} << 32U;

// How far a ROM grows, with what, and whether a DAT rom vouches for the result.
struct Plan {
  std::int64_t size = 0;
  std::uint8_t fill = 0xFF;
  const DatRom* verifiedBy = nullptr;
};

std::string FillName(std::uint8_t fill) {
  return fill == 0xFF ? "0xFF" : "0x00";
}

bool HashesMatch(const ContentHash& hash, const DatRom& rom) {
  return hash.Size() == rom.size && hash.Crc32() == rom.crc32 && (!rom.hasSha1 || hash.Sha1() == rom.sha1);
}

// The system's text for an error code, e.g. "Permission denied".
std::string SystemErrorText(int errorCode) {
  return std::generic_category().message(errorCode);
}

// Through the descriptor that was written: the name may point elsewhere by now.
void CutBack(const UniqueFd& file, const std::string& path, std::int64_t length) {
  if (::ftruncate(file.Get(), static_cast<off_t>(length)) != 0) {
    ThrowIoError("Cannot restore " + path + " to its length", errno);
  }
}

// The hashes and padding of everything the open file holds.
ContentScanner ScanOpenFile(const UniqueFd& file, const std::string& path, std::int64_t trimmedSize) {
  std::vector<std::uint8_t> buffer(kBlock);
  ContentScanner scanner(trimmedSize);
  for (std::int64_t at = 0;;) {
    const ReadResult got = ReadAt(file, buffer.data(), buffer.size(), at);
    if (got.error != 0) {
      ThrowIoError("Cannot read " + path, got.error);
    }
    if (got.bytes == 0) {
      return scanner;
    }
    scanner.Feed({buffer.data(), got.bytes});
    at += static_cast<std::int64_t>(got.bytes);
  }
}

// Appends `count` bytes of `fill` at `offset`, feeding them to `hash` when given.
int WriteFill(const UniqueFd& file, std::int64_t offset, std::int64_t count, std::uint8_t fill, ContentHash* hash) {
  const std::vector<std::uint8_t> block(kBlock, fill);
  while (count > 0) {
    const auto step = static_cast<std::size_t>(std::min<std::int64_t>(count, kBlock));
    if (const int error = WriteAllAt(file, block.data(), step, offset); error != 0) {
      return error;
    }
    if (hash != nullptr) {
      hash->Update({block.data(), step});
    }
    offset += static_cast<std::int64_t>(step);
    count -= static_cast<std::int64_t>(step);
  }
  return 0;
}

class Untrimmer {
 public:
  Untrimmer(const std::string& path, const std::string& name, StatusLog& log) : path_(path), name_(name), log_(log) {}

  bool Refuse(const std::string& why) {
    log_.AppendLogLine("Not untrimmed: " + name_ + " " + why);
    return false;
  }

  // Opens the ROM for reading, itself and not what a link points to; for a write in place it
  // must also be writable, as trim asks before a cut. False after the line that says why not.
  bool Open(bool inPlace) {
    source_ = UniqueFd::Open(path_, {.access = FileAccess::Read, .followLink = false, .nonBlocking = true});
    struct stat status {};
    if (!source_.IsOpen()) {
      const int error = errno;
      if (error == ELOOP || IsLink(path_)) {
        return Refuse("is a link, which Kelvra does not follow; file left unchanged");
      }
      return Refuse("cannot be opened (" + SystemErrorText(error) + "), file left unchanged");
    }
    if (::fstat(source_.Get(), &status) != 0) {
      return Refuse("cannot be read (" + SystemErrorText(errno) + "), file left unchanged");
    }
    if (!S_ISREG(status.st_mode)) {
      return Refuse("is not a regular file, file left unchanged");
    }
    // A read-only ROM is the user's word that it stays as it is, even for root.
    if (inPlace && (status.st_mode & S_IWUSR) == 0) {
      return Refuse("is read-only, file left unchanged");
    }
    device_ = status.st_dev;
    inode_ = status.st_ino;
    return true;
  }

  // The plan, or nullopt after the line that says why the ROM stays as it is.
  std::optional<Plan> Decide(const DatFile* dat) {
    length_ = FileLengthOf(source_);
    if (length_ < static_cast<std::int64_t>(kHeaderSize)) {
      Refuse("is not a DS ROM, file left unchanged");
      return std::nullopt;
    }
    std::int64_t trimmed = 0;
    std::int64_t capacity = 0;
    Plan plan;
    std::string gameCode;
    try {
      RomRecord rom = ReadRom(source_, path_);
      if (!HeaderChecksumValid(*rom)) {
        Refuse("has no valid DS header checksum, file left unchanged");
        return std::nullopt;
      }
      trimmed = TrimmedSize(*rom, source_);
      capacity = ChipCapacity(*rom);
      plan.size = capacity;
      gameCode.assign(reinterpret_cast<const char*>(&rom->header[header::kGameCode]), 4);
    } catch (const IoError& e) {
      Refuse(std::string("is not a DS ROM (") + e.what() + "), file left unchanged");
      return std::nullopt;
    }
    scan_.emplace(ScanOpenFile(source_, path_, trimmed));
    length_ = scan_->Hash().Size();
    if (const PaddingResult tail = scan_->Padding(); !tail.OnlyFill()) {
      Refuse("holds data after its trimmed size (first byte that is not padding at offset " +
             std::to_string(tail.firstDataOffset) + "), file left unchanged");
      return std::nullopt;
    }
    if (dat != nullptr) {
      const auto match = MatchInDat(*dat, scan_->Hash(), gameCode);
      if (match && match->status == DatStatus::TrimmedGood) {
        // Hashes alone prove nothing about a size: a DAT that claims more than the cartridge
        // holds (or less than the file already is) would grow the ROM into something no card is.
        const std::int64_t size = match->rom->size;
        if (size > capacity || size < length_) {
          Refuse("matches " + match->rom->game + " in the DAT, but the DAT's size of " + std::to_string(size) +
                 " bytes is " +
                 (size > capacity ? "more than its cartridge's capacity of " + std::to_string(capacity)
                                  : "less than the file's " + std::to_string(length_)) +
                 " bytes; file left unchanged");
          return std::nullopt;
        }
        plan = {match->rom->size, match->fill, match->rom};
      } else if (match && match->status == DatStatus::Good) {
        plan.size = length_;  // the DAT's full size already
      }
    }
    if (plan.size > kLargestCartridge) {
      Refuse((plan.verifiedBy != nullptr ? "matches " + plan.verifiedBy->game + " in the DAT, whose size of "
                                         : std::string("names a cartridge of ")) +
             std::to_string(plan.size) + " bytes" + (plan.verifiedBy != nullptr ? " is" : " in its header,") +
             " more than any DS card holds; file left unchanged");
      return std::nullopt;
    }
    if (length_ >= plan.size) {
      Refuse("is already " + std::to_string(length_) + " bytes, its full size; file left unchanged");
      return std::nullopt;
    }
    return plan;
  }

  bool InPlace(const Plan& plan) {
    UniqueFd file = UniqueFd::Open(path_, {.access = FileAccess::ReadWrite, .followLink = false, .nonBlocking = true});
    if (!file.IsOpen()) {
      return Refuse("cannot be opened for writing (" + SystemErrorText(errno) + "), file left unchanged");
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || status.st_dev != device_ || status.st_ino != inode_ ||
        FileLengthOf(file) != length_) {
      return Refuse("changed while it was read, file left unchanged");
    }
    if (!Fits(FolderOf(path_), plan.size - length_, "more ")) {
      return false;
    }
    bool matched = true;
    const bool grown = Journaled(Extending(path_, length_), [&] {
      int error = WriteFill(file, length_, plan.size - length_, plan.fill, nullptr);
      if (error == 0) {
        error = SyncToDisk(file);
      }
      if (error != 0) {
        CutBack(file, path_, length_);
        ThrowIoError("Cannot untrim " + path_, error);
      }
      if (plan.verifiedBy != nullptr && !HashesMatch(ScanOpenFile(file, path_, plan.size).Hash(), *plan.verifiedBy)) {
        CutBack(file, path_, length_);
        matched = false;
      }
      return matched;
    });
    if (!grown) {
      return Refuse("did not match the DAT once written, cut back to its " + std::to_string(length_) + " bytes");
    }
    if (const int error = file.CloseReportingError(); error != 0) {
      ThrowIoError("Cannot untrim " + path_, error);
    }
    return Done(plan, {});
  }

  bool Copy(const Plan& plan, const std::string& target) {
    if (PathExists(target)) {
      return SameAsTarget(plan, target) ? Done(plan, target, true)
                                        : Refuse("not written: " + target + " exists and holds another file");
    }
    if (!Fits(FolderOf(target), plan.size, "")) {
      return false;
    }
    TempFileGuard temp = TempFileGuard::Beside(target);
    ContentHash written;
    {
      UniqueFd out = UniqueFd::Open(temp.Path(), {.access = FileAccess::Write, .followLink = false});
      if (!out.IsOpen()) {
        ThrowIoError("Cannot create " + temp.Path(), errno);
      }
      int error = CopyContent(out, written);
      if (error == 0) {
        error = WriteFill(out, length_, plan.size - length_, plan.fill, &written);
      }
      if (error == 0) {
        error = SyncToDisk(out);
      }
      if (error == 0) {
        error = out.CloseReportingError();
      }
      if (error != 0) {
        ThrowIoError("Cannot write " + target, error);
      }
    }
    if (plan.verifiedBy != nullptr && !HashesMatch(written, *plan.verifiedBy)) {
      return Refuse("did not match the DAT once written, nothing was written to " + target);
    }
    Change creating;
    creating.kind = ChangeKind::CreateFromTemporary;
    creating.from = path_;
    creating.to = target;
    creating.aside = temp.Path();
    if (!Journaled(creating, [&] { return temp.ClaimName(target); })) {
      return Refuse("not written: " + target + " could not be created");
    }
    return Done(plan, target);
  }

 private:
  // Whether `bytes` fit into the free space of the file system that holds `folder`; when not,
  // a line says so and nothing is written. Where the space cannot be told, the write's own
  // error still stops it.
  bool Fits(const std::string& folder, std::int64_t bytes, const char* more) {
    const std::optional<std::uint64_t> free = FreeSpace(folder);
    if (!free || static_cast<std::uint64_t>(bytes) <= *free) {
      return true;
    }
    return Refuse("needs " + std::to_string(bytes) + " " + more + "bytes, but only " + std::to_string(*free) +
                  " are free in " + folder + "; nothing was written");
  }

  // The source's bytes into `out`, hashed as they are written.
  int CopyContent(const UniqueFd& out, ContentHash& hash) const {
    const UniqueFd& in = source_;
    std::vector<std::uint8_t> buffer(kBlock);
    std::int64_t copied = 0;
    while (copied < length_) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length_ - copied, kBlock));
      const ReadResult got = ReadAt(in, buffer.data(), want, copied);
      if (got.error != 0) {
        return got.error;
      }
      if (got.bytes != want) {
        return EIO;  // the source shrank while it was copied
      }
      if (const int error = WriteAll(out, buffer.data(), got.bytes); error != 0) {
        return error;
      }
      hash.Update({buffer.data(), got.bytes});
      copied += static_cast<std::int64_t>(got.bytes);
    }
    return 0;
  }

  // Whether `target` already holds exactly the ROM this untrim would write.
  bool SameAsTarget(const Plan& plan, const std::string& target) const {
    if (FileLength(target) != plan.size || IsFolder(target)) {
      return false;
    }
    const std::int64_t added = plan.size - length_;
    const ContentScanner scan = ScanFile(target, plan.size);
    const ContentHash& there = scan.Hash();
    return there.Crc32() == scan_->Hash().Crc32WithFill(plan.fill, added) &&
           there.Sha1() == scan_->Hash().Sha1WithFill(plan.fill, added);
  }

  bool Done(const Plan& plan, const std::string& target, bool alreadyThere = false) {
    std::string line = (alreadyThere ? "Already untrimmed: " : "Untrimmed ") + name_ + " to " +
                       std::to_string(plan.size) + " bytes with " + FillName(plan.fill) + " padding";
    if (!target.empty()) {
      line += (alreadyThere ? ", the same file is at " : " as ") + target;
    }
    line += plan.verifiedBy != nullptr ? ", verified against the DAT: " + plan.verifiedBy->game
                                       : ", unverified (no DAT match): padded to the cartridge capacity";
    log_.AppendLogLine(line);
    return true;
  }

  const std::string& path_;
  const std::string& name_;
  StatusLog& log_;
  UniqueFd source_;  // read from here on: the file Open checked
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::int64_t length_ = 0;
  std::optional<ContentScanner> scan_;
};

}  // namespace

bool UntrimRom(const std::string& path, const std::string& name, const std::string& target, const DatFile* dat,
               StatusLog& log) {
  Untrimmer untrimmer(path, name, log);
  if (!untrimmer.Open(target.empty())) {
    return false;
  }
  const std::optional<Plan> plan = untrimmer.Decide(dat);
  if (!plan) {
    return false;
  }
  return target.empty() ? untrimmer.InPlace(*plan) : untrimmer.Copy(*plan, target);
}

}  // namespace kelvra
