#pragma once
// Moving a trimmed ROM (and its save file) out of the scratch folder without ever losing a
// file that was already at the destination.

#include <string>

namespace kelvra {

// How a file leaves the scratch folder for the output folder: renamed when both lie on one
// file system, copied otherwise (the copy's source then stays until the folder is emptied).
enum class TransferKind { Rename, Copy };
TransferKind TransferKindFor(const std::string& outputFolder, const std::string& scratchFile);

// What a move does to a file already at its target.
enum class ExistingFile { Keep, ReplaceWritable };

// Renames `source` to `target`, never over an existing file. With ReplaceWritable, a
// writable file at `target` is replaced, but only after `source` has arrived beside it
// under a temporary name, so a failed move leaves the older file in place. A read-only
// file at `target` always stays. True when `source` now bears the name `target`.
bool MoveOutOfScratch(const std::string& source, const std::string& target, ExistingFile existing);

// MoveOutOfScratch for TransferKind::Rename; for TransferKind::Copy a copy that replaces
// `target` once complete (raising IoError when it cannot be written).
bool TransferOutOfScratch(const std::string& source, const std::string& target, TransferKind kind,
                          ExistingFile existing);

}  // namespace kelvra
