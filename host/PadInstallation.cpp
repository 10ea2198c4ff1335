/*
 * Carries out the staged install of a new PAD and its passphrase file, and the start-up recovery
 * that finishes or undoes it. InstallNewPad writes both files under staged names, then a
 * plain-text record naming the real targets and the checksums of the staged files, then renames
 * the files over their targets. RecoverInterruptedInstall reads that record on the next start.
 * Both use Complete, which moves files only while every recorded checksum still matches, so a
 * half-written staged file is never put in place. The record must exist before the first rename
 * and is removed only after the last.
 */
#include "host/PadInstallation.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "host/ArchiveBackup.h"
#include "host/LeftoverFiles.h"
#include "keymaterial/PadWriter.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"

namespace keymill {

namespace fs = std::filesystem;

namespace {

// The first line of every record; a record with any other first line fails ReadRecord, and its
// callers then treat the install as undone.
constexpr std::string_view kRecordHeading = "Keymill install record 1";
// The most bytes ReadWholeFile is asked to read for a record; a well-formed record is five short
// lines.
constexpr int64_t kRecordLimit = 64 * 1024;

// One parsed record; the fields are in the order of its lines.
struct InstallRecord {
    fs::path pad;
    std::string padChecksum;
    fs::path phr;
    std::string phrChecksum;  // empty: the passphrase file did not change
};

// symlink_status makes a link count as not regular even when it points to a regular file; any
// error also counts as not regular.
bool IsRegular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// Returns an empty string on any failure. That never equals a recorded PAD checksum, because
// ReadRecord accepts only 64-character ones.
std::string Checksum(const fs::path& path) {
    std::string sum;
    return FileChecksum(path, sum) == err::kOk ? sum : std::string{};
}

// Five LF-terminated lines in the order ReadRecord expects, for example "Keymill install record
// 1", "PAD=<path>", "PAD-SHA256=<64 characters>", "PHR=<path>", "PHR-SHA256=". An unchanged
// passphrase file gives an empty last value.
std::string RecordText(const InstallRecord& r) {
    std::string text(kRecordHeading);
    text += "\nPAD=" + Utf8FromPath(r.pad) + "\nPAD-SHA256=" + r.padChecksum +
            "\nPHR=" + Utf8FromPath(r.phr) + "\nPHR-SHA256=" + r.phrChecksum + "\n";
    return text;
}

std::optional<InstallRecord> ReadRecord(const fs::path& path) {
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(path, bytes, kRecordLimit) != err::kOk) {
        return std::nullopt;
    }
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits the text at LF. Because the last line ends with LF, the loop stops exactly at
    // text.size() without producing an empty extra line, so a well-formed record gives exactly
    // five lines. An empty file gives none and is refused below.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            return std::nullopt;  // every line ends with LF: a cut record is no record
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::string_view keys[] = {"PAD=", "PAD-SHA256=", "PHR=", "PHR-SHA256="};
    if (lines.size() != 5 || lines[0] != kRecordHeading) {
        return std::nullopt;
    }
    std::string values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        // rfind with position 0 is a prefix test: it returns 0 only when the line starts with the
        // key.
        if (lines[i + 1].rfind(keys[i], 0) != 0) {
            return std::nullopt;
        }
        values[i] = lines[i + 1].substr(keys[i].size());
    }
    InstallRecord r{PathFromUtf8(values[0]), values[1], PathFromUtf8(values[2]), values[3]};
    // An empty path or a checksum of the wrong length makes the whole record invalid.
    if (r.pad.empty() || r.phr.empty() || r.padChecksum.size() != 64 ||
        (!r.phrChecksum.empty() && r.phrChecksum.size() != 64)) {
        return std::nullopt;
    }
    return r;
}

// Leaves links and missing files alone. A failed wipe is ignored here; the start-up leftover sweep
// tries again on the next run.
void Discard(const fs::path& staged) {
    if (IsRegular(staged)) {
        (void)WipeAndRemoveFile(staged);
    }
}

