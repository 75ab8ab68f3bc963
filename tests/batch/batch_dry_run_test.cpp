/*
 * Checks that a dry run foretells what the real run then does, and that it changes nothing on
 * disk. Most tests fill a ROM folder, call DryRun, which compares snapshots of the whole temporary
 * tree around the run, and then call Batch with the same arguments minus the dry-run flag. The dry
 * run has to come first, since the real run alters the files it described. The last test instead
 * starts the executable as a child process and signals it while fanotify holds one of its archive
 * reads.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/rename_fixture.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"
#include "util/file_digest.h"
#include "util/scratch_folder.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::RunBatch;
using test::TempDir;
using test::WriteText;
using Lines = std::vector<std::string>;

// Every file and folder below `folder`, with the content of each file.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  // An ordered map keyed by relative path, so two snapshots compare equal whatever order the
  // directory iterator yields entries in.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    // Folders get a fixed text in place of content, so even an empty folder that appears or
    // vanishes makes two snapshots differ.
    tree[relative] = entry.is_directory() ? std::string("<folder>") : ReadText(entry.path().string());
  }
  return tree;
}

// Matches a whole line, not a part of one. It suits real runs, whose output also has progress
// lines that these tests do not pin.
bool Holds(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class BatchDryRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(prog + "/NDSRELS.INI", test::kStarAndMoonDatabase);
    // Made before any run, so that it is in the first snapshot and a dry run that cleared or
    // refilled it would be noticed.
    MakeScratchFolder(prog + "/TEMP");
    WriteText(prog + "/TEMP/left by a run.txt", "kept");  // TEMP as another run may have left it
  }
  [[nodiscard]] test::BatchResult Batch(std::vector<std::string> rest) const {
    std::vector<std::string> args{"--program-folder", prog};
    args.insert(args.end(), rest.begin(), rest.end());
    return RunBatch(args);
  }
  // The dry run leaves every byte of the sources, the program folder and TEMP as it was.
  // A dry run ends as the run would: 3 where some file would fail.
  test::BatchResult DryRun(std::vector<std::string> rest, int status = 0) const {
    // Taken from the root of the temporary folder, so it covers the ROMs, the program folder and
    // TEMP at once.
    const auto before = Snapshot(dir.Path());
    auto result = Batch(std::move(rest));
    EXPECT_EQ(Snapshot(dir.Path()), before);
    EXPECT_EQ(result.exitCode, status) << result.err;
    // Holds for status 3 too: files that would fail are reported on standard output.
    EXPECT_EQ(result.err, "");
    return result;
  }

  // Declared before the two folders because their initialisers use it.
  TempDir dir;
  std::string prog = dir.Folder("prog");
  std::string roms = dir.Folder("roms");
};

TEST_F(BatchDryRunTest, TrimSaysWhatTheRunThenDoes) {
  // 0x30000 bytes print as 0.19 MB and 0x10000 as 0.06 MB; the difference, 0x20000, is the 0.13 MB
  // saved that the real run reports.
  test::RomSpec big;
  big.usedSize = 0x10000;
  big.fileSize = 0x30000;
  test::RomSpec small = big;
  // File size equals used size, so there is nothing to cut off.
  small.fileSize = 0x10000;
  test::WriteRom(roms + "/big.nds", big);
  test::WriteRom(roms + "/small.nds", small);
  test::WriteZip(roms + "/packed.zip", {test::FileEntry("inner.nds", test::BuildRom(big))});

  const Lines dry = DryRun({"trim", "--dry-run", roms}).Lines();
  EXPECT_EQ(dry, (Lines{"would trim big.nds: 0.19 MB → 0.06 MB as big_trim.NDS",
                        "would trim inner.nds from packed.zip: 0.19 MB → 0.06 MB into " + roms,
                        "would leave small.nds as it is: File already trimmed, skipping..."}));

  // Runs on the same untouched folder; each line checked here is the counterpart of one foretold
  // above.
  const Lines real = Batch({"trim", roms}).Lines();
  EXPECT_TRUE(Holds(real, "Trimmed big_trim.NDS Saved : 0.13 MB"));
  EXPECT_TRUE(Holds(real, "Unpacked, and trimmed inner.nds; Saved : 0.13 MB"));
  EXPECT_TRUE(Holds(real, "File already trimmed, skipping..."));
  EXPECT_TRUE(Holds(real, "Successfully trimmed 2 roms"));
  EXPECT_EQ(fs::file_size(roms + "/inner.nds"), 0x10000U);

  // In place, a ROM without a valid header is refused, in the dry run as in the real one.
  test::RomSpec broken = big;
  broken.validChecksum = false;
  test::WriteRom(roms + "/broken.nds", broken);
  // The file name after the folder limits the run to that file, so the ROMs left from the first
  // half give no lines. Refusing a ROM is not a failure: the expected status stays 0.
  const Lines permanent = DryRun({"trim", "--dry-run", "--permanent", roms, "broken.nds"}).Lines();
  EXPECT_EQ(permanent, (Lines{"would leave broken.nds as it is: Not trimmed: broken.nds has no valid DS header "
                              "checksum, file left unchanged"}));
}

TEST_F(BatchDryRunTest, ArchivesThatGiveNoRomSayWhyTheyWouldBeLeft) {
  // The entry has a ROM's extension but plain text inside, so only its content can rule it out.
  test::WriteZip(roms + "/notes.zip", {test::FileEntry("notes.nds", "These are my notes, not a game.")});
  WriteText(roms + "/broken.rar", "not an archive");
  const Lines dry = DryRun({"trim", "--dry-run", roms}, 3).Lines();
  EXPECT_EQ(dry, (Lines{"would leave broken.rar as it is: broken.rar could not be unpacked, skipping",
                        "would leave notes.zip as it is: notes.nds in notes.zip is not a Nintendo DS ROM, skipping"}));

  // Covers the ROM folder alone, since a real run may write its own files to the program folder.
  const auto before = Snapshot(roms);
  const auto run = Batch({"trim", roms});
  EXPECT_EQ(run.exitCode, 3) << "broken.rar failed";
  const Lines real = run.Lines();
  EXPECT_TRUE(Holds(real, "broken.rar could not be unpacked, skipping")) << testing::PrintToString(real);
  EXPECT_TRUE(Holds(real, "notes.nds in notes.zip is not a Nintendo DS ROM, skipping")) << testing::PrintToString(real);
  EXPECT_TRUE(Holds(real, "Successfully trimmed 0 roms"));
  EXPECT_EQ(Snapshot(roms), before);
}

TEST_F(BatchDryRunTest, RenameSaysWhatTheRunThenDoes) {
  test::WriteRom(roms + "/a.nds", test::StarRom());
  test::WriteRom(roms + "/b.nds", test::MoonRom());
  WriteText(roms + "/Moon Patrol.NDS", "a file of the name b would take");
  test::RomSpec unknown = test::StarRom();
  // A code the test database does not list, which leads to the "No details found" line.
  unknown.gameCode = "QQQE";
  test::WriteRom(roms + "/unknown.nds", unknown);
  // Holds the same game as a.nds. Both get the same title, but the extensions differ, so neither
  // name needs a number.
  test::WriteZip(roms + "/c.zip", {test::FileEntry("rom.nds", test::BuildRom(test::StarRom()))});

  const Lines dry = DryRun({"rename", "--dry-run", "--repack", "none", roms}).Lines();
  const Lines expected = {
      "would rename a.nds to Star Harbour Racing.NDS",
      "would rename b.nds to Moon Patrol.1.NDS",  // the name is taken
      "would rename c.zip to Star Harbour Racing.zip",
      "would leave unknown.nds as it is: No details found in release database for this rom, sorry",
  };
  // Looks for each line separately, so a failure names the missing one and the order is not
  // pinned.
  for (const std::string& line : expected) {
    EXPECT_TRUE(Holds(dry, line)) << line << "\n" << testing::PrintToString(dry);
  }
  EXPECT_EQ(dry.size(), 5U) << testing::PrintToString(dry);  // and Moon Patrol.NDS itself, not a ROM

  const Lines real = Batch({"rename", "--repack", "none", roms}).Lines();
  EXPECT_TRUE(Holds(real, "Renamed a.nds to Star Harbour Racing.NDS"));
  EXPECT_TRUE(Holds(real, "Renamed b.nds to Moon Patrol.1.NDS"));
  EXPECT_TRUE(Holds(real, "Renamed from c.zip to Star Harbour Racing.zip"));
  EXPECT_TRUE(Holds(real, "No details found in release database for this rom, sorry"));

  // Repacking: the archive would go once the new one holds its ROM, as it then does.
  const Lines repack = DryRun({"rename", "--dry-run", "--repack", "7z", roms, "Star Harbour Racing.zip"}).Lines();
  // The zip has this name only because the real rename above made it from c.zip, so this part
  // depends on that run.
  EXPECT_EQ(repack, (Lines{"would repack Star Harbour Racing.zip as Star Harbour Racing.7z, deleting Star Harbour "
                           "Racing.zip"}));
  ASSERT_EQ(Batch({"rename", "--repack", "7z", roms, "Star Harbour Racing.zip"}).exitCode, 0);
  EXPECT_FALSE(test::Exists(roms + "/Star Harbour Racing.zip"));
  EXPECT_TRUE(test::Exists(roms + "/Star Harbour Racing.7z"));
}

// The process a test starts and interrupts: kelvra-batch with TMPDIR set, stdout and stderr to files.
struct StartedBatch {
  pid_t pid = -1;
  // Paths of the capture files, not their text; read them once the process has ended.
  std::string out;
  std::string err;
};

StartedBatch StartBatch(const std::vector<std::string>& args, const std::string& tempFolder, const TempDir& capture) {
  StartedBatch started{-1, capture / "out", capture / "err"};
  std::vector<std::string> argv{KELVRA_BATCH_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  // Pointers into the strings of argv, which must not be changed or resized after this. The list
  // is complete before the fork, so the child has only to redirect and exec.
  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (std::string& arg : argv) {
    cargv.push_back(arg.data());
  }
  // execv finds the end of the arguments by this null pointer.
  cargv.push_back(nullptr);
  started.pid = ::fork();
  // Only the child enters here. If exec fails, _exit ends it at once with 127, without running the
  // test program's exit handlers or destructors, which would delete folders the parent still uses.
  if (started.pid == 0) {
    ::setenv("TMPDIR", tempFolder.c_str(), 1);
    ::dup2(::open(started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  // Returns while the child is still running; the caller has to wait for it.
  return started;
}

// Whether a dry-run scratch folder below `tempFolder` holds anything but its marker.
bool UnpackingInto(const std::string& tempFolder) {
  // With an error code, a folder that cannot be opened gives an empty range instead of an
  // exception. The batch may create or remove folders while this looks.
  std::error_code ec;
  for (const auto& scratch : fs::directory_iterator(tempFolder, ec)) {
    for (const auto& entry : fs::directory_iterator(scratch.path(), ec)) {
      if (entry.path().filename() != kScratchMarkerName) {
        return true;
      }
    }
  }
  return false;
}

// Answers one permission event, which lets the blocked read go on, and closes the descriptor that
// came with it. An event must be passed here once only, as its descriptor is invalid afterwards.
void Allow(int fanotify, const fanotify_event_metadata& event) {
  const fanotify_response response{event.fd, FAN_ALLOW};
  EXPECT_EQ(::write(fanotify, &response, sizeof response), static_cast<ssize_t>(sizeof response));
  ::close(event.fd);
}

// Ctrl+C or SIGTERM in the middle of unpacking: the dry run stops as a cancel does, removes
// what it unpacked and ends by that signal. The archive's reads are held back through
// fanotify, so the signal arrives while the ROM lies half unpacked in the scratch folder.
TEST(BatchDryRunInterrupt, AnInterruptedDryRunRemovesWhatItUnpacked) {
  // A trial call: permission events need privileges, and without them the test is skipped before
  // any work is done.
  const int fanotify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
  if (fanotify < 0) {
    GTEST_SKIP() << "needs fanotify permission events (root)";
  }
  ::close(fanotify);
  const TempDir made;
  test::RomSpec spec;
  spec.usedSize = 0x10000;
  spec.fileSize = 0x280000;  // three reads of the archive
  // Content that does not compress keeps the archive about as large as the ROM. A small archive
  // could be read in one go, leaving no later read to hold back.
  test::WriteZip(made / "game.zip", {test::FileEntry("game.nds", test::IncompressibleRom(spec))});
  const auto archive = DigestOfFile(made / "game.zip");
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    const std::string prog = dir.Folder("prog");
    const std::string roms = dir.Folder("roms");
    const std::string temp = dir.Folder("tmp");
    // Copied before the mark is set, so the test's own access raises no event that it would have
    // to answer itself.
    fs::copy_file(made / "game.zip", roms + "/game.zip");

    const int watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    ASSERT_GE(watch, 0);
    // Set before the batch starts, so that its very first read of the archive already waits for an
    // answer.
    ASSERT_EQ(::fanotify_mark(watch, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, (roms + "/game.zip").c_str()), 0);
    TempDir capture;
    const StartedBatch batch = StartBatch({"--program-folder", prog, "trim", "--dry-run", roms}, temp, capture);
    ASSERT_GT(batch.pid, 0);
    // A process descriptor becomes readable when the process ends, so one poll can wait for either
    // a read or an early exit. With fanotify alone, a batch that ended early would leave the poll
    // waiting forever.
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, batch.pid, 0));
    ASSERT_GE(exited, 0);

    // Each read of the archive is let through until the ROM has begun to arrive; the next waits.
    std::optional<fanotify_event_metadata> held;
    while (!held) {
      std::array<pollfd, 2> ready{pollfd{watch, POLLIN, 0}, pollfd{exited, POLLIN, 0}};
      ASSERT_GT(::poll(ready.data(), ready.size(), -1), 0);
      // The poll has no time limit, so if no archive event is ready, it was the process descriptor
      // that woke it.
      if ((ready[0].revents & POLLIN) == 0) {
        break;  // the run ended before it unpacked
      }
      alignas(fanotify_event_metadata) std::array<char, 4096> buffer{};
      const ssize_t got = ::read(watch, buffer.data(), buffer.size());
      ASSERT_GT(got, 0);
      // One read can return several events. Each step uses the event's own length, which may
      // exceed the size of the struct.
      for (std::size_t at = 0; at + sizeof(fanotify_event_metadata) <= static_cast<std::size_t>(got);) {
        fanotify_event_metadata event{};
        std::memcpy(&event, buffer.data() + at, sizeof event);
        at += event.event_len;
        // The first read finds nothing unpacked and is allowed. Once part of the ROM lies in the
        // scratch folder, the next event is kept unanswered, which stops the batch at that read;
        // others in the same buffer are still let through.
        if (!held && UnpackingInto(temp)) {
          held = event;
        } else {
          Allow(watch, event);
        }
      }
    }
    ASSERT_TRUE(held) << "the dry run never unpacked: " << ReadText(batch.err);
    // Sent while the read is still blocked, so the signal is there before the batch can get any
    // more of the archive.
    ASSERT_EQ(::kill(batch.pid, signal), 0);
    // The read has to be answered after the signal, so that the batch can go on to its cleanup and
    // end.
    Allow(watch, *held);
    ::close(watch);  // lets every later read through
    int status = 0;
    ASSERT_EQ(::waitpid(batch.pid, &status, 0), batch.pid);
    ::close(exited);

    // Asks for death by the signal itself; an ordinary exit with some status code would not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(ReadText(batch.out),
              "would leave game.zip as it is: Unpacking of game.zip cancelled; the archive was left as it was.\n");
    EXPECT_EQ(ReadText(batch.err), "kelvra-batch: interrupted; the dry run stops and removes what it unpacked\n");
    // The scratch folder itself must be gone, not merely emptied.
    EXPECT_TRUE(fs::is_empty(temp)) << "left in the temp folder: " << testing::PrintToString(test::ListTree(temp));
    EXPECT_EQ(DigestOfFile(roms + "/game.zip"), archive);
    // The program folder started empty, and an interrupted dry run adds no TEMP, lock or journal
    // to it.
    EXPECT_TRUE(fs::is_empty(prog));
  }
}

}  // namespace
}  // namespace kelvra
