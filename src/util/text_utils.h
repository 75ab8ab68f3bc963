#pragma once
// Byte-string helpers shared by every run. Texts are 8-bit: one byte, one character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvra {

// The text with the first occurrence of `find` replaced; the empty text when `find`
// does not occur (callers test for an occurrence first).
std::string ReplaceText(std::string_view source, std::string_view find, std::string_view replacement);

// Every occurrence replaced, by repeated ReplaceText; `replacement` must not contain `find`.
std::string ReplaceEvery(std::string source, std::string_view find, std::string_view replacement);

// Only 'a'..'z' are upper-cased; every other byte stays.
std::string UpperText(std::string_view text);

// The value as unsigned 32-bit hexadecimal, upper-case digits, no leading zeros.
std::string HexText(std::int32_t value);

// The bytes up to, not including, the first zero byte.
std::string CharsToText(const std::uint8_t* chars, std::size_t count);

std::string PadLeft(std::string text, char pad, int width);

// The text without the blanks and control characters (every byte up to and including the
// space) at both ends.
std::string_view StripBlanks(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsUtf8(std::string_view text);

// Each byte as the Latin-1 character it stands for, in UTF-8: names from old archives and shares.
std::string Latin1ToUtf8(std::string_view text);

// Case-insensitive (ASCII) equality, for names the file system compares without case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kelvra
