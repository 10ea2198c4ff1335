// What File does the same on every system: it owns one handle, refuses calls
// while none is open, and tells the file change hook before every change. The
// system calls themselves are in FileHandleCalls.h.
#include "platform/File.h"

#include <utility>

#include "platform/FileHandleCalls.h"

namespace keymill {

// The source is left holding kNoNativeHandle, so its destructor's Close returns kOk without
// closing the moved handle.
File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNoNativeHandle)) {}

File& File::operator=(File&& other) noexcept {
    // Without this guard a self-move would close the handle and then take the already cleared
    // value, losing the file.
    if (this != &other) {
        (void)Close();
        handle_ = std::exchange(other.handle_, kNoNativeHandle);
    }
    return *this;
}

File::~File() {
    (void)Close();
}

// A handle already held is closed first, so a failed Open leaves the object closed.
Status File::Open(const std::filesystem::path& path, FileMode mode) {
    (void)Close();
    // Read-only opens change nothing, so the file change hook is not told about them.
    if (mode != FileMode::kRead) {
        NotifyFileChange("open", path);
    }
    return NativeOpen(path, mode, handle_, lastError_);
}

Status File::Read(std::span<uint8_t> buffer, std::size_t& got) {
    // got is zeroed before the handle check, so a closed file reports 0 bytes read.
    got = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    return NativeRead(handle_, buffer, got, lastError_);
}

Status File::Write(std::span<const uint8_t> data) {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    NotifyFileChange("write");
    return NativeWrite(handle_, data);
}

Status File::Seek(int64_t offset) {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    return NativeSeek(handle_, offset);
}

Status File::Size(int64_t& size) const {
    size = 0;
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    return NativeSize(handle_, size, lastError_);
}

void File::AdviseSequential() noexcept {
    if (handle_ != kNoNativeHandle) {
        NativeAdviseSequential(handle_);
    }
}

Status File::Truncate(int64_t size) {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    NotifyFileChange("truncate");
    return NativeTruncate(handle_, size);
}

Status File::Sync() {
    if (handle_ == kNoNativeHandle) {
        return err::kBadFileNameOrNumber;
    }
    NotifyFileChange("sync");
    return NativeSync(handle_);
}

Status File::Close() {
    if (handle_ == kNoNativeHandle) {
        return err::kOk;
    }
    // handle_ is cleared before NativeClose runs, so even a failed close leaves the object closed
    // and a second Close returns kOk.
    return NativeClose(std::exchange(handle_, kNoNativeHandle));
}

}  // namespace keymill
