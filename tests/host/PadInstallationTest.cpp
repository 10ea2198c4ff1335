// Start-up's half of the recoverable install and the clean-up of leftovers.
// The install itself, killed at every one of its steps, is exercised whole by
// the interrupted-generation test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/ArchiveBackup.h"
#include "host/LeftoverFiles.h"
#include "host/PadInstallation.h"
#include "host/TextEncoding.h"
#include "tests/host/ArchiveTestSupport.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::SeededBytes;
using test::TempDir;
using test::WriteBytes;

// Each name is classified on its own, with no file system access; a name is a leftover only if it
// matches one of the three patterns exactly.
TEST(LeftoverFiles, OnlyOurOwnNamesCount) {
    struct Case {
        const char* name;
        LeftoverKind kind;
    };
    for (const Case& c : {
             Case{".PAD.0123456789abcdef.tmp", LeftoverKind::kAtomicWrite},
             Case{".vel.phr.fedcba9876543210.tmp", LeftoverKind::kAtomicWrite},
             Case{"..keymill-install.00000000000000ff.tmp", LeftoverKind::kAtomicWrite},
             Case{".PAD.keymill-new", LeftoverKind::kStagedInstall},
             Case{".vel.phr.keymill-new", LeftoverKind::kStagedInstall},
             Case{".~eymill_20240131_235959_86399.5.tmp", LeftoverKind::kWriteProbe},
             Case{".~eymill-cli_20240101_000000_0.tmp", LeftoverKind::kWriteProbe},
             Case{"PAD.0123456789abcdef.tmp", LeftoverKind::kNone},       // not hidden
             Case{".PAD.0123456789ABCDEF.tmp", LeftoverKind::kNone},      // not our digits
             Case{".PAD.0123456789abcde.tmp", LeftoverKind::kNone},       // 15 digits
             Case{"..0123456789abcdef.tmp", LeftoverKind::kNone},         // no name
             Case{".~lock.PAD#", LeftoverKind::kNone},                    // someone else's
             Case{".~eymill_2024013_235959_1.tmp", LeftoverKind::kNone},  // short date
             Case{".keymill-new", LeftoverKind::kNone},
             Case{".keymill-install", LeftoverKind::kNone},  // the record itself
             Case{"PAD", LeftoverKind::kNone},
         }) {
        EXPECT_EQ(ClassifyLeftoverName(c.name), c.kind) << c.name;
    }
}

// RemoveLeftovers must overwrite a key file's bytes in place before unlinking it, and must leave
// alone symlinks, names listed as kept, and names that are not leftovers.
TEST(LeftoverFiles, KeyMaterialIsWipedBeforeItsNameGoes) {
    TempDir dir;
    const fs::path left = dir / ".PAD.0123456789abcdef.tmp";
    WriteBytes(left, SeededBytes(1, 200000));
    // A second name for the same data shows what became of the bytes.
    fs::create_hard_link(left, dir / "witness");
    WriteBytes(dir / ".~eymill_20240131_235959_86399.5.tmp", std::vector<uint8_t>{});
    fs::create_symlink("witness", dir / ".PAD.keymill-new");  // a link is never ours
    WriteBytes(dir / ".vel.phr.keymill-new", SeededBytes(2, 84));
    std::vector<fs::path> removed;
    RemoveLeftovers(dir.path(), {dir / ".vel.phr.keymill-new"}, removed);
    // Sorted because the test does not fix the order in which leftovers are visited.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<fs::path>{dir / ".PAD.0123456789abcdef.tmp",
                                              dir / ".~eymill_20240131_235959_86399.5.tmp"}));
    // All 200000 bytes read back as zero, so the data was overwritten rather than only unlinked.
    EXPECT_EQ(ReadBytes(dir / "witness"), std::vector<uint8_t>(200000, 0));
    EXPECT_TRUE(fs::is_symlink(dir / ".PAD.keymill-new"));
    EXPECT_TRUE(fs::exists(dir / ".vel.phr.keymill-new"));  // kept as asked
}

// Builds a host folder holding an old PAD, an old vel.phr and an empty archive; tests that loop
// call SetUp again after remove_all to start each case from the same state.
class Recovery : public ::testing::Test {
  protected:
    void SetUp() override {
        host_ = dir_.path() / "host";
        fs::create_directories(host_ / "archive");
        WriteBytes(host_ / "PAD", oldPad_);
        WriteBytes(host_ / "vel.phr", oldPhr_);
    }