// An empty `from` would match at every position and never end, hence the early return. The search
// resumes after the inserted text, so a `to` that contains `from` is not replaced again.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return;
    }
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The path, a blank line, the can't-save message, another blank line, then the system-error
// message followed by the error text. Without a text function, both messages are empty.
std::string CantSaveDetail(const PassphraseInstallation& with, const fs::path& path,
                           Status status) {
    auto text = [&with](int32_t index) { return with.text ? with.text(index) : std::string{}; };
    std::string detail = Utf8FromPath(path);
    detail += phrase::kBreak;
    detail += phrase::kBreak;
    detail += text(Index(Msg::kCantSave));
    detail += phrase::kBreak;
    detail += phrase::kBreak;
    detail += text(Index(Msg::kSystemError));
    detail += ErrorText(status);
    return detail;
}

// Rolls the recorded install forward. kCompleted, kUndone when the staged
// files do not match the record (nothing is moved then), or kFailed.
InstallRecovery Complete(const InstallRecord& r, const fs::path& recordPath, Status& failure) {
    // Where a staged file is gone, it may already have been renamed, so its target is checked
    // against the checksum instead. This lets a later recovery finish after the PAD rename
    // succeeded but the passphrase rename failed.
    const fs::path stagedPad = StagedPathFor(r.pad);
    const fs::path stagedPhr = StagedPathFor(r.phr);
    const bool padStaged = IsRegular(stagedPad);
    const bool phrStaged = IsRegular(stagedPhr);
    const bool padReady = Checksum(padStaged ? stagedPad : r.pad) == r.padChecksum;
    // An empty recorded checksum means the passphrase file did not change, so nothing is checked
    // for it.
    const bool phrReady =
        r.phrChecksum.empty() || Checksum(phrStaged ? stagedPhr : r.phr) == r.phrChecksum;
    // Nothing has been moved; the caller removes the record.
    if (!padReady || !phrReady) {
        return InstallRecovery::kUndone;
    }
    // The PAD goes first, as in InstallNewPad. If this rename succeeds and the next one fails, the
    // record stays and the target check above still passes on the next attempt.
    if (padStaged) {
        if (failure = RenameReplacing(stagedPad, r.pad); failure != err::kOk) {
            return InstallRecovery::kFailed;
        }
    }
    // When the passphrase file did not change, a stray staged copy is not moved; the leftover
    // sweep removes it.
    if (phrStaged && !r.phrChecksum.empty()) {
        if (failure = RenameReplacing(stagedPhr, r.phr); failure != err::kOk) {
            return InstallRecovery::kFailed;
        }
    }
    (void)RemoveFile(recordPath);
    return InstallRecovery::kCompleted;
}

}  // namespace

// Example: "/h/PAD" gives "/h/.PAD.keymill-new". Keeping the staged file in the target's own
// folder keeps the later rename within one directory.
fs::path StagedPathFor(const fs::path& target) {
    return target.parent_path() /
           PathFromUtf8("." + Utf8FromPath(target.filename()) + install::kStagedSuffix);
}

// fs::canonical resolves every link in the chain. If it fails, for example on a dangling link, the
// path as given is used.
fs::path InstallTargetOf(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) {
        return path;
    }
    fs::path real = fs::canonical(path, ec);
    return ec ? path : real;
}

