// Replacing a file in one step is the same protocol on every system: stage
// beside the target, write, flush, move into place, clean up on failure. The
// system-specific steps are in FileSystemCalls.h.

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "platform/File.h"
#include "platform/FileSystemCalls.h"

namespace keymill {

Status RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    NotifyFileChange("rename", to);
    if (Status s = MoveIntoPlace(from, to, true); s != err::kOk) {
        return s;
    }
    SyncFolderEntry(to);
    return err::kOk;
}

AtomicFileWriter::~AtomicFileWriter() {
    Abort();
}

Status AtomicFileWriter::Begin(const std::filesystem::path& target) {
    Abort();
    target_ = target;
    // A hidden name beside the target, so the move never crosses file systems.
    std::random_device device;
    std::mt19937_64 pick(
        device() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                      static_cast<unsigned long long>(pick()));
        std::filesystem::path name(".");
        name += target.filename();
        name += std::string(suffix);
        std::filesystem::path candidate = target.parent_path() / name;
        Status s = file_.Open(candidate, FileMode::kCreateNew);
        if (s == err::kOk) {
            temp_ = candidate;
            MarkStagingFile(candidate, target);
            return err::kOk;
        }
        if (s != err::kFileExists) {
            return s;
        }
    }
    return err::kFileExists;
}

Status AtomicFileWriter::Write(std::span<const uint8_t> data) {
    if (temp_.empty()) {
        return err::kBadFileNameOrNumber;
    }
    return file_.Write(data);
}

Status AtomicFileWriter::Commit(bool replace) {
    if (temp_.empty()) {
        return err::kBadFileNameOrNumber;
    }
    Status s = file_.Sync();
    if (s == err::kOk) {
        s = file_.Close();
    }
    if (s == err::kOk) {
        UnmarkStagingFile(temp_);
        NotifyFileChange("rename", target_);
        s = MoveIntoPlace(temp_, target_, replace);
    }
    if (s != err::kOk) {
        Abort();
        return s;
    }
    temp_.clear();
    SyncFolderEntry(target_);
    return err::kOk;
}

void AtomicFileWriter::Abort() noexcept {
    (void)file_.Close();
    if (!temp_.empty()) {
        // RemoveFile reports the removal to the change hook itself.
        (void)RemoveFile(temp_);
        temp_.clear();
    }
}

Status WriteFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> content,
                           bool replace) {
    AtomicFileWriter writer;
    if (Status s = writer.Begin(target); s != err::kOk) {
        return s;
    }
    if (Status s = writer.Write(content); s != err::kOk) {
        return s;
    }
    return writer.Commit(replace);
}

}  // namespace keymill
