// Feeds arbitrary bytes to the release database parser and checks what must hold for any
// input: lookups agree with the parsed sections, the normal form reads back to itself, and
// no built name holds a path separator.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "state/name_builder.h"
#include "state/release_database.h"
#include "state/run_options.h"
#include "util/text_utils.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// The last section of that name, compared without regard to case, as lookups find it.
kelvra::ReleaseSection LastSection(const kelvra::ReleaseDatabase& db, std::string_view name) {
  kelvra::ReleaseSection found;
  bool seen = false;
  for (std::size_t i = 0; i < db.SectionCount(); ++i) {
    if (kelvra::EqualsIgnoringCase(db.Section(i).name, name)) {
      found = db.Section(i);
      seen = true;
    }
  }
  Check(seen);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kelvra::ReleaseDatabase db = kelvra::ReleaseDatabase::Parse(text);

  kelvra::RunOptions all;
  all.IncludeReleaseNumber = all.BracketReleaseNumber = all.DashReleaseNumber = true;
  all.IncludeCountryCode = all.BracketCountryCode = all.ThreeLetterCountryCode = true;
  all.IncludeLanguageCount = all.BracketLanguageCount = true;

  for (std::size_t i = 0; i < db.SectionCount() && i < 64; ++i) {
    const std::string name(db.Section(i).name);
    const kelvra::ReleaseSection last = LastSection(db, name);
    Check(db.HasRelease(name) == !last.lines.empty());
    for (const auto& line : last.lines) {
      if (line.IsEntry()) {
        // The last entry of that key wins; its value is one of the entries of that key.
        const std::string value = db.ReadReleaseValue(name, line.Key());
        bool seen = false;
        for (const auto& other : last.lines) {
          seen = seen ||
                 (other.IsEntry() && kelvra::EqualsIgnoringCase(other.Key(), line.Key()) && other.Value() == value);
        }
        Check(seen);
      }
    }
    for (const kelvra::NameSeparator separator : {kelvra::NameSeparator::None, kelvra::NameSeparator::Space,
                                                  kelvra::NameSeparator::FullStop, kelvra::NameSeparator::Underscore}) {
      all.Separator = separator;
      const std::string newName = kelvra::GetNewName(db, all, name);
      Check(newName.find('/') == std::string::npos && newName.find('\\') == std::string::npos);
      Check(newName.size() >= 4 && newName.ends_with(".NDS"));
    }
  }

  const std::string normal = kelvra::ReleaseDatabaseText(db);
  const kelvra::ReleaseDatabase again = kelvra::ReleaseDatabase::Parse(normal);
  Check(again.SectionCount() == db.SectionCount());
  Check(kelvra::ReleaseDatabaseText(again) == normal);
  return 0;
}
