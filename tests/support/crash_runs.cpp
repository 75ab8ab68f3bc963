/*
 * Runs command lines over small collections of ROMs, saves and archives, kills each run at a
 * chosen journal record and checks what is left. A kind writes its collection and gives its
 * command words; KillAfterEachRecord counts the records of one whole run, then starts again in new
 * folders for each kill point. The user's data is compared by content, not by name or place, so a
 * rename, repack, trim or untrim passes as long as the bytes survive. UserData must be taken after
 * Prepare and before the killed run, since both later checks compare with it.
 */
#include "support/crash_runs.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "support/archive_fixtures.h"
#include "support/dat_builder.h"
#include "support/rename_fixture.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "util/change_journal.h"

namespace kelvra::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// libarchive may have no error text, so a fixed word stands in: callers take an empty string as
// success.
std::string ErrorOf(archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? text : "unreadable";
}

// The content of each file entry, appended to `found`; what went wrong, or empty.
std::string EntriesRead(archive* reader, std::vector<Bytes>& found) {
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  // Only ARCHIVE_OK goes on, so a warning ends the loop just as an error does, and anything but
  // ARCHIVE_EOF is then reported. Entries read before a failure stay in `found`.
  while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
    if (archive_entry_filetype(entry) != AE_IFREG) {
      continue;
    }
    Bytes data;
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int got = ARCHIVE_OK;
    while ((got = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
      // Blocks carry their own offset and may leave holes: after 512 bytes, a block at offset 1024
      // first grows the data to 1024 with zeros and is then appended.
      data.resize(static_cast<std::size_t>(offset));
      const auto* bytes = static_cast<const std::uint8_t*>(block);
      data.insert(data.end(), bytes, bytes + size);
    }
    if (got != ARCHIVE_EOF) {
      return ErrorOf(reader);
    }
    found.push_back(std::move(data));
  }
  return status == ARCHIVE_EOF ? std::string() : ErrorOf(reader);
}

// Every file an archive holds, read by libarchive rather than by our own code; what went
// wrong, or empty.
std::string ArchiveEntries(const std::string& path, std::vector<Bytes>& found) {
  // The deleter frees the reader on both returns; by then ErrorOf has copied the text into a
  // string of its own.
  const std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(reader.get());
  archive_read_support_format_7zip(reader.get());
  archive_read_support_format_rar(reader.get());
  archive_read_support_format_rar5(reader.get());
  archive_read_support_filter_all(reader.get());
  if (archive_read_open_filename(reader.get(), path.c_str(), 1U << 16U) != ARCHIVE_OK) {
    return ErrorOf(reader.get());
  }
  return EntriesRead(reader.get(), found);
}

bool IsArchiveName(const std::string& name) {
  std::string lower = fs::path(name).extension().string();
  // tolower needs a value in the range of unsigned char, so a byte above 0x7F must not arrive as a
  // negative char.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == ".zip" || lower == ".7z" || lower == ".rar";
}

// The user's data in these folders: the content of every plain file and of every file in an
// archive. Our own temporaries and asides (".kelvra-") do not count: data only there is hidden.
std::vector<Bytes> UserData(const std::vector<std::string>& folders) {
  std::vector<Bytes> found;
  for (const std::string& folder : folders) {
    for (const std::string& name : ListTree(folder)) {
      const std::string path = (fs::path(folder) / name).string();
      // symlink_status does not follow links, so a link to a ROM is not counted as another copy of
      // its data. The name is a relative path, so files inside a folder named with ".kelvra-" are
      // skipped too.
      if (!fs::is_regular_file(fs::symlink_status(path)) || Contains(name, ".kelvra-")) {
        continue;
      }
      if (IsArchiveName(name)) {
        const std::string error = ArchiveEntries(path, found);
        // An archive that cannot be read fails the test here, but the entries before the error
        // still count as found.
        EXPECT_EQ(error, "") << path;
      } else {
        found.push_back(ReadBytes(path));
      }
    }
  }
  return found;
}

// Whether the bytes from `from` on repeat a single fill value: FF FF or 00 00 passes, FF 00 does
// not. An empty tail passes, which lets equal contents match in Holds.
bool AllFill(const Bytes& bytes, std::size_t from) {
  if (from >= bytes.size()) {
    return true;
  }
  const std::uint8_t fill = bytes[from];
  return (fill == 0xFF || fill == 0x00) && std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                                                       [fill](std::uint8_t b) { return b == fill; });
}

