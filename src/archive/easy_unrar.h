#pragma once
// RAR extraction through the UnRAR library. Nothing here talks to a console: what the
// library asks for (a missing volume, a password) is declined, and every failure after
// the archive opened ends the run with an ArchiveError that names the archive.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/file_digest.h"

namespace kelvra {

class EntrySink;
class TailCutter;
class UnpackBudget;

#ifdef _WIN32
using RarParam = std::intptr_t;
#else
using RarParam = long;  // LPARAM of the library's interface on this platform
#endif

// What the library asked for while one archive was extracted.
struct RarCallbackState {
  std::string missingVolume;
  bool passwordRequested = false;
  std::int64_t entryLimit = 0;  // bytes the entry being extracted may produce
  std::int64_t entryBytes = 0;
  bool entryTooLong = false;
  UnpackBudget* budget = nullptr;  // charged with the data of each entry extracted
  std::exception_ptr failure;      // what the budget raised inside the library's callback
  bool digesting = false;          // the data of the entry being tested goes into entryCrc
  std::uint32_t entryCrc = 0;
  EntrySink* sink = nullptr;  // takes the data of the entry being unpacked, when not the library
};

// Unpacks every entry below `destinationFolder`, keeping stored folders, and answers true.
// A file that is not a RAR archive (or cannot be opened) adds nothing, raises nothing and
// answers false. Raises ArchiveError for a damaged header or entry, a missing volume, an
// encrypted archive, and for entries that must not be written: absolute names, "..", links, 2 GiB or more, more
// than the free space, or data that does not match the declared size.
// Bounded as UnpackBudget says; `yield` runs before each entry and with each chunk, and may
// raise to stop. `cutter`, when given, may hold back the tails of the entries it wants (see
// EntrySink): those are written from the library's chunks, not by the library.
bool ExtractRar(const std::string& archivePath, const std::string& destinationFolder,
                const std::function<void()>& yield = {}, TailCutter* cutter = nullptr);

// Name, size and CRC-32 of every file entry, from its bytes as the library tests them;
// nullopt when the archive cannot be read to its end (damaged, encrypted, a missing volume,
// not a RAR archive).
std::optional<std::vector<FileDigest>> RarEntryDigests(const std::string& archivePath);

// The library's callback. Never prompts: a missing next volume and a password request
// answer -1 (stop); `userData` is null or a RarCallbackState that records the request.
int RarCallback(unsigned int message, RarParam userData, RarParam p1, RarParam p2);

// The library's text for a result code, or the empty text when the code has none.
std::string RarErrorText(int code);

}  // namespace kelvra
