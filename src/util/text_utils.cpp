/*
 * Small text helpers that work on bytes and keep no state, so they can be called in any order and
 * from any thread. Letter case is handled for ASCII alone and does not depend on the locale. The
 * two encoding functions complement each other: IsUtf8 tests bytes strictly, and Latin1ToUtf8
 * turns any byte string into well-formed UTF-8.
 */
#include "util/text_utils.h"

#include <cstdint>

#include <algorithm>

namespace kelvra {

std::string ReplaceText(std::string_view source, std::string_view find, std::string_view replacement) {
  if (find.empty()) {
    return {};
  }
  const auto pos = source.find(find);
  if (pos == std::string_view::npos) {
    // Empty also results when the whole source is replaced by nothing, so the result alone does
    // not show whether `find` occurred.
    return {};
  }
  std::string result;
  result.reserve(source.size() - find.size() + replacement.size());
  result.append(source.substr(0, pos));
  result.append(replacement);
  result.append(source.substr(pos + find.size()));
  return result;
}

std::string ReplaceEvery(std::string source, std::string_view find, std::string_view replacement) {
  // Each round searches from the start, so matches formed by a replacement are caught too: "aab"
  // with "ab" to "b" gives "ab", then "b". A replacement containing `find` would keep the loop
  // running.
  while (!find.empty() && source.find(find) != std::string::npos) {
    source = ReplaceText(source, find, replacement);
  }
  return source;
}

std::string UpperText(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return result;
}

std::string HexText(std::int32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  auto v = static_cast<std::uint32_t>(value);
  std::string result;
  // Runs at least once, so 0 gives "0". The unsigned copy shifts in zeros, so -1 ends after eight
  // digits as FFFFFFFF.
  do {
    result.insert(result.begin(), kDigits[v & 0xFU]);
    v >>= 4U;
  } while (v != 0);
  return result;
}

std::string CharsToText(const std::uint8_t* chars, std::size_t count) {
  // Without a zero byte all `count` bytes are taken; the field needs no terminator.
  const auto* end = std::find(chars, chars + count, std::uint8_t{0});
  return {chars, end};
}

std::string PadLeft(std::string text, char pad, int width) {
  // Width is tested before the cast, which would turn a negative one into a huge size. Longer text
  // is never cut; "7" padded with '0' to 3 gives "007".
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), pad);
  }
  return text;
}

std::string_view StripBlanks(std::string_view text) {
  // The cast keeps bytes from 0x80 up out of the blanks where char is signed. The result is a view
  // into the caller's bytes.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperText(a) == UpperText(b);
}

bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0U) == 0xC0U) {
      extra = 1;
      min = 0x80;
    } else if ((c & 0xF0U) == 0xE0U) {
      extra = 2;
      min = 0x800;
    } else if ((c & 0xF8U) == 0xF0U) {
      extra = 3;
      min = 0x10000;
    } else {
      return false;
    }
    // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of the
    // text fails before it is read.
    if (i + extra >= text.size()) {
      return false;
    }
    // Keeps the lead byte's payload: five, four or three bits for one, two or three extra bytes.
    // E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    std::uint32_t code = c & (0x3FU >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0U) != 0x80U) {
        return false;
      }
      code = (code << 6U) | (next & 0x3FU);
    }
    // `min` rejects overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte sequence must
    // reach.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // The top two bits go into the lead byte and the low six into the next: E9 becomes C3 A9.
      out += static_cast<char>(0xC0U | (byte >> 6U));
      out += static_cast<char>(0x80U | (byte & 0x3FU));
    }
  }
  return out;
}

}  // namespace kelvra
