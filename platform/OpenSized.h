#pragma once
// Opens a file and tells its size in one step: the start of every reader that
// weighs a file against a limit before it takes the bytes, and of every writer
// that appends or overwrites in place.

#include <cstdint>
#include <filesystem>

#include "platform/File.h"
#include "platform/Status.h"

namespace keymill {

// 0 with the file open and `size` set; otherwise the status of the failed
// open or size query (`size` stays 0).
[[nodiscard]] inline Status OpenSized(File& file, const std::filesystem::path& path, FileMode mode,
                                      int64_t& size) {
    size = 0;
    if (Status s = file.Open(path, mode); s != err::kOk) {
        return s;
    }
    return file.Size(size);
}

}  // namespace keymill
