/*
 * Backs up a PAD file into an archive folder: it hashes the file, creates the archive folder and a
 * subfolder named after that checksum, copies the file there without replacing anything, hashes
 * the copy, compares the two checksums, and appends a log of every step. FileChecksum runs one
 * hashing job on a worker thread. MakeFolder and CopyNewFile turn filesystem outcomes into Status
 * codes, and Run handles kFileExists differently from other errors. INIT_BACKUP_class::Run takes
 * no further step after the first recorded error but still writes the log, and BackupPadFile
 * configures the task and hands it to RunArchiveTask.
 */
#include "host/ArchiveBackup.h"

#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <system_error>

#include "keymaterial/FileSha256.h"
#include "platform/File.h"
#include "platform/SecureBuffer.h"
#include "platform/SystemError.h"
#include "platform/Utf8Path.h"

namespace keymill {

namespace {

// Large enough that a PAD copy takes a handful of reads.
constexpr std::size_t kCopyChunk = 256 * 1024;

}  // namespace

// Hashes one file through a one-entry job list. The arrays live in this frame and are only read
// after the worker has been joined or waited on. A cancelled run gives kIllegalCall, and a nonzero
// job status or an empty checksum gives kInternal.
Status FileChecksum(const std::filesystem::path& path, std::string& checksum,
                    const PumpFunction& pump) {
    // Cleared first, so every failing return leaves the caller with an empty checksum.
    checksum.clear();
    try {
        const std::array<std::filesystem::path, 1> paths{path};
        std::array<std::string, 1> checksums{};
        std::array<int32_t, 1> statuses{0};
        C_FILE_SHA256_DATA jobs;
        if (jobs.Attach(paths, checksums, statuses, 0, 0) != err::kOk) {
            return err::kInternal;
        }
        // The worker carries its 32 KiB read buffer inside; keep it off the stack.
        auto worker = std::make_unique<C_FILE_SHA256_MAIN>();
        worker->SetJobList(jobs);
        if (Status s = worker->Start(); s != err::kOk) {
            return s;
        }
        if (pump) {
            worker->WaitWhileRunning(pump);
        } else {
            // Nothing to keep alive (the archive tasks hash from their own
            // thread): block instead of polling, which would add up to a
            // millisecond per file.
            worker->Join();
        }
        // A cancel is checked before the job status, so a cancelled run is never reported as an
        // internal error.
        if (worker->CancelRequested()) {
            return err::kIllegalCall;
        }
        if (statuses[0] != 0 || checksums[0].empty()) {
            return err::kInternal;
        }
        checksum = std::move(checksums[0]);
        return err::kOk;
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    }
}

// create_directory returns false with no error code when a folder already exists, which gives
// kFileExists; Run only logs that case, so a second backup into the same archive goes on.
Status MakeFolder(const std::filesystem::path& path) {
    NotifyFileChange("mkdir", path);
    std::error_code ec;
    if (std::filesystem::create_directory(path, ec)) {
        return err::kOk;
    }
    if (!ec) {
        return err::kFileExists;
    }
    // A file (or a dangling link) in the folder's place: not a folder that can
    // be used, and the run must stop here rather than fail later at the copy.
    if (ec == std::errc::file_exists) {
        return err::kPathFileAccess;
    }
    return StatusFromSystemError(ec.value());
}

// symlink_status is used so that a dangling link at the copy path also counts as existing, and Run
// then compares the checksum of whatever copy is already there.
Status CopyNewFile(const std::filesystem::path& source, const std::filesystem::path& copyPath) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(copyPath, ec))) {
        return err::kFileExists;
    }
    File in;
    if (Status s = in.Open(source, FileMode::kRead); s != err::kOk) {
        return s;
    }
    // PAD content is key material: the chunk buffer is wiped when it goes.
    SecureBuffer chunk;
    if (Status s = chunk.Resize(kCopyChunk); s != err::kOk) {
        return s;
    }
    AtomicFileWriter out;
    if (Status s = out.Begin(copyPath); s != err::kOk) {
        return s;
    }
    // A read shorter than the chunk is taken as the end of the file, which saves one extra read
    // that would return 0.
    for (;;) {
        std::size_t got = 0;
        if (Status s = in.Read(chunk.span(), got); s != err::kOk) {
            return s;  // the writer removes its temporary file
        }
        if (got == 0) {
            break;
        }
        if (Status s = out.Write(chunk.span().first(got)); s != err::kOk) {
            return s;
        }
        if (got < chunk.size()) {
            break;
        }
    }
    // Never replaces: a copy that appeared meanwhile is kept and reported as 58.
    return out.Commit(false);
}

void INIT_BACKUP_class::SetMinDuration(float seconds) {
    // NaN, infinities, zero and negative values all become 0; for example -1.5 gives a minimum
    // duration of 0.
    const bool usable = std::isfinite(seconds) && seconds > 0.0f;
    SetMinimumDuration(std::chrono::duration<double>(usable ? seconds : 0.0f));
}

