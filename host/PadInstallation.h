#pragma once
// Installing a new PAD together with its passphrase file as one step that a
// kill at any point cannot tear apart.
//
// Tessarin needs the pair (PAD, vel.phr) to match: a passphrase file that names
// another PAD's identifier makes the installation unusable. Two renames cannot
// happen at once, so the install is made recoverable instead:
//
//   1. The new PAD is written complete as ".PAD.keymill-new" beside the PAD
//      (beside the file a linked PAD points to, so the rename stays on one file
//      system and the link keeps working), and the fitted passphrase file as
//      ".vel.phr.keymill-new" beside vel.phr; each is flushed to disk.
//   2. The install record ".keymill-install" in the host folder is written
//      atomically: both real target paths and the SHA-256 of both staged files.
//      From this moment the install counts as done.
//   3. The staged PAD is renamed over the PAD, then the staged passphrase file
//      over vel.phr.
//   4. The record is removed.
//
// A kill before step 2 leaves staged files without a record: the next start
// wipes and removes them, and the old pair is untouched (the install is
// undone). A kill after step 2 leaves the record: the next start checks the
// staged files (or, where they have already been moved, the targets) against
// the recorded checksums and completes the renames (the install is rolled
// forward). Start-up logs either in the archive log and tells the user in one
// sentence. Tessarin's files keep their formats, and after a finished run
// nothing of this is left in the host folder.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/ArchiveLog.h"
#include "host/PassphraseInstall.h"
#include "platform/Status.h"

namespace keymill {

namespace install {
inline constexpr const char* kRecordName = ".keymill-install";
inline constexpr const char* kStagedSuffix = ".keymill-new";
}  // namespace install

// The hidden staged name beside `target`: ".<name>.keymill-new".
[[nodiscard]] std::filesystem::path StagedPathFor(const std::filesystem::path& target);

// The file a path names in the end: a link is followed to its target, anything
// else is the path itself. A linked PAD is renewed where it lies, in both
// variants, and the link stays.
[[nodiscard]] std::filesystem::path InstallTargetOf(const std::filesystem::path& path);

// Installs the new PAD `pad` for `sizeOption` (phrase::kVariant1 / kVariant2)
// over `padPath` together with the passphrase file fitted to it (see
// InstallPassphraseFile), by the protocol above. 0 on success; 51 with `detail`
// explaining the failure, the old pair untouched, except when a rename failed
// after the record was written: the record then stays and the next start
// completes the install.
[[nodiscard]] Status InstallNewPad(const PassphraseInstallation& with,
                                   const std::filesystem::path& padPath,
                                   const std::filesystem::path& hostFolder, int32_t sizeOption,
                                   std::span<const uint8_t> pad, std::string& detail);

enum class InstallRecovery {
    kNothing,    // no interrupted install was found
    kCompleted,  // an interrupted install was rolled forward
    kUndone,     // an interrupted install was rolled back
    kFailed,     // an install record could not be acted on; it stays
};

// Start-up: finishes or undoes an interrupted install in the host folder of
// `padPath` and `phrPath`, then wipes and removes our leftover temporary files
// in the host folder, the folders of the PAD and passphrase file, the archive
// folder and its subfolders. What was done goes into the archive log of
// `archiveFolder` (nothing when nothing was found).
[[nodiscard]] InstallRecovery RecoverInterruptedInstall(const std::filesystem::path& hostFolder,
                                                        const std::filesystem::path& padPath,
                                                        const std::filesystem::path& phrPath,
                                                        const std::filesystem::path& archiveFolder,
                                                        const LocalClock& clock = {});

}  // namespace keymill
