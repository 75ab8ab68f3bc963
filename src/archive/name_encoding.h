#pragma once

#include <string>

namespace kelvra {

// Makes the C library's character type UTF-8, once per process. libarchive and the UnRAR
// library convert entry names through it: under the "C" locale names with non-ASCII
// characters come back empty or mangled.
void EnsureUtf8Names();

// The name an archive entry gets for a file named `name`: the name itself where it is UTF-8,
// else its bytes read as Latin-1. An archive's names are UTF-8; libarchive fails on others.
std::string EntryNameFor(const std::string& name);

// A wide (UTF-32 or UTF-16) text as UTF-8; invalid code units become U+FFFD.
std::string WideToUtf8(const wchar_t* text);

}  // namespace kelvra