void INIT_BACKUP_class::SetArchivePath(const std::filesystem::path& path) {
    archivePath_ = WithoutTrailingSeparators(path);
}

// Only allocation failure is turned into a result; any other exception leaves Main.
void INIT_BACKUP_class::Main() {
    try {
        Run();
    } catch (const std::bad_alloc&) {
        errorCode_ = ArchiveResult::Error(err::kOutOfMemory);
    }
}

void INIT_BACKUP_class::Run() {
    // Resets the result so that a reused task starts clean. An empty archive path or a missing
    // file returns with an Ok result and writes no log.
    errorCode_ = {};
    errorDetail_.clear();
    const std::filesystem::path archivePath = WithoutTrailingSeparators(archivePath_);
    const std::filesystem::path logPath = ArchiveLogPath(archivePath);
    if (archivePath.empty() || !FileExists(filePath_)) {
        return;
    }
    ArchiveLogText log(clock_);
    const std::string file = Utf8FromPath(filePath_);

    // Records the first error; each later step runs only while errorCode_ is still Ok.
    auto failed = [this](ArchiveResult code, std::string detail) {
        errorCode_ = code;
        errorDetail_ = std::move(detail);
    };
    auto makeFolder = [&](const std::filesystem::path& folder) {
        Status s = MakeFolder(folder);
        if (s == err::kOk) {
            log.Add("; Folder created; " + Quoted(Utf8FromPath(folder)));
            return;
        }
        log.Add("; Can't create folder (" + std::string(ErrorText(s)) + "); " +
                Quoted(Utf8FromPath(folder)));
        // An existing folder is logged but does not stop the run.
        if (s != err::kFileExists) {
            failed(archive::kFolderFailed, Utf8FromPath(folder));
        }
    };

    std::string fileChecksum;
    if (Status s = FileChecksum(filePath_, fileChecksum); s != err::kOk) {
        failed(archive::kChecksumFailed, file);
        log.Add("; Can't create checksum (" + std::string(ErrorText(s)) + "); " + Quoted(file));
    } else {
        log.Add("; Checksum created; " + Quoted(file) + " >> " + fileChecksum);
    }

    if (errorCode_.Ok()) {
        makeFolder(archivePath);
    }
    // Files with identical content share one subfolder, because its name is the checksum. After a
    // checksum failure this path is never used, since errorCode_ is no longer Ok.
    const std::filesystem::path subfolder = archivePath / fileChecksum;
    if (errorCode_.Ok()) {
        makeFolder(subfolder);
    }

    const std::filesystem::path copyPath = subfolder / filePath_.filename();
    const std::string copy = Utf8FromPath(copyPath);
    if (errorCode_.Ok()) {
        Status s = CopyNewFile(filePath_, copyPath);
        if (s == err::kOk) {
            log.Add("; File backuped; " + Quoted(file) + " >> " + Quoted(copy));
        } else {
            log.Add("; Can't backup file (" + std::string(ErrorText(s)) + "); " + Quoted(copy));
            // An existing copy is not an error here: the checksum step below decides whether it
            // matches the file.
            if (s != err::kFileExists) {
                failed(archive::kBackupFailed,
                       file + archive::kBreak + archive::kBreak + " >> " + copy);
            }
        }
    }

    std::string copyChecksum;
    if (errorCode_.Ok()) {
        if (Status s = FileChecksum(copyPath, copyChecksum); s != err::kOk) {
            failed(archive::kChecksumFailed, copy);
            log.Add("; Can't create checksum (" + std::string(ErrorText(s)) + "); " +
                    Quoted(copy));
        } else {
            log.Add("; Checksum created; " + Quoted(copy) + " >> " + copyChecksum);
        }
    }

    if (errorCode_.Ok()) {
        if (copyChecksum != fileChecksum) {
            failed(archive::kComparisonFailed, std::string("1) ") + archive::kBreak + file +
                                                   archive::kBreak + archive::kBreak + "2) " +
                                                   archive::kBreak + copy);
            log.Add("; File comparison failed; " + Quoted(file) + " <> " + Quoted(copy));
        } else {
            log.Add("; File comparison successful; " + Quoted(file) + " = " + Quoted(copy));
        }
    }

    // The log is appended even after an earlier failure; if the log cannot be written, this result
    // overwrites the earlier one.
    if (AppendLog(logPath, log.Text()) != err::kOk) {
        failed(archive::kLogFailed, Utf8FromPath(logPath));
    }
}

// The setters run inside the callback that RunArchiveTask is given, and detail receives the task's
// error text.
ArchiveResult BackupPadFile(const PumpFunction& pump, float minDuration,
                            const std::filesystem::path& padPath,
                            const std::filesystem::path& archiveFolder, std::string& detail,
                            const LocalClock& clock) {
    return RunArchiveTask<INIT_BACKUP_class>(pump, detail, [&](INIT_BACKUP_class& task) {
        task.SetMinDuration(minDuration);
        task.SetFilePath(padPath);
        task.SetArchivePath(archiveFolder);
        task.SetClock(clock);
    });
}

}  // namespace keymill