    // Writes an install record naming the PAD, the passphrase file and their expected SHA-256
    // sums; passing `pad` names another file as the PAD, so the record no longer fits this host
    // folder.
    void WriteRecord(const std::string& padSum, const std::string& phrSum,
                     const fs::path& pad = {}) {
        const std::string text =
            "Keymill install record 1\nPAD=" + (pad.empty() ? host_ / "PAD" : pad).string() +
            "\nPAD-SHA256=" + padSum + "\nPHR=" + (host_ / "vel.phr").string() +
            "\nPHR-SHA256=" + phrSum + "\n";
        WriteBytes(host_ / ".keymill-install", std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Leaves the new files under their staged names, as an install stopped before either rename
    // would.
    void Stage() {
        WriteBytes(host_ / ".PAD.keymill-new", newPad_);
        WriteBytes(host_ / ".vel.phr.keymill-new", newPhr_);
    }
    InstallRecovery Recover() {
        // The archive folder is passed with a trailing separator, and the fixed clock makes the
        // log stamp equal test::kStamp.
        return RecoverInterruptedInstall(host_, host_ / "PAD", host_ / "vel.phr",
                                         host_ / "archive" / "", test::FixedClock());
    }
    // The log is stored as UTF-16LE; it is converted to UTF-8 so tests can search it with
    // std::string::find.
    std::string Log() {
        const std::vector<uint8_t> bytes = ReadBytes(host_ / "archive.log");
        return Utf16LeToUtf8(bytes.data(), bytes.size());
    }
    std::vector<std::string> HostNames() { return test::ListNames(host_); }

    TempDir dir_;
    fs::path host_;
    const std::vector<uint8_t> oldPad_ = SeededBytes(1, 5000);
    const std::vector<uint8_t> newPad_ = SeededBytes(2, 5000);
    const std::vector<uint8_t> oldPhr_ = SeededBytes(3, 84);
    const std::vector<uint8_t> newPhr_ = SeededBytes(4, 84);
};

TEST_F(Recovery, NothingToDoLeavesNoTrace) {
    EXPECT_EQ(Recover(), InstallRecovery::kNothing);
    // No archive.log appears, so recovery with nothing to do writes nothing at all.
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"PAD", "archive", "vel.phr"}));
}

TEST_F(Recovery, ARecordedInstallIsCompletedFromWhereverItStopped) {
    // Killed before the first rename, and between the two.
    for (bool padMoved : {false, true}) {
        SCOPED_TRACE(padMoved ? "PAD already moved" : "nothing moved yet");
        SetUp();
        Stage();
        WriteRecord(test::Sha256Text(newPad_), test::Sha256Text(newPhr_));
        if (padMoved) {
            // Performs the first rename by hand to stand for a kill between the two renames.
            fs::rename(host_ / ".PAD.keymill-new", host_ / "PAD");
        }
        EXPECT_EQ(Recover(), InstallRecovery::kCompleted);
        EXPECT_EQ(ReadBytes(host_ / "PAD"), newPad_);
        EXPECT_EQ(ReadBytes(host_ / "vel.phr"), newPhr_);
        // The record and the staged names are gone and only the log is new.
        EXPECT_EQ(HostNames(),
                  (std::vector<std::string>{"PAD", "archive", "archive.log", "vel.phr"}));
        const std::string log = Log();
        EXPECT_NE(log.find(test::kStamp + "; Interrupted installation completed; \"" +
                           (host_ / "PAD").string() + "\"\r\n"),
                  std::string::npos)
            << log;
        // The new PAD is in the archive, as a finished run would have left it.
        EXPECT_EQ(ReadBytes(host_ / "archive" / test::Sha256Text(newPad_) / "PAD"), newPad_);
        // Clears the host folder so that the SetUp call at the top of the next pass rebuilds it.
        fs::remove_all(host_);
    }
}

