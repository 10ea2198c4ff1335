#pragma once
// The PAD archive: before a PAD file is replaced, and again once the new one is
// installed, the file is copied into archive/<sha-256 of its content>/<name>,
// hashed again and compared, so no PAD is ever lost and equal contents share a
// folder. Every step goes into the archive log (see ArchiveLog.h).
//
// The results are message indices of the catalogue; the detail text names the
// path or paths of a failure, lines separated by CR LF.

#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "host/ArchiveLog.h"
#include "host/MessageIndex.h"
#include "keymaterial/WorkerThread.h"
#include "platform/Status.h"

namespace keymill {

// How an archive operation ends: success, one of the archive's own messages,
// or a runtime error that has no message of its own (memory ran out, no
// thread). The numbers of both overlap (67..69 are messages and runtime
// errors alike), so the kind travels with the number.
class ArchiveResult {
public:
    constexpr ArchiveResult() = default;
    [[nodiscard]] static constexpr ArchiveResult Failure(Msg message) {
        return {Index(message), true};
    }
    [[nodiscard]] static constexpr ArchiveResult Error(Status status) { return {status, false}; }

    [[nodiscard]] constexpr bool Ok() const { return number_ == err::kOk; }
    [[nodiscard]] constexpr bool Failed() const { return number_ != err::kOk; }
    // A message of the catalogue (else a runtime error, or success).
    [[nodiscard]] constexpr bool IsMessage() const { return message_; }
    // The message index, or the runtime error number.
    [[nodiscard]] constexpr Status Number() const { return number_; }

    friend constexpr bool operator==(const ArchiveResult&, const ArchiveResult&) = default;

private:
    constexpr ArchiveResult(Status number, bool message) : number_(number), message_(message) {}

    Status number_ = err::kOk;
    bool message_ = false;
};

namespace archive {
inline constexpr ArchiveResult kChecksumFailed = ArchiveResult::Failure(Msg::kChecksumFailed);
inline constexpr ArchiveResult kFolderFailed = ArchiveResult::Failure(Msg::kFolderFailed);
inline constexpr ArchiveResult kBackupFailed = ArchiveResult::Failure(Msg::kBackupFailed);
inline constexpr ArchiveResult kListingFailed = ArchiveResult::Failure(Msg::kListingFailed);
inline constexpr ArchiveResult kInconsistent = ArchiveResult::Failure(Msg::kInconsistent);
inline constexpr ArchiveResult kComparisonFailed = ArchiveResult::Failure(Msg::kComparisonFailed);
inline constexpr ArchiveResult kLogFailed = ArchiveResult::Failure(Msg::kCantSave);

// Line break inside detail texts.
inline constexpr const char* kBreak = "\r\n";
}  // namespace archive

// The SHA-256 of a whole file as 64 lower-case hex digits, computed on the
// file-hashing worker while `pump` keeps the caller's window alive (without a
// pump the caller simply blocks). 0 with the checksum; 5 (cancelled) or 51 (the
// file could not be read) with "".
[[nodiscard]] Status FileChecksum(const std::filesystem::path& path, std::string& checksum,
                                  const PumpFunction& pump = {});

// Creates one folder. 58 when a folder of that name already exists (nothing is
// done), 75 when something else than a folder stands at that name, otherwise
// 0 or the error number of the failed creation.
[[nodiscard]] Status MakeFolder(const std::filesystem::path& path);

// Copies `source` to `copyPath`, which must not exist yet: 58 when anything
// stands at that name (nothing is copied), otherwise 0 or the error number of
// the failed copy. The copy is written under a hidden temporary name beside the
// target, flushed and only then moved to its name without replacing anything,
// so an interrupted copy never leaves a partial file where a copy belongs.
[[nodiscard]] Status CopyNewFile(const std::filesystem::path& source,
                                 const std::filesystem::path& copyPath);

// One archive task (a backup or a check) made, set up by `setUp`, run on its
// worker thread while `pump` keeps the caller's window alive, and its result
// and detail taken; 7 when the task cannot be made.
template <class Task, class SetUp>
[[nodiscard]] ArchiveResult RunArchiveTask(const PumpFunction& pump, std::string& detail,
                                           const SetUp& setUp) {
    try {
        auto task = std::make_unique<Task>();
        setUp(*task);
        if (Status s = task->Start(); s != err::kOk) {
            detail.clear();
            return ArchiveResult::Error(s);
        }
        task->WaitWhileRunning(pump);
        detail = task->ErrorDetail();
        return task->ErrorCode();
    } catch (const std::bad_alloc&) {
        return ArchiveResult::Error(err::kOutOfMemory);
    }
}

// One backup run on a worker thread: set the fields, Start, wait, read the result.
class INIT_BACKUP_class : public WorkerThread {
public:
    INIT_BACKUP_class() = default;
    ~INIT_BACKUP_class() override { Join(); }

    // Seconds the task lasts at least; values not above 0 mean no minimum.
    void SetMinDuration(float seconds);
    void SetFilePath(const std::filesystem::path& path) { filePath_ = path; }
    // Stored without trailing separators.
    void SetArchivePath(const std::filesystem::path& path);
    void SetClock(LocalClock clock) { clock_ = std::move(clock); }

    [[nodiscard]] ArchiveResult ErrorCode() const noexcept { return errorCode_; }
    [[nodiscard]] const std::string& ErrorDetail() const noexcept { return errorDetail_; }

protected:
    void Main() override;

private:
    void Run();

    std::filesystem::path filePath_;
    std::filesystem::path archivePath_;
    LocalClock clock_;
    ArchiveResult errorCode_;
    std::string errorDetail_;
};

// Backs up `padPath` into `archiveFolder` and waits for it, pumping `pump` about
// every millisecond. Returns success or one of the messages 65, 66, 67, 73, 78
// (the runtime error 7 when memory ran out); `detail` receives the task's
// detail text. A missing file or an empty archive path is no failure and
// leaves no trace.
[[nodiscard]] ArchiveResult BackupPadFile(const PumpFunction& pump, float minDuration,
                                   const std::filesystem::path& padPath,
                                   const std::filesystem::path& archiveFolder, std::string& detail,
                                   const LocalClock& clock = {});

}  // namespace keymill