// `now` holds what `before` held: the same bytes, the same with a tail of pure fill cut
// (trimmed), or the same with a tail of pure fill added (untrimmed).
bool Holds(const Bytes& now, const Bytes& before) {
  const std::size_t common = std::min(now.size(), before.size());
  if (!std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(common), before.begin())) {
    return false;
  }
  // With 1000 bytes before and 600 now, the first 600 must match and the last 400 of `before` must
  // be fill. With 600 before and 1000 now, the 400 added bytes are checked instead.
  return now.size() < before.size() ? AllFill(before, common) : AllFill(now, common);
}

// The data of `before` found nowhere in `now`, by index and size.
Names Lost(const std::vector<Bytes>& before, const std::vector<Bytes>& now) {
  Names lost;
  for (std::size_t i = 0; i < before.size(); ++i) {
    // One match is enough, and several items of `before` may match the same one: copies are not
    // counted.
    if (std::none_of(now.begin(), now.end(), [&](const Bytes& n) { return Holds(n, before[i]); })) {
      lost.push_back("data #" + std::to_string(i) + " of " + std::to_string(before[i].size()) + " bytes");
    }
  }
  return lost;
}

// Names a run keeps for itself while it works, and in the user's folders empty files too (a
// placeholder left claiming a name), below `folder`.
Names Leftovers(const std::string& folder, bool usersFolder = true) {
  Names found;
  for (const std::string& name : ListTree(folder)) {
    const std::string path = (fs::path(folder) / name).string();
    // The size is asked only once the name is known to be a regular file, since file_size can
    // throw for a folder or a dangling link.
    const bool emptyFile = usersFolder && fs::is_regular_file(fs::symlink_status(path)) && fs::file_size(path) == 0;
    if (Contains(name, ".kelvra-") || emptyFile) {
      found.push_back(name);
    }
  }
  return found;
}

// Folders and links get empty content, so comparing two snapshots shows added and missing names as
// well as changed files.
std::map<std::string, Bytes> Snapshot(const std::string& folder) {
  std::map<std::string, Bytes> files;
  for (const std::string& name : ListTree(folder, true)) {
    const std::string path = (fs::path(folder) / name).string();
    files[name] = fs::is_regular_file(fs::symlink_status(path)) ? ReadBytes(path) : Bytes{};
  }
  return files;
}

std::size_t JournalRecords(const std::string& journal) {
  if (!fs::exists(journal)) {
    return 0;
  }
  const std::string text = ReadText(journal);
  // Each record is one line, so the newlines are counted; a last line without one does not count.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

Bytes Trimmed(const RomSpec& spec) {
  Bytes rom = BuildRom(spec);
  // usedSize must not exceed the size of the built ROM, or resize would add zeros instead of
  // cutting.
  rom.resize(spec.usedSize);
  return rom;
}

Bytes Save(std::uint8_t seed) {
  return NoiseBytes(0x200, seed);
}

// A lambda cannot deduce its return type from a braced list, so the command lambdas below pass
// theirs through here.
std::vector<std::string> Words(std::initializer_list<std::string> words) {
  return words;
}

// Plain ROMs of both releases, each with its save.
void PlainWithSaves(const CrashPlace& p) {
  WriteRom(p.Src("a.nds"), StarRom());
  WriteBytes(p.Src("a.sav"), Save(1));
  WriteRom(p.Src("b.nds"), MoonRom());
  WriteBytes(p.Src("b.sav"), Save(2));
}

// A plain ROM with its save, and a zip holding the other ROM, its save and a readme.
void PlainAndZip(const CrashPlace& p) {
  WriteRom(p.Src("a.nds"), StarRom());
  WriteBytes(p.Src("a.sav"), Save(1));
  WriteZip(p.Src("b.zip"), {FileEntry("b.nds", BuildRom(MoonRom())), FileEntry("b.sav", Save(2)),
                            FileEntry("readme.txt", "moon patrol\n")});
}

// A zip and a 7z, each with a ROM, its save and a readme, and a RAR with a ROM.
void Archives(const CrashPlace& p) {
  WriteZip(p.Src("a.zip"),
           {FileEntry("a.nds", BuildRom(StarRom())), FileEntry("a.sav", Save(1)), FileEntry("readme.txt", "star\n")});
  WriteSevenZip(p.Src("b.7z"), {FileEntry("b.nds", BuildRom(MoonRom())), FileEntry("b.sav", Save(2)),
                                FileEntry("readme.txt", "moon\n")});
  // This ROM needs bytes of its own: if they equalled those of a.nds, Lost would accept that one
  // in its place.
  RomSpec third = StarRom();
  third.title = "THIRDGAME";
  WriteArchive(ArchiveKind::Rar, p.Src("c.rar"), {FileEntry("c.nds", BuildRom(third))});
}

}  // namespace

