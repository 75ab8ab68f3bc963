/*
 * Keeps archive names in UTF-8 on three paths: the process locale that libraries convert through,
 * wide text encoded by hand, and file names whose bytes may not be UTF-8.
 */
#include "archive/name_encoding.h"

#include "util/text_utils.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>

#ifndef _WIN32
#include <langinfo.h>
#endif

namespace kelvra {

namespace {

bool CodesetIsUtf8() {
#ifdef _WIN32
  return true;  // the archive code on Windows passes wide names
#else
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
#endif
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  // Surrogates and values past Unicode's end have no UTF-8 form. An accepted U+00E9 becomes C3 A9.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    cp = 0xFFFD;
  }
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void EnsureUtf8Names() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (CodesetIsUtf8()) {
      return;
    }
    // The user's own locale first, then the one every glibc system carries.
    if (std::setlocale(LC_CTYPE, "") != nullptr && CodesetIsUtf8()) {
      return;
    }
    // glibc systems differ in how they spell this locale; a failed setlocale leaves the current
    // one in place.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
      std::setlocale(LC_CTYPE, "C.utf8");
    }
  });
}

std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) {
    return out;
  }
  for (const wchar_t* p = text; *p != 0; ++p) {
    auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(*p));
    if constexpr (sizeof(wchar_t) == 2) {
      // At the last unit p[1] is the terminating zero, so a lone high surrogate fails the test and
      // becomes U+FFFD.
      if (unit >= 0xD800 && unit <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<std::uint32_t>(p[1]) - 0xDC00);
        ++p;
      }
    }
    AppendUtf8(out, unit);
  }
  return out;
}

std::string EntryNameFor(const std::string& name) {
  return IsUtf8(name) ? name : Latin1ToUtf8(name);
}

}  // namespace kelvra