TEST_F(Recovery, StagedFilesWithoutARecordAreUndone) {
    Stage();
    // A half-written temporary file of the staged PAD, named after ".PAD.keymill-new".
    WriteBytes(host_ / "..PAD.keymill-new.0123456789abcdef.tmp", SeededBytes(5, 100));
    // Staged files without a record mean the install never reached its commit point, so the old
    // PAD and vel.phr stay and the staged files are removed.
    EXPECT_EQ(Recover(), InstallRecovery::kUndone);
    EXPECT_EQ(ReadBytes(host_ / "PAD"), oldPad_);
    EXPECT_EQ(ReadBytes(host_ / "vel.phr"), oldPhr_);
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"PAD", "archive", "archive.log", "vel.phr"}));
    const std::string log = Log();
    EXPECT_NE(log.find("; Interrupted installation undone; "), std::string::npos) << log;
    EXPECT_NE(log.find("; Temporary file removed; \"" + (host_ / ".PAD.keymill-new").string()),
              std::string::npos)
        << log;
}

TEST_F(Recovery, AStagedFileHalfWrittenIsAnUndoneInstallToo) {
    // A temporary file of a staged name is enough on its own for recovery to report the install as
    // undone.
    WriteBytes(host_ / "..PAD.keymill-new.0123456789abcdef.tmp", SeededBytes(5, 100));
    EXPECT_EQ(Recover(), InstallRecovery::kUndone);
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"PAD", "archive", "archive.log", "vel.phr"}));
    // A temporary file of anything else is only cleaned up.
    WriteBytes(host_ / ".vel.ini.0123456789abcdef.tmp", SeededBytes(5, 100));
    // A temporary file of any other name is removed without counting as an install; the names
    // listed are unchanged because archive.log already exists from the first run.
    EXPECT_EQ(Recover(), InstallRecovery::kNothing);
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"PAD", "archive", "archive.log", "vel.phr"}));
}

TEST_F(Recovery, ARecordThatDoesNotFitIsUndoneAndMovesNothing) {
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"staged PAD damaged",
         [&] {
             Stage();
             WriteRecord(test::Sha256Text(SeededBytes(9, 5000)), test::Sha256Text(newPhr_));
         }},
        {"staged passphrase file missing",
         [&] {
             Stage();
             fs::remove(host_ / ".vel.phr.keymill-new");
             WriteRecord(test::Sha256Text(newPad_), test::Sha256Text(newPhr_));
         }},
        {"names another file",
         [&] {
             Stage();
             WriteRecord(test::Sha256Text(newPad_), test::Sha256Text(newPhr_),
                         dir_.path() / "elsewhere");
         }},
        {"cut short",
         [&] {
             Stage();
             // A record cut off after a few bytes cannot be parsed, which is treated like a record
             // that does not match the files.
             WriteBytes(host_ / ".keymill-install",
                        std::vector<uint8_t>{'K', 'e', 'y', 'm', 'i', 'l', 'l'});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.make();
        EXPECT_EQ(Recover(), InstallRecovery::kUndone);
        EXPECT_EQ(ReadBytes(host_ / "PAD"), oldPad_);
        EXPECT_EQ(ReadBytes(host_ / "vel.phr"), oldPhr_);
        // Even a record that names another file must not cause anything to be written there.
        EXPECT_FALSE(fs::exists(dir_.path() / "elsewhere"));
        // In every case the record and both staged names are removed and only the log remains new.
        EXPECT_EQ(HostNames(),
                  (std::vector<std::string>{"PAD", "archive", "archive.log", "vel.phr"}));
        fs::remove_all(host_);
    }
}

// Recovery also walks the archive folder and its subfolders, while the result stays kNothing
// because no install was involved.
TEST_F(Recovery, LeftoversInTheArchiveAndItsSubfoldersGoToo) {
    const fs::path sub = host_ / "archive" / test::Sha256Text(oldPad_);
    fs::create_directories(sub);
    WriteBytes(sub / ".PAD.00112233445566aa.tmp", oldPad_);
    WriteBytes(host_ / "archive" / ".~eymill_20240131_235959_86399.5.tmp", {});
    WriteBytes(host_ / ".PAD.00112233445566bb.tmp", newPad_);
    EXPECT_EQ(Recover(), InstallRecovery::kNothing);
    EXPECT_TRUE(fs::is_empty(sub));
    EXPECT_EQ(test::ListNames(host_ / "archive"),
              (std::vector<std::string>{test::Sha256Text(oldPad_)}));
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"PAD", "archive", "archive.log", "vel.phr"}));
    // Removing leftovers is logged even when there is no install to recover.
    EXPECT_NE(Log().find("; Temporary file removed; "), std::string::npos);
}

}  // namespace
}  // namespace keymill