// Built once, on the first call, so the reference stays valid between tests. A new kind must exit
// with 0 when left to finish, and again when repeated after a kill, as KillAfterEachRecord expects
// both.
const std::vector<CrashRunKind>& CrashRunKinds() {
  static const std::vector<CrashRunKind> kinds = {
      {"trim in place", PlainWithSaves,
       [](const CrashPlace& p) {
         return Words({"trim", "--permanent", p.src});
       }},
      {"trim as a copy beside", PlainWithSaves,
       [](const CrashPlace& p) {
         return Words({"trim", p.src});
       }},
      {"trim into the output folder", PlainWithSaves,
       [](const CrashPlace& p) {
         return Words({"trim", "--output", p.out, p.src});
       }},
      {"trim into separate folders", PlainWithSaves,
       [](const CrashPlace& p) {
         return Words({"trim", "--output", p.out, "--separate-folders", p.src});
       }},
      {"trim of archives beside them", Archives,
       [](const CrashPlace& p) {
         return Words({"trim", p.src});
       }},
      {"trim in place of archives", Archives,
       [](const CrashPlace& p) {
         return Words({"trim", "--permanent", p.src});
       }},
      {"trim with quick rename", PlainWithSaves,
       [](const CrashPlace& p) {
         return Words({"trim", "--quick-rename", p.src});
       }},
      {"trim with quick rename into the output folder", PlainWithSaves,
       [](const CrashPlace& p) {
         return Words({"trim", "--quick-rename", "--output", p.out, p.src});
       }},
      {"rename", PlainAndZip,
       [](const CrashPlace& p) {
         return Words({"rename", "--repack", "none", p.src});
       }},
      {"rename of case alone",
       [](const CrashPlace& p) {
         WriteRom(p.Src("STAR HARBOUR RACING.nds"), StarRom());
         WriteBytes(p.Src("STAR HARBOUR RACING.sav"), Save(1));
       },
       [](const CrashPlace& p) {
         return Words({"rename", "--repack", "none", p.src});
       }},
      {"rename and repack as 7z", PlainAndZip,
       [](const CrashPlace& p) {
         return Words({"rename", "--repack", "7z", p.src});
       }},
      {"rename and repack as zip", PlainAndZip,
       [](const CrashPlace& p) {
         return Words({"rename", "--repack", "zip", p.src});
       }},
      {"rename and repack as nds", PlainAndZip,
       [](const CrashPlace& p) {
         return Words({"rename", "--repack", "nds", p.src});
       }},
      {"untrim",
       [](const CrashPlace& p) {
         // The DAT takes its sizes and hashes from the full ROMs, while the collection holds them
         // cut to usedSize. Holds then accepts the longer result if only fill was added.
         WriteText(p.dat, BuildDat({{"Star Harbour Racing (Europe)", "Star.nds", BuildRom(StarRom()), ""},
                                    {"Moon Patrol (USA)", "Moon.nds", BuildRom(MoonRom()), ""}}));
         WriteBytes(p.Src("a.nds"), Trimmed(StarRom()));
         WriteZip(p.Src("b.zip"), {FileEntry("b.nds", Trimmed(MoonRom()))});
       },
       [](const CrashPlace& p) {
         return Words({"--dat", p.dat, "untrim", p.src});
       }},
      {"undo of a rename", PlainAndZip, [](const CrashPlace&) { return Words({"undo"}); },
       [](const CrashPlace& p) {
         // This runs inside Prepare, before the stop variable is set, so it is not killed. Its
         // records are in the journal before the run under test starts.
         const BatchResult renamed = RunBatch({"--program-folder", p.prog, "rename", "--repack", "none", p.src});
         ASSERT_EQ(renamed.exitCode, 0) << renamed.err;
       }},
  };
  return kinds;
}

