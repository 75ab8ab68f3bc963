#pragma once
// The new file name of a ROM, built from its release and the renaming options.

#include <string>

#include "state/release_database.h"
#include "state/run_options.h"

namespace kelvra {

// The release's file name for the ROM of this key: release number, title, country code and
// language count as `options` ask, separators applied, ".NDS" appended, then cleaned. A key
// the database does not know reads as empty values; when nothing at all is built the key
// itself stands in. The result never holds a "/" or "\", so it stays a bare file name.
std::string GetNewName(const ReleaseDatabase& database, const RunOptions& options, const std::string& key);

// The number of languages of the release, as decimal text: the commas of "Languages" plus one.
std::string LanguageCount(const ReleaseDatabase& database, const std::string& key);

// Replaces or removes the characters that do not belong in a file name: ":" "\" "/" become
// "-", "&" becomes " and ", and "$", double quotes, "~" and "?" go.
void CleanFileName(std::string& name);

}  // namespace kelvra
