#pragma once
// The archive's consistency check: every archived copy "PAD" must still have
// the SHA-256 its checksum-named subfolder promises. A damaged or tampered
// copy stops a generation before anything is overwritten; the archive itself
// is never changed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/ArchiveBackup.h"
#include "host/ArchiveLog.h"
#include "keymaterial/WorkerThread.h"
#include "platform/Status.h"

namespace keymill {

// The subfolders of `folder`, lower-cased, in the order the file system lists
// them, into `names`; returns their count, or -75 when the folder cannot be
// listed. Symbolic links are neither counted nor followed, whatever they
// point to. `namesOnDisk`, when given, receives the same names as they are
// spelled on disk: file names are case-sensitive here, so a folder named in
// upper case is only reached through its own spelling.
[[nodiscard]] int32_t ListSubfolders(const std::filesystem::path& folder,
                                     std::vector<std::string>& names,
                                     std::vector<std::string>* namesOnDisk = nullptr);

// True for exactly 64 characters, each "0"-"9" or "a"-"f".
[[nodiscard]] bool IsChecksumName(std::string_view name) noexcept;

// One check run on a worker thread: set the fields, Start, wait, read the result.
class INIT_CHECK_ARCHIVE_class : public WorkerThread {
public:
    INIT_CHECK_ARCHIVE_class() = default;
    ~INIT_CHECK_ARCHIVE_class() override { Join(); }

    // Seconds the task lasts at least; values not above 0 mean no minimum.
    void SetMinDuration(float seconds);
    // Stored without trailing separators.
    void SetArchivePath(const std::filesystem::path& path);
    void SetClock(LocalClock clock) { clock_ = std::move(clock); }

    [[nodiscard]] ArchiveResult ErrorCode() const noexcept { return errorCode_; }
    [[nodiscard]] const std::string& ErrorDetail() const noexcept { return errorDetail_; }
    [[nodiscard]] const std::vector<std::string>& SubfolderNames() const noexcept {
        return subfolderNames_;
    }

protected:
    void Main() override;

private:
    void Run();

    std::filesystem::path archivePath_;
    LocalClock clock_;
    ArchiveResult errorCode_;
    std::string errorDetail_;
    std::vector<std::string> subfolderNames_;
    std::vector<std::string> namesOnDisk_;
};

// Checks the archive folder and waits for it, pumping `pump` about every
// millisecond. Returns success or one of the messages 65, 68, 69, 78 (the
// runtime error 7 when memory ran out);
// `detail` receives the task's detail text (for 69 the copy's subfolder with a
// trailing separator). No archive folder yet is no failure and leaves no trace.
[[nodiscard]] ArchiveResult CheckArchive(const PumpFunction& pump, float minDuration,
                                         const std::filesystem::path& archiveFolder,
                                         std::string& detail, const LocalClock& clock = {});

}  // namespace keymill
