// Release database benchmarks: loading a database of 10,000 releases against Python's
// configparser reading the same file in the same run, and lookups per ROM for databases of
// growing size. Prints one line per figure.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "state/name_builder.h"
#include "state/release_database.h"
#include "state/run_options.h"

namespace fs = std::filesystem;
using kelvra::bench::Median;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A key as RomKey builds it: 12 title characters, a 4-character game code, the checksum in hex.
std::string Key(int i) {
  char key[40];
  // For i = 12345 this gives GAMETITLE345MAVE4039: 345 is i % 1000, M comes from 12, A from 0, V
  // from 21, and 4039 is 0x1000 + 12345 in hex. The title and code may repeat, but the last part
  // differs for every i.
  std::snprintf(key, sizeof key, "GAMETITLE%03d%c%c%cE%X", i % 1000, 'A' + (i / 1000) % 26, 'A' + (i / 26000) % 26,
                'A' + i % 26, 0x1000 + i);
  return key;
}

// A database file like the real one: a comment header and one section of four keys per release.
std::string WriteDatabase(const fs::path& path, int releases) {
  std::ostringstream text;
  text << "; Kelvra benchmark release list\r\n; " << releases << " releases\r\n\r\n";
  static const char* kCountries[] = {"EUR", "USA", "JPN", "GER", "FRA", "ITA", "SPA", "KOR"};
  static const char* kLanguages[] = {"English", "English,French,German", "Japanese",
                                     "English,French,German,Italian,Spanish", "Korean"};
  for (int i = 0; i < releases; ++i) {
    // Country and languages cycle with periods 8 and 5, so their combination repeats every 40
    // releases.
    text << '[' << Key(i) << "]\r\nRelease No=" << (i + 1) << "\r\nName=Star Harbour Racing Episode " << i
         << ": The Return\r\nCountry=" << kCountries[i % 8] << "\r\nLanguages=" << kLanguages[i % 5] << "\r\n\r\n";
  }
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // caller loads it. The text is returned for its size.
  std::ofstream(path, std::ios::binary) << text.str();
  return text.str();
}

// Half the keys are known (some in other letter case), half are not.
std::vector<std::string> LookupKeys(int releases, int count) {
  // A fixed seed gives the same keys in every run. The plain remainder is used because the output
  // of mt19937 is fixed by the standard, while that of the library's distributions is not.
  std::mt19937 random(12345);
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int n = static_cast<int>(random() % static_cast<unsigned>(releases));
    std::string key = Key(n);
    // Of every four keys, the first has a lower-case second letter (GaMETITLE...), the third is
    // unchanged and the other two are unknown: no section starts with X. For an even count exactly
    // half are known, which main checks.
    if (i % 2 == 1) {
      key[0] = 'X';  // unknown
    } else if (i % 4 == 0) {
      key[1] = static_cast<char>(key[1] + 32);  // lower case
    }
    keys.push_back(key);
  }
  return keys;
}

struct LookupResult {
  double seconds = 0;
  std::size_t found = 0;
};

// Per ROM as the renamers ask: HasRelease, then the four values GetNewName reads.
LookupResult Lookups(const kelvra::ReleaseDatabase& db, const std::vector<std::string>& keys) {
  kelvra::RunOptions options;
  // With all three parts switched on, the name needs the release number, country and languages
  // besides the title.
  options.IncludeReleaseNumber = options.IncludeCountryCode = options.IncludeLanguageCount = true;
  LookupResult result;
  // The summed lengths are used after the loop, so the compiler cannot drop the name building as
  // unused work.
  std::size_t length = 0;
  const auto start = Clock::now();
  for (const std::string& key : keys) {
    if (db.HasRelease(key)) {
      ++result.found;
      length += kelvra::GetNewName(db, options, key).size();
    }
  }
  // Taken before the check below, which keeps that out of the measured time.
  result.seconds = Seconds(start);
  if (length == 0 && result.found != 0) {
    std::puts("unexpected empty names");
  }
  return result;
}

// The script times itself, so interpreter start-up and reading the keys do not count against
// configparser. It turns interpolation off so that a percent sign is plain text, and it accepts
// duplicate sections. The upper-case index that makes its lookups ignore case is built between the
// two timed parts and belongs to neither.
constexpr const char* kPython = R"(
import configparser, sys, time
path, keys_path = sys.argv[1], sys.argv[2]
keys = open(keys_path).read().split()
start = time.perf_counter()
cp = configparser.ConfigParser(strict=False, interpolation=None, delimiters=('=',), comment_prefixes=(';',))
cp.read(path, encoding='latin-1')
load = time.perf_counter() - start
sections = {s.upper(): s for s in cp.sections()}
start = time.perf_counter()
found = 0
for k in keys:
    s = sections.get(k.upper())
    if s is not None:
        found += 1
        sec = cp[s]
        v = (sec.get('Release No', ''), sec.get('Name', ''), sec.get('Country', ''), sec.get('Languages', ''))
