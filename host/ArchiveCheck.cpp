/*
 * Walks the archive folder on a worker thread and compares each checksum-named subfolder's copy
 * "PAD" with the SHA-256 of its content, then appends every step to the archive log as one block.
 * CheckArchive passes the setup to RunArchiveTask, which starts INIT_CHECK_ARCHIVE_class; its Main
 * calls Run and turns running out of memory into a runtime error. ListSubfolders returns
 * lower-cased names for comparison and on-disk spellings for building paths, at matching indices.
 * IsChecksumName decides which of those folders count as archived copies. The first failure ends
 * the scan, and the log block is written after the scan in either case.
 */
#include "host/ArchiveCheck.h"

#include <cmath>
#include <memory>
#include <new>
#include <system_error>

#include "host/ArchiveBackup.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"

namespace keymill {

namespace {

// Checksum names are plain ASCII; other characters are left as they are.
std::string LowerAscii(std::string text) {
    // Only the bytes A to Z change, so "ABC" becomes "abc" and multi-byte UTF-8 sequences pass
    // through untouched.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Negated, so a failed listing can never be taken for a count, which is never negative.
constexpr Status kCannotList = -err::kPathFileAccess;

}  // namespace

int32_t ListSubfolders(const std::filesystem::path& folder, std::vector<std::string>& names,
                       std::vector<std::string>* namesOnDisk) {
    // Both outputs are emptied first, so a failure leaves the caller with no names at all.
    names.clear();
    if (namesOnDisk != nullptr) {
        namesOnDisk->clear();
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        return kCannotList;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code entryError;
        // A link may lead anywhere, even back into the archive: never follow one.
        if (entry.is_symlink(entryError) || entryError) {
            continue;
        }
        // Only directories count. A plain file with a checksum name is ignored, and an entry whose
        // type cannot be read is skipped rather than failing the whole listing.
        if (!entry.is_directory(entryError) || entryError) {
            continue;
        }
        // Both lists grow together, so index i names the same folder in each.
        std::string name = Utf8FromPath(entry.path().filename());
        names.push_back(LowerAscii(name));
        if (namesOnDisk != nullptr) {
            namesOnDisk->push_back(std::move(name));
        }
    }
    if (ec) {
        // A listing that broke off half-way would silently skip copies.
        names.clear();
        if (namesOnDisk != nullptr) {
            namesOnDisk->clear();
        }
        return kCannotList;
    }
    return static_cast<int32_t>(names.size());
}

// Upper-case hex digits fail, so callers lower-case a name before testing it. For example, a
// 64-character name containing one "A" or "g" is rejected.
bool IsChecksumName(std::string_view name) noexcept {
    if (name.size() != 64) {
        return false;
    }
    for (char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

void INIT_CHECK_ARCHIVE_class::SetMinDuration(float seconds) {
    // NaN, the infinities, zero and negative values all become 0. For example, -1.5 means no
    // minimum.
    const bool usable = std::isfinite(seconds) && seconds > 0.0f;
    SetMinimumDuration(std::chrono::duration<double>(usable ? seconds : 0.0f));
}

void INIT_CHECK_ARCHIVE_class::SetArchivePath(const std::filesystem::path& path) {
    archivePath_ = WithoutTrailingSeparators(path);
}

void INIT_CHECK_ARCHIVE_class::Main() {
    try {
        Run();
    } catch (const std::bad_alloc&) {
        errorCode_ = ArchiveResult::Error(err::kOutOfMemory);
    }
}

void INIT_CHECK_ARCHIVE_class::Run() {
    // Results left by an earlier run of the same object are dropped before anything else happens.
    errorCode_ = {};
    errorDetail_.clear();
    subfolderNames_.clear();
    namesOnDisk_.clear();
    const std::filesystem::path archivePath = WithoutTrailingSeparators(archivePath_);
    const std::filesystem::path logPath = ArchiveLogPath(archivePath);
    // A missing or unnamed archive ends the run with success and writes no log.
    if (archivePath.empty() || !FolderExists(archivePath)) {
        return;
    }
    ArchiveLogText log(clock_);
    const std::string archive = Utf8FromPath(archivePath);

    // Only the latest failure is kept. The loop stops at the first one, but a failed log write
    // later still replaces it.
    auto failed = [this](ArchiveResult code, std::string detail) {
        errorCode_ = code;
        errorDetail_ = std::move(detail);
    };

    const int32_t count = ListSubfolders(archivePath, subfolderNames_, &namesOnDisk_);
    // After a listing failure the name lists are empty and a failure is set, so the loop below
    // does nothing.
    if (count < 0) {
        failed(archive::kListingFailed, archive);
        log.Add("; Can't list directory (" + std::string(ErrorText(-count)) + "); " +
                Quoted(archive));
    } else {
        log.Add("; " + std::to_string(count) + " subfolder(s) found in " + Quoted(archive));
    }

    // The loop runs only while no failure is recorded, so a continue after a failure leaves it.
    for (std::size_t i = 0; errorCode_.Ok() && i < subfolderNames_.size(); ++i) {
        // Positions in the log count from 1 and include the folders that are skipped.
        const std::string position = std::to_string(i + 1);
        const std::string name = LowerAscii(subfolderNames_[i]);
        if (!IsChecksumName(name)) {
            continue;
        }
        // The path is built from the on-disk spelling, because the lower-cased name may not exist
        // on a case-sensitive file system.
        const std::filesystem::path subfolder = archivePath / namesOnDisk_[i];
        const std::filesystem::path filePath = subfolder / "PAD";
        // A checksum folder without a file named "PAD" is passed over and gets no log line.
        if (!FileExists(filePath)) {
            continue;
        }
        const std::string file = Utf8FromPath(filePath);
        std::string checksum;
        // No pump is passed here: the worker itself blocks on the hash, while the caller's pump
        // runs inside RunArchiveTask.
        if (Status s = FileChecksum(filePath, checksum); s != err::kOk) {
            failed(archive::kChecksumFailed, file);
            log.Add("; Can't create checksum (" + std::string(ErrorText(s)) + "); " + Quoted(file));
            continue;
        }
        checksum = LowerAscii(std::move(checksum));
        // Both sides are lower-case, so a copy whose hash matches its folder name is logged as OK;
        // e.g. the third listed folder logs "File-3".
        if (name == checksum) {
            log.Add("; File-" + position + ": Checksum OK; " + Quoted(file) + " >> " + checksum);
            continue;
        }
        // The detail is the subfolder with a trailing separator, as the header promises for this
        // message.
        failed(archive::kInconsistent, Utf8FromPath(subfolder / ""));
        log.Add("; File-" + position + ": " + Quoted(file));
        log.Add("; File checksum:  " + Quoted(checksum));
        log.Add("; Subfolder name: " + Quoted(name));
        log.Add("; Inconsistency: File checksum and subfolder name are unequal.");
    }

    // The block is appended even after a failure, so the lines gathered up to that point are kept.
    if (AppendLog(logPath, log.Text()) != err::kOk) {
        failed(archive::kLogFailed, Utf8FromPath(logPath));
    }
}

ArchiveResult CheckArchive(const PumpFunction& pump, float minDuration,
                           const std::filesystem::path& archiveFolder, std::string& detail,
                           const LocalClock& clock) {
    // RunArchiveTask makes the task, sets it up through the lambda, starts it and waits for it. A
    // failed start gives its runtime error with empty detail.
    return RunArchiveTask<INIT_CHECK_ARCHIVE_class>(pump, detail,
                                                    [&](INIT_CHECK_ARCHIVE_class& task) {
                                                        task.SetMinDuration(minDuration);
                                                        task.SetArchivePath(archiveFolder);
                                                        task.SetClock(clock);
                                                    });
}

}  // namespace keymill
