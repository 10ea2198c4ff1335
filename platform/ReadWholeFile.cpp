// Reading a whole file is the same on every system once File is there.

#include <new>

#include "platform/File.h"

namespace keymill {

Status ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out, int64_t limit) {
    out.clear();
    File file;
    if (Status s = file.Open(path, FileMode::kRead); s != err::kOk) {
        return s;
    }
    int64_t size = 0;
    if (Status s = file.Size(size); s != err::kOk) {
        return s;
    }
    if (size > limit) {
        return err::kOutOfMemory;
    }
    try {
        out.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    }
    std::size_t got = 0;
    if (Status s = file.Read(out, got); s != err::kOk) {
        out.clear();
        return s;
    }
    out.resize(got);
    return file.Close();
}

}  // namespace keymill