lookups = time.perf_counter() - start
print(load, lookups, len(cp.sections()), found)
)";

// The fields follow the order of the script's final print; RunPython reads them by position.
struct PythonResult {
  double load = 0;
  double lookups = 0;
  std::size_t sections = 0;
  std::size_t found = 0;
};

PythonResult RunPython(const fs::path& work, const fs::path& database, const fs::path& keys) {
  const std::string out = (work / "python.out").string();
  const auto process = kelvra::bench::RunProcess({"python3", "-c", kPython, database.string(), keys.string()}, out);
  PythonResult result;
  std::ifstream in(out);
  // The exit code is tested first, then the four numbers are read in order. A failure is reported
  // but does not stop the benchmark.
  if (process.exitCode != 0 || !(in >> result.load >> result.lookups >> result.sections >> result.found)) {
    std::puts("python3 with configparser failed");
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelvra-bench-db";
  fs::create_directories(work);
  constexpr int kReleases = 10000;
  constexpr int kLookups = 10000;
  constexpr int kRounds = 9;

  const fs::path database = work / "NDSRELS.INI";
  const std::string text = WriteDatabase(database, kReleases);
  const std::vector<std::string> keys = LookupKeys(kReleases, kLookups);
  {
    // The enclosing block closes this stream, so the keys are on disk before Python opens the
    // file.
    std::ofstream out(work / "keys.txt");
    for (const auto& key : keys) {
      out << key << '\n';
    }
  }

  // Load, side by side with configparser, alternating round by round.
  std::vector<double> ours;
  std::vector<double> python;
  std::vector<double> ourLookups;
  std::vector<double> pythonLookups;
  std::size_t sections = 0;
  std::size_t found = 0;
  PythonResult py;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    // The database is built anew in each round and destroyed at the round's end, outside the timed
    // part.
    const kelvra::ReleaseDatabase db = kelvra::LoadReleaseDatabase(database.string());
    ours.push_back(Seconds(start));
    sections = db.SectionCount();
    const LookupResult lookups = Lookups(db, keys);
    ourLookups.push_back(lookups.seconds);
    // The input never changes, so the counts of the last round stand for all of them.
    found = lookups.found;
    py = RunPython(work, database, work / "keys.txt");
    python.push_back(py.load);
    pythonLookups.push_back(py.lookups);
  }
  const double load = Median(ours);
  const double pyLoad = Median(python);
  std::printf("database of %d releases (%.2f MiB, %zu sections read by kelvra, %zu by configparser)\n", kReleases,
              static_cast<double>(text.size()) / 1048576.0, sections, py.sections);
  // Python's time divided by kelvra's: above 1 kelvra is faster.
  std::printf("load: kelvra %.2f ms, python configparser %.2f ms: kelvra %.1fx faster\n", load * 1e3, pyLoad * 1e3,
              pyLoad / load);
  // The cost per ROM averages known and unknown keys: 2 ms for 10,000 lookups would print as 200
  // ns.
  std::printf(
      "%d lookups (HasRelease + GetNewName): kelvra %.2f ms (%.0f ns per ROM, %zu found), "
      "python %.2f ms (%zu found)\n",
      kLookups, Median(ourLookups) * 1e3, Median(ourLookups) * 1e9 / kLookups, found, Median(pythonLookups) * 1e3,
      py.found);

  // Lookups against databases of growing size: the cost per ROM stays flat.
  for (const int size : {1000, 10000, 100000}) {
    const fs::path path = work / ("NDSRELS-" + std::to_string(size) + ".INI");
    WriteDatabase(path, size);
    const kelvra::ReleaseDatabase db = kelvra::LoadReleaseDatabase(path.string());
    // The number of lookups stays at 10,000 for every size, so only the database grows between the
    // rows. With 1000 releases the same keys come up repeatedly.
    const std::vector<std::string> sizeKeys = LookupKeys(size, kLookups);
    std::vector<double> times;
    std::vector<double> hasTimes;
    for (int round = 0; round < kRounds; ++round) {
      times.push_back(Lookups(db, sizeKeys).seconds);
      // The same keys again with HasRelease alone, so the gap between the two printed figures is
      // the cost of building names.
      std::size_t known = 0;
      const auto start = Clock::now();
      for (const std::string& key : sizeKeys) {
        known += db.HasRelease(key) ? 1 : 0;
      }
      hasTimes.push_back(Seconds(start));
      // Checks that lookups ignore case and reject unknown keys, 5,000 of each kind. It also gives
      // the counted result a use, so the timed loop cannot be optimised away.
      if (known != sizeKeys.size() / 2) {
        std::puts("unexpected number of known keys");
      }
    }
    std::printf("lookups in a database of %6d releases: %.0f ns per ROM, HasRelease alone %.0f ns\n", size,
                Median(times) * 1e9 / kLookups, Median(hasTimes) * 1e9 / kLookups);
    // Each generated database goes as soon as its row is printed, so the sizes do not pile up on
    // disk.
    fs::remove(path);
  }
  return 0;
}
