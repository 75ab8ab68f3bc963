/*
 * Builds a ROM's file name by appending the parts the options ask for in a fixed order, then
 * applying the separator, adding the extension and cleaning the result. Each part is read from the
 * release database under the ROM's key. Cleaning comes last, so it also covers text from the
 * database and a key that stands in for an empty name.
 */
#include "state/name_builder.h"

#include <algorithm>

#include "util/text_utils.h"

namespace kelvra {

namespace {

constexpr const char* kReleaseNoKey = "Release No";
constexpr const char* kNameKey = "Name";
constexpr const char* kCountryKey = "Country";
constexpr const char* kLanguagesKey = "Languages";

}  // namespace

std::string LanguageCount(const ReleaseDatabase& database, const std::string& key) {
  const std::string languages = database.ReadReleaseValue(key, kLanguagesKey);
  // "En,Fr,De" gives 3; an empty list gives 1, the count GetNewName leaves out of the name.
  return std::to_string(std::count(languages.begin(), languages.end(), ',') + 1);
}

// No replacement puts in a character that another one looks for, so the order of the calls does
// not matter.
void CleanFileName(std::string& name) {
  name = ReplaceEvery(std::move(name), ":", "-");
  name = ReplaceEvery(std::move(name), "$", "");
  name = ReplaceEvery(std::move(name), "&", " and ");
  name = ReplaceEvery(std::move(name), "\"", "");
  name = ReplaceEvery(std::move(name), "~", "");
  name = ReplaceEvery(std::move(name), "\\", "-");
  name = ReplaceEvery(std::move(name), "/", "-");
  name = ReplaceEvery(std::move(name), "?", "");
}

// With number 1234, title "Foo Bar", country "EUR", three languages, all parts bracketed and
// dashed, the one-letter code and underscores, the result is "(1234)_-_Foo_Bar_(E)_(M3).NDS".
std::string GetNewName(const ReleaseDatabase& database, const RunOptions& options, const std::string& key) {
  std::string name;
  if (options.BracketReleaseNumber) {
    name += '(';
  }
  if (options.IncludeReleaseNumber) {
    name += PadLeft(database.ReadReleaseValue(key, kReleaseNoKey), '0', 4);
  }
  if (options.BracketReleaseNumber) {
    name += ")";
  }
  if (options.DashReleaseNumber) {
    name += " - ";
  }
  name += database.ReadReleaseValue(key, kNameKey);

  if (options.IncludeCountryCode) {
    if (options.BracketCountryCode) {
      name += " (";
    }
    const std::string country = database.ReadReleaseValue(key, kCountryKey);
    if (!options.BracketCountryCode) {
      name += ' ';
    }
    // The one-letter code is the first letter of the three-letter one.
    name.append(options.ThreeLetterCountryCode ? country : country.substr(0, 1));
    if (options.BracketCountryCode) {
      name += ")";
    }
  }

  if (options.IncludeLanguageCount) {
    const std::string count = LanguageCount(database, key);
    if (count != "1") {
      name.append(options.BracketLanguageCount ? " (M" : " M").append(count);
      if (options.BracketLanguageCount) {
        name += ')';
      }
    }
  }

  switch (options.Separator) {
    case NameSeparator::Space:
      name = ReplaceEvery(std::move(name), "_", " ");
      break;
    case NameSeparator::FullStop:
      name = ReplaceEvery(std::move(name), " ", ".");
      break;
    case NameSeparator::Underscore:
      name = ReplaceEvery(std::move(name), " ", "_");
      break;
    case NameSeparator::None:
      break;
  }

  // The key stands in only when nothing at all was appended; a bracket or space from the options
  // already counts as a name.
  name = (name.empty() ? key : name) + ".NDS";
  CleanFileName(name);
  return name;
}

}  // namespace kelvra