namespace {

std::vector<std::string> Command(const CrashPlace& p, const CrashRunKind& kind) {
  std::vector<std::string> args{"--program-folder", p.prog};
  const std::vector<std::string> rest = kind.run(p);
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

// A fresh collection for `kind`, with any earlier run it needs made.
void Prepare(const CrashPlace& p, const CrashRunKind& kind) {
  // The database must be in place before `earlier` runs, because the rename made for undo uses the
  // same program folder.
  WriteText(p.prog + "/NDSRELS.INI", kStarAndMoonDatabase);
  WriteText(p.outside + "/notes.txt", "not given to any run\n");
  kind.write(p);
  if (kind.earlier) {
    kind.earlier(p);
  }
}

// The user's folders are whole after `step`: no data lost, nothing of ours left, TEMP empty
// but for its marker, nothing outside the given folders touched, no change left open.
void ExpectWhole(const CrashPlace& p, const std::vector<Bytes>& before, const std::map<std::string, Bytes>& outside,
                 const std::string& step) {
  SCOPED_TRACE(step);
  // Both folders are searched together, since a run may leave the data in either.
  EXPECT_EQ(Lost(before, UserData({p.src, p.out})), Names{});
  EXPECT_EQ(Leftovers(p.src), Names{});
  EXPECT_EQ(Leftovers(p.out), Names{});
  EXPECT_EQ(Leftovers(p.prog, false), Names{});  // its lock file is empty
  EXPECT_EQ(ListTree(p.prog + "/TEMP"), Names{});
  EXPECT_EQ(Snapshot(p.outside), outside);
  for (const JournaledChange& change : ReadChangeJournal(p.Journal()).changes) {
    EXPECT_NE(change.state, JournaledChange::State::Open) << change.change.from;
  }
  Names top;
  // The listing catches anything made beside the given folders. The program folder is below
  // another base, so it is not expected here.
  for (const auto& entry : fs::directory_iterator(p.dir.Path())) {
    top.push_back(entry.path().filename().string());
  }
  std::sort(top.begin(), top.end());
  Names expected = {"out", "outside", "src"};
  if (fs::exists(p.dat)) {
    // Only untrim writes a DAT. "games.dat" sorts before "out", so putting it first keeps the list
    // in the order of the sorted `top`.
    expected.insert(expected.begin(), "games.dat");
  }
  EXPECT_EQ(top, expected);
}

}  // namespace

std::size_t KillAfterEachRecord(const CrashRunKind& kind, const std::string& base, const std::string& programBase,
                                std::size_t step) {
  SCOPED_TRACE(kind.label);
  // Unkilled, the run shows how many records it writes.
  std::size_t records = 0;
  {
    const CrashPlace p(base, programBase);
    Prepare(p, kind);
    const std::size_t earlier = JournalRecords(p.Journal());
    const BatchResult whole = RunBatch(Command(p, kind));
    EXPECT_EQ(whole.exitCode, 0) << whole.out << whole.err;
    // The journal may already hold records of the earlier run, so only the difference belongs to
    // this one. With no records the loop below does not run, and the caller gets 0.
    records = JournalRecords(p.Journal()) - earlier;
  }
  // The last record is tested even when the step would pass over it: 10 records with step 4 give
  // 1, 5, 9 and 10. From 10 the next value is 14, which ends the loop. A step of 0 would never
  // end.
  for (std::size_t n = 1; n <= records; n = n + step > records && n < records ? records : n + step) {
    SCOPED_TRACE("killed after record " + std::to_string(n) + " of " + std::to_string(records));
    const CrashPlace p(base, programBase);
    Prepare(p, kind);
    // Taken after Prepare, so for undo this is the collection as already renamed.
    const std::vector<Bytes> before = UserData({p.src, p.out});
    const std::map<std::string, Bytes> outside = Snapshot(p.outside);

    ::setenv("KELVRA_TEST_STOP_AFTER_JOURNAL_RECORD", std::to_string(n).c_str(), 1);
    // The variable is set around this run alone; the recovery and the repeated run must not be
    // stopped by it.
    const BatchResult killed = RunBatch(Command(p, kind));
    ::unsetenv("KELVRA_TEST_STOP_AFTER_JOURNAL_RECORD");
    // SIGKILL is 9, so 137 is expected. A run that ended by itself before reaching record n fails
    // here.
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << killed.out << killed.err;

    // Any command: recovery comes first.
    const BatchResult next = RunBatch({"--program-folder", p.prog, "identify", p.src});
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    ExpectWhole(p, before, outside, "after the next start:\n" + next.out);

    // The repeat starts from whatever recovery left, yet is still compared with the data from
    // before the kill.
    const BatchResult again = RunBatch(Command(p, kind));
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    ExpectWhole(p, before, outside, "after the run again:\n" + again.out);
  }
  return records;
}

}  // namespace kelvra::test
