#pragma once

#include <string>

namespace kelvra {

// Makes the C library's character type UTF-8, once per process. libarchive and the UnRAR
// library convert entry names through it: under the "C" locale names with non-ASCII
// characters come back empty or mangled.
void EnsureUtf8Names();

// A wide (UTF-32 or UTF-16) text as UTF-8; invalid code units become U+FFFD.
std::string WideToUtf8(const wchar_t* text);

}  // namespace kelvra