Status InstallNewPad(const PassphraseInstallation& with, const fs::path& padPath,
                     const fs::path& hostFolder, int32_t sizeOption, std::span<const uint8_t> pad,
                     std::string& detail) {
    // Saved because the passphrase file's path is switched to the staged name for a while below.
    const fs::path phrPath = with.phrFile.Path();
    const fs::path realPad = InstallTargetOf(padPath);
    const fs::path realPhr = InstallTargetOf(phrPath);
    // Without a PAD to replace there is no old pair to protect, so nothing is staged and no record
    // is written.
    if (!FileExists(realPad)) {
        // No PAD to replace: the writer's own rule for that case applies, and
        // the passphrase file then reports the missing PAD.
        if (Status s = WritePad(padPath, sizeOption, pad); s != err::kOk) {
            detail = CantSaveDetail(with, padPath, s);
            return phrase::kInstallFailed;
        }
        return InstallPassphraseFile(with, padPath, sizeOption, detail);
    }
    const fs::path stagedPad = StagedPathFor(realPad);
    const fs::path stagedPhr = StagedPathFor(realPhr);
    const fs::path recordPath = hostFolder / install::kRecordName;
    // A leftover record is settled first. Otherwise the staged files of the new install would
    // overwrite the ones it refers to.
    if (IsRegular(recordPath)) {
        // An earlier install of this session whose last rename failed counts
        // as done: it is finished before anything new is begun.
        std::optional<InstallRecord> earlier = ReadRecord(recordPath);
        Status failure = err::kOk;
        // Only a record naming these same two targets is completed. A foreign or unreadable one
        // counts as undone and is removed.
        const InstallRecovery done = earlier && earlier->pad == realPad && earlier->phr == realPhr
                                         ? Complete(*earlier, recordPath, failure)
                                         : InstallRecovery::kUndone;
        if (done == InstallRecovery::kFailed) {
            detail = CantSaveDetail(with, phrPath, failure);
            return phrase::kInstallFailed;
        }
        if (done == InstallRecovery::kUndone) {
            (void)RemoveFile(recordPath);
        }
    }
    // What the objects knew of the installed pair, for an install that fails
    // before it counts as done.
    const C_VEL_PHRFILE phrBefore = with.phrFile;
    const PadRecord padBefore = with.padRecord;
    auto discard = [&] {
        Discard(stagedPad);
        Discard(stagedPhr);
        with.phrFile = phrBefore;
        with.padRecord = padBefore;
    };
    // Clears staged files from an earlier attempt. This way, whether a staged passphrase file
    // exists later depends only on this run.
    Discard(stagedPad);
    Discard(stagedPhr);

    // 1. Both new files, complete, under their staged names.
    if (Status s = WriteNewPadCopy(realPad, stagedPad, sizeOption, pad); s != err::kOk) {
        discard();
        detail = CantSaveDetail(with, padPath, s);
        return phrase::kInstallFailed;
    }
    std::error_code ec;
    // The staged PAD takes the installed PAD's permissions so that the rename keeps them. Errors
    // are ignored.
    fs::permissions(stagedPad, fs::status(realPad, ec).permissions(), ec);
    // The passphrase file is written under its staged name. The real path is restored right after
    // the call, whatever its outcome.
    with.phrFile.SetPath(stagedPhr);
    Status code = InstallPassphraseFile(with, stagedPad, sizeOption, detail);
    with.phrFile.SetPath(phrPath);
    if (code != err::kOk) {
        // The user sees the real paths in the message, not the staged names.
        ReplaceAll(detail, Utf8FromPath(stagedPad), Utf8FromPath(padPath));
        ReplaceAll(detail, Utf8FromPath(stagedPhr), Utf8FromPath(phrPath));
        discard();
        return code;
    }

    // 2. The record: from here on the install is done, whatever happens.
    // Without a staged passphrase file the identifier did not change, and the
    // installed file already belongs to the new PAD.
    InstallRecord record{realPad, Checksum(stagedPad), realPhr, {}};
    if (IsRegular(stagedPhr)) {
        fs::permissions(stagedPhr, fs::status(realPhr, ec).permissions(), ec);
        record.phrChecksum = Checksum(stagedPhr);
    }
    const std::string text = RecordText(record);
    // A failed checksum ends the install before any record exists, because ReadRecord would refuse
    // a record with an empty PAD checksum.
    Status s =
        record.padChecksum.empty() || (IsRegular(stagedPhr) && record.phrChecksum.empty())
            ? err::kInternal
            : WriteFileAtomically(recordPath,
                                  std::span<const uint8_t>(
                                      reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (s != err::kOk) {
        discard();
        detail = CantSaveDetail(with, padPath, s);
        return phrase::kInstallFailed;
    }

    // 3. The renames, PAD first.
    if (s = RenameReplacing(stagedPad, realPad); s != err::kOk) {
        // Nothing moved yet: undone here and now.
        (void)RemoveFile(recordPath);
        discard();
        detail = CantSaveDetail(with, padPath, s);
        return phrase::kInstallFailed;
    }
    // An empty passphrase checksum means there is no staged passphrase file to move.
    if (!record.phrChecksum.empty()) {
        // Here the new PAD is already in place. The staged passphrase file is not discarded,
        // because the record still needs it.
        if (s = RenameReplacing(stagedPhr, realPhr); s != err::kOk) {
            // The record stays: the next start moves the passphrase file.
            detail = CantSaveDetail(with, phrPath, s);
            return phrase::kInstallFailed;
        }
    }
    // 4. Done.
    (void)RemoveFile(recordPath);
    return err::kOk;
}

// Runs before anything new is installed. A record left in the host folder is settled first, and
// then every leftover temporary file is swept.
InstallRecovery RecoverInterruptedInstall(const fs::path& hostFolder, const fs::path& padPath,
                                          const fs::path& phrPath, const fs::path& archiveFolder,
                                          const LocalClock& clock) {
    ArchiveLogText log(clock);
    InstallRecovery result = InstallRecovery::kNothing;
    const fs::path realPad = InstallTargetOf(padPath);
    const fs::path realPhr = InstallTargetOf(phrPath);
    const fs::path recordPath = hostFolder / install::kRecordName;
    // Files that must survive the sweep; they are filled only when a record could not be
    // completed.
    std::vector<fs::path> keep;
    if (IsRegular(recordPath)) {
        std::optional<InstallRecord> record = ReadRecord(recordPath);
        // A record only ever names this installation's own two files.
        if (record && (record->pad != realPad || record->phr != realPhr)) {
            record.reset();
        }
        Status failure = err::kOk;
        result = record ? Complete(*record, recordPath, failure) : InstallRecovery::kUndone;
        if (result == InstallRecovery::kCompleted) {
            log.Add("; Interrupted installation completed; " + Quoted(Utf8FromPath(padPath)));
        } else if (result == InstallRecovery::kFailed) {
            log.Add("; Interrupted installation not completed (" + std::string(ErrorText(failure)) +
                    "); " + Quoted(Utf8FromPath(padPath)));
            // The staged files are kept so that the next start can retry with the record, which
            // stays.
            keep = {StagedPathFor(realPad), StagedPathFor(realPhr)};
        } else {
            (void)RemoveFile(recordPath);
        }
    }

    // Our leftovers wherever a run writes.
    std::vector<fs::path> folders = {hostFolder, realPad.parent_path(), realPhr.parent_path()};
    // An empty archive path skips the archive folders, the log and the backup.
    const fs::path archive = WithoutTrailingSeparators(archiveFolder);
    if (!archive.empty()) {
        folders.push_back(archive);
        std::error_code ec;
        // Only direct subfolders are swept. Links to folders are skipped through symlink_status,
        // and an iteration error ends the scan without a report.
        for (fs::directory_iterator it(archive, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            std::error_code statusError;
            if (fs::is_directory(fs::symlink_status(it->path(), statusError))) {
                folders.push_back(it->path());
            }
        }
    }
    std::vector<fs::path> removed;
    std::vector<fs::path> seen;
    for (const fs::path& folder : folders) {
        // Duplicates are dropped by comparing paths after trailing separators are stripped, for
        // example the host folder when the PAD lies in it.
        const fs::path key = WithoutTrailingSeparators(folder);
        if (key.empty() || std::find(seen.begin(), seen.end(), key) != seen.end()) {
            continue;
        }
        seen.push_back(key);
        RemoveLeftovers(key, keep, removed);
    }
    bool stagedRemoved = false;
    // Also matches an atomic-write temporary file for a staged name. For example,
    // "..PAD.keymill-new.<16 hex digits>.tmp" contains ".keymill-new.".
    for (const fs::path& path : removed) {
        // A staged file, or the temporary file one was being written to.
        const std::string name = Utf8FromPath(path.filename());
        stagedRemoved = stagedRemoved ||
                        ClassifyLeftoverName(name) == LeftoverKind::kStagedInstall ||
                        name.find(std::string(install::kStagedSuffix) + ".") != std::string::npos;
    }
    // Staged files without any record mean the run ended before step 2, which is reported as an
    // undone install.
    if (result == InstallRecovery::kUndone ||
        (result == InstallRecovery::kNothing && stagedRemoved)) {
        result = InstallRecovery::kUndone;
        log.Add("; Interrupted installation undone; " + Quoted(Utf8FromPath(padPath)));
    }
    for (const fs::path& path : removed) {
        log.Add("; Temporary file removed; " + Quoted(Utf8FromPath(path)));
    }
    // The log has no place to go without an archive folder.
    if (!log.Text().empty() && !archive.empty()) {
        (void)AppendLog(ArchiveLogPath(archive), log.Text());
    }
    // The backup's result and detail are not used; a failure does not change the recovery result.
    if (result == InstallRecovery::kCompleted && !archive.empty()) {
        // The new PAD may not have reached the archive before the run ended.
        std::string detail;
        (void)BackupPadFile({}, 0.0f, padPath, archive, detail, clock);
    }
    return result;
}

}  // namespace keymill
