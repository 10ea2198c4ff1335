#pragma once
// The few file-system steps in which the systems differ, beneath the parts of
// File.h that are the same everywhere (the atomic writer and the durable
// rename). Only platform/ uses these; each OS folder implements them once.

#include <filesystem>

#include "platform/Status.h"

namespace keymill {

// Gives a freshly created staging file what it needs before content goes in:
// on POSIX the permissions of the file it will replace, on Windows the hidden
// attribute (a leading dot hides nothing there).
void MarkStagingFile(const std::filesystem::path& staging,
                     const std::filesystem::path& target) noexcept;

// Undoes what marks the staging file as such before it takes the target's
// place, so the finished file is not left hidden.
void UnmarkStagingFile(const std::filesystem::path& staging) noexcept;

// Moves `from` to `to` on one file system in one step. replace = false refuses
// an existing `to` with 58 and leaves it alone. Reports nothing to the file
// change hook about the move itself (the caller does); other steps it takes
// are reported.
[[nodiscard]] Status MoveIntoPlace(const std::filesystem::path& from,
                                   const std::filesystem::path& to, bool replace);

// Makes a completed move of `path` durable: the folder entry reaches the disk
// too (where the move itself has not already waited for that).
void SyncFolderEntry(const std::filesystem::path& path);

}  // namespace keymill
