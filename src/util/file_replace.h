#pragma once

#include <string>
#include <string_view>

namespace kelvra {

// Writes `bytes` to a temporary file beside `target` and renames it over `target` once it is
// complete and flushed to the disk, so a reader sees either the old file or the whole new one.
// Raises IoError on failure; `target` then keeps its old content and no temporary file stays.
void WriteFileReplacing(const std::string& target, std::string_view bytes);

// The whole file as bytes; raises IoError when it cannot be read (a folder, no permission).
std::string ReadWholeFile(const std::string& path);

}  // namespace kelvra
