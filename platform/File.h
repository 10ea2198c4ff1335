#pragma once
// Files as the rest of the program sees them: every call returns a runtime
// error number, nothing throws.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/NativeHandle.h"
#include "platform/Status.h"

namespace keymill {

// Every mode opens regular files only: a folder, device, pipe or socket is
// refused at once with 75 (a pipe would otherwise block the open until a
// writer appears, and none of them holds what a caller expects).
enum class FileMode {
    kRead,            // existing file, read only
    kReadWrite,       // existing file, read and write, not truncated
    kOpenOrCreate,    // read and write, created when missing, not truncated
    kCreateNew,       // read and write, fails with 58 when the file exists
};

class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    [[nodiscard]] Status Open(const std::filesystem::path& path, FileMode mode);
    [[nodiscard]] bool IsOpen() const noexcept { return handle_ != kNoNativeHandle; }

    // Reads until `buffer` is full or the file ends; `got` receives the count.
    [[nodiscard]] Status Read(std::span<uint8_t> buffer, std::size_t& got);
    // Writes all of `data` or fails.
    [[nodiscard]] Status Write(std::span<const uint8_t> data);
    [[nodiscard]] Status Seek(int64_t offset);
    [[nodiscard]] Status Size(int64_t& size) const;
    [[nodiscard]] Status Truncate(int64_t size);
    // Forces the written data onto the disk.
    [[nodiscard]] Status Sync();
    [[nodiscard]] Status Close();

    // The raw system error code (errno on POSIX) of this object's last failed
    // Open, Read or Size, for callers that report system codes rather than
    // runtime error numbers; 0 while none has failed.
    [[nodiscard]] int LastSystemError() const noexcept { return lastError_; }
    // Tells the system the file will be read from start to end; only a hint.
    void AdviseSequential() noexcept;

private:
  NativeHandle handle_ = kNoNativeHandle;
  mutable int lastError_ = 0;
};

// A seam for tests that stop a run at a chosen point, as a kill would: when a
// hook is set it is called before every operation that changes a file or a
// folder entry (creating or opening for writing, write, truncate, sync, rename,
// remove, folder creation), with the operation's name and, where there is one,
// its path. Nothing else calls SetFileChangeHook; nullptr removes the hook.
using FileChangeHook = void (*)(std::string_view operation, const std::filesystem::path& path);
void SetFileChangeHook(FileChangeHook hook) noexcept;
// Called by the implementations (and by code that changes folder entries
// through the standard library) before each such operation.
void NotifyFileChange(std::string_view operation, const std::filesystem::path& path = {});

[[nodiscard]] bool FileExists(const std::filesystem::path& path);
[[nodiscard]] bool FolderExists(const std::filesystem::path& path);
[[nodiscard]] Status FileSize(const std::filesystem::path& path, int64_t& size);
[[nodiscard]] Status RemoveFile(const std::filesystem::path& path);
// Moves `from` to `to` in one step, replacing a file at `to`; both lie on the
// same file system. The folder entry is flushed to disk before it returns.
[[nodiscard]] Status RenameReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to);
// Reads a whole file of at most `limit` bytes; a larger one gives 7.
[[nodiscard]] Status ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out,
                                   int64_t limit);

// Writes a file so that readers only ever see the old content or the complete
// new one: the content goes to a hidden temporary file in the target's folder,
// is flushed to disk and then renamed into place. Until Commit succeeds the
// target is untouched; a writer that is destroyed or aborted before that
// removes its temporary file.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    [[nodiscard]] Status Begin(const std::filesystem::path& target);
    [[nodiscard]] Status Write(std::span<const uint8_t> data);
    // replace = false refuses an existing target with 58 and leaves it alone.
    [[nodiscard]] Status Commit(bool replace);
    void Abort() noexcept;

    [[nodiscard]] const std::filesystem::path& TemporaryPath() const noexcept { return temp_; }

private:
    File file_;
    std::filesystem::path target_;
    std::filesystem::path temp_;
};

// The whole of `content` as the new content of `target` (see AtomicFileWriter).
[[nodiscard]] Status WriteFileAtomically(const std::filesystem::path& target,
                                         std::span<const uint8_t> content, bool replace = true);

}  // namespace keymill
