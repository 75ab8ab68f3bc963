/*
 * Sorts an archive's entries into ROMs, saves and other files, and records the first reason that
 * the source must stay. ReadSourceContent feeds the outer entries to a ContentReader, then those
 * of each archive found among them, once its copy in the scratch folder proves to be that entry.
 * Both passes fill the same lists and share one set of landing paths, so clashes between the two
 * levels are noticed too.
 */
#include "rename/source_content.h"

#include <algorithm>
#include <optional>
#include <set>

#include "archive/archive_digests.h"
#include "archive/archive_entry_checks.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

// The extension must be passed in upper case with its dot, since only the entry's side is
// converted.
bool HasExtension(const std::string& name, const char* upperExtension) {
  return UpperText(ExtensionOf(BareEntryName(name))) == upperExtension;
}

// Where an entry lands below the scratch folder, relative: zip entries under their bare
// name, the others with their folders. Empty for a name no reader would write.
std::string LandingPath(ArchiveKind kind, const std::string& stored) {
  if (kind == ArchiveKind::Zip) {
    return BareEntryName(stored);
  }
  std::vector<std::string> components;
  if (!RelativeEntryPathProblem(stored, components).empty()) {
    return {};
  }
  std::string path;
  for (const std::string& component : components) {
    path = path.empty() ? component : JoinPath(path, component);
  }
  return path;
}

class ContentReader {
 public:
  ContentReader(std::string sourceName, std::string scratch)
      : sourceName_(std::move(sourceName)), scratch_(std::move(scratch)) {}

  // Adds the entries of one archive; its archives are returned by landing path.
  std::vector<std::pair<std::string, FileDigest>> Add(ArchiveKind kind, const std::vector<FileDigest>& entries,
                                                      bool inner) {
    std::vector<std::pair<std::string, FileDigest>> archives;
    for (const FileDigest& entry : entries) {
      const std::string landing = LandingPath(kind, entry.name);
      if (ArchiveKindOf(entry.name) && !inner) {
        archives.emplace_back(landing, entry);
        continue;  // deleted once unpacked: it takes no place of its own
      }
      if (ArchiveKindOf(entry.name)) {
        Keep("the archive " + BareEntryName(entry.name) + " inside it holds another archive, which is not unpacked");
      }
      // Compared in upper case: zip entries a/Game.nds and b/game.nds both land as GAME.NDS, so
      // one would overwrite the other. An empty landing path takes no place and cannot clash.
      if (!landing.empty() && !landings_.insert(UpperText(landing)).second) {
        Keep("it holds more than one file named " + BareEntryName(entry.name) + ", which unpack over each other");
      }
      if (HasExtension(entry.name, ".NDS")) {
        content.roms.push_back(entry);
      } else if (HasExtension(entry.name, ".SAV")) {
        content.saves.push_back(entry);
      } else {
        content.others.push_back(entry);
      }
    }
    return archives;
  }

  // The first reason stays and later ones are dropped, so the order of the checks decides which
  // one is logged.
  void Keep(const std::string& why) {
    if (content.keepReason.empty()) {
      content.keepReason = "Kept " + sourceName_ + ": " + why + ".";
    }
  }

  SourceContent content;

 private:
  std::string sourceName_;
  std::string scratch_;
  std::set<std::string> landings_;
};

}  // namespace

bool HoldsBytes(const std::vector<FileDigest>& held, const FileDigest& wanted) {
  return std::any_of(held.begin(), held.end(),
                     [&](const FileDigest& d) { return d.size == wanted.size && d.crc == wanted.crc; });
}

SourceContent ReadSourceContent(ArchiveKind kind, const std::string& source, const std::string& scratch) {
  ContentReader reader(FileNameOf(source), scratch);
  const auto entries = ArchiveEntryDigests(kind, source);
  if (!entries) {
    // The lists are still empty here and would pass a check of what the output holds; the reason
    // alone keeps the source.
    reader.Keep("its entries cannot be read to the end, so what it holds cannot be checked");
    return reader.content;
  }
  const auto archives = reader.Add(kind, *entries, false);
  if (archives.size() > 1) {
    reader.Keep("it holds more than one archive (" + BareEntryName(archives[0].second.name) + ", " +
                BareEntryName(archives[1].second.name) + "), and only one is unpacked");
  }
  for (const auto& [landing, digest] : archives) {
    const std::string name = BareEntryName(digest.name);
    const std::string copy = landing.empty() ? std::string() : JoinPath(scratch, landing);
    const auto unpacked = copy.empty() ? std::nullopt : DigestOfFile(copy);
    // Size and CRC must match the entry, or the file at that path may be another one that landed
    // there. A missing copy, a mismatch and a failed listing all end as no value.
    const auto inner = unpacked && unpacked->size == digest.size && unpacked->crc == digest.crc
                           ? ArchiveEntryDigests(*ArchiveKindOf(digest.name), copy)
                           : std::nullopt;
    if (!inner) {
      reader.Keep("the archive " + name + " inside it cannot be opened (encrypted, damaged or no archive)");
      continue;
    }
    // Passing true makes an archive at this level a reason to keep the source, so reading stops at
    // two levels.
    reader.Add(*ArchiveKindOf(digest.name), *inner, true);
  }
  return reader.content;
}

}  // namespace kelvra
