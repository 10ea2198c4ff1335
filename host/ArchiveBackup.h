#pragma once
// The PAD archive: before a PAD file is replaced, and again once the new one is
// installed, the file is copied into archive/<sha-256 of its content>/<name>,
// hashed again and compared, so no PAD is ever lost and equal contents share a
// folder. Every step goes into the archive log (see ArchiveLog.h).
//
// The results are message indices of the catalogue; the detail text names the
// path or paths of a failure, lines separated by CR LF.

#include <filesystem>
#include <string>

#include "host/ArchiveLog.h"
#include "keymaterial/WorkerThread.h"
#include "platform/Status.h"

namespace keymill {

namespace archive {
inline constexpr Status kChecksumFailed = 65;     // "Can't generate checksum."
inline constexpr Status kFolderFailed = 66;       // "Can't create folder."
inline constexpr Status kBackupFailed = 67;       // "Can't backup file."
inline constexpr Status kListingFailed = 68;      // "Can't list directory."
inline constexpr Status kInconsistent = 69;       // "Inconsistent folder storage."
inline constexpr Status kComparisonFailed = 73;   // "File comparison failed."
inline constexpr Status kLogFailed = 78;          // "Can't save file."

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

    [[nodiscard]] Status ErrorCode() const noexcept { return errorCode_; }
    [[nodiscard]] const std::string& ErrorDetail() const noexcept { return errorDetail_; }

protected:
    void Main() override;

private:
    void Run();

    std::filesystem::path filePath_;
    std::filesystem::path archivePath_;
    LocalClock clock_;
    Status errorCode_ = 0;
    std::string errorDetail_;
};

// Backs up `padPath` into `archiveFolder` and waits for it, pumping `pump` about
// every millisecond. Returns 0 or one of 65, 66, 67, 73, 78 (7 when memory ran
// out); `detail` receives the task's detail text. A missing file or an empty
// archive path is no failure and leaves no trace.
[[nodiscard]] Status BackupPadFile(const PumpFunction& pump, float minDuration,
                                   const std::filesystem::path& padPath,
                                   const std::filesystem::path& archiveFolder, std::string& detail,
                                   const LocalClock& clock = {});

}  // namespace keymill
