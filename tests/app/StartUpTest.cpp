/*
 * Exercises StartUp and ExitSteps. StartUp finds a Tessarin installation, checks the host
 * program's version record, and reads the settings, the PAD and vel.phr. It also runs a write test
 * on the data folders and fills a Program, while ExitSteps releases all of it. Most tests use a
 * sandbox installation that SetUp builds once and copies aside, so refusal cases can restore it
 * cheaply with Intact before spoiling a single file. Each refusal shows one box through
 * ScriptedDialog, whose text, caption and icon flags are compared. Further tests cover Wine prefix
 * layouts, the search for installations, the question that lists them, and the write-test probe.
 */
#include "app/StartUp.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/InstallationChoice.h"
#include "platform/File.h"
#include "tests/host/ArchiveTestSupport.h"
#include "tests/support/HostFixtures.h"
#include "tests/support/QuickTiming.h"
#include "tests/support/ScriptedDialog.h"
#include "tests/support/TempDir.h"
#include "tools/Sandbox.h"
#include "tools/pe/PeWriter.h"

namespace keymill {
namespace {

namespace fs = std::filesystem;

using Environment = std::map<std::string, std::string>;

// Turns a fixed map into the lookup start-up uses for environment variables. The map is moved into
// the lambda, so the lookup keeps its own copy, and any name not in the map reads as unset.
EnvironmentLookup LookupIn(Environment env) {
    return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// Paths are compared as strings, so a trailing "/" that start-up adds must match exactly.
std::string Text(const fs::path& path) { return path.string(); }

// A host folder that refuses new files even to root: the immutable attribute
// (or, for an ordinary user, missing write permission). Empty when neither is
// possible on this file system.
class UnwritableFolder {
public:
    // Root ignores permission bits, so a non-root user drops write permission instead, and root
    // sets the immutable attribute through the FS_IOC ioctls. If the file system refuses either
    // ioctl, how_ stays kNone and Works reports false.
    explicit UnwritableFolder(const fs::path& folder) : folder_(folder) {
        if (::geteuid() != 0) {
            fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
            how_ = kPermissions;
            return;
        }
        int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // The current flags are read first, so the folder's other attributes survive the
            // change.
            flags |= FS_IMMUTABLE_FL;
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) {
                how_ = kImmutable;
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Undoes only what the constructor did, so TempDir can delete the folder afterwards.
    ~UnwritableFolder() {
        if (how_ == kPermissions) {
            fs::permissions(folder_, fs::perms::owner_all);
        } else if (how_ == kImmutable) {
            int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // Not copyable, so the destructor's restore runs only once.
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    [[nodiscard]] bool Works() const { return how_ != kNone; }

private:
    enum How { kNone, kPermissions, kImmutable };
    fs::path folder_;
    How how_ = kNone;
};

// A sandbox installation (program folder = host folder) and start-up on it.
class StartUpTest : public ::testing::Test {
protected:
    // The installation is copied to "intact" right after it is made; that copy is the state Intact
    // restores.
    void SetUp() override {
        host_ = dir_.path() / "Tessarin";
        Make();
        fs::copy(host_, dir_.path() / "intact", fs::copy_options::recursive);
        env_ = {{"HOME", (dir_.path() / "home").string()}, {"LANG", "en_US.UTF-8"}};
    }
    // Runs ExitSteps even when the test already called it.
    // ExitStepsReleaseEverythingAndMayRunTwice checks that a second run is allowed.
    void TearDown() override { ExitSteps(program_); }

    // Minor version 4 gives edition 2, as HostVersionsAndEditions shows. Language -1 leaves the
    // language to LANG, as LanguageFromTheSystemAndTheSettings shows.
    void Make(uint16_t minor = 4, int32_t language = -1, int32_t phraseMinLen = 6) {
        tools::SandboxSpec setup;
        setup.folder = host_;
        setup.minor = minor;
        setup.language = language;
        setup.phraseMinLen = phraseMinLen;
        setup.phrSeedTiming = test::kQuickPhrSeed;
        std::string error;
        ASSERT_EQ(tools::MakeSandbox(setup, error), 0) << error;
    }

    // The installation SetUp made, again, with "Language=" `language` in its
    // settings: a copy of it, since making one anew costs a PAD and a
    // passphrase file each time.
    void Intact(int32_t language = -1) {
        fs::remove_all(host_);
        fs::copy(dir_.path() / "intact", host_, fs::copy_options::recursive);
        // Only the settings file is rewritten, so each call can pick a language without building a
        // new PAD.
        test::WriteBytes(host_ / "vel.ini", tools::SandboxIniBytes(language, 6));
    }

    // Each call builds fresh options but reuses program_ and dialog_, so callers run ExitSteps
    // between starts and clear the boxes when they need to.
    int32_t Start(const fs::path& programFolder) {
        StartUpOptions options;
        options.programFolder = programFolder;
        options.environment = LookupIn(env_);
        options.forbidCoreDumps = false;
        return StartUp(program_, dialog_, options);
    }
    int32_t Start() { return Start(host_); }

    // One case of a refused start: the intact host spoilt by `damage`, the
    // start's result, then `check` while the program is as start-up left it;
    // the host goes, for the next case.
    void StartSpoilt(const std::function<void(const fs::path& host)>& damage, int32_t result,
                     const std::function<void()>& check) {
        Intact();
        damage(host_);
        // Boxes from earlier cases are cleared, so OnlyBox sees only this case's box.
        dialog_.boxes.clear();
        EXPECT_EQ(Start(), result);
        check();
        // ExitSteps runs before the host is removed, so the next case starts with an empty
        // Program.
        ExitSteps(program_);
        fs::remove_all(host_);
    }

    // The one box a refusal shows.
    const test::ScriptedDialog::Box& OnlyBox() {
        EXPECT_EQ(dialog_.boxes.size(), 1u);
        // A wrong count has already failed the test by this point. The static empty box gives the
        // caller something to compare against when no box was shown.
        static const test::ScriptedDialog::Box none;
        return dialog_.boxes.empty() ? none : dialog_.boxes.front();
    }

    test::TempDir dir_;
    fs::path host_;
    Environment env_;
    Program program_;
    test::ScriptedDialog dialog_;
};

TEST_F(StartUpTest, IntactInstallationStartsWithEverythingInPlace) {
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(dialog_.boxes.empty());
    const HostRecord& h = program_.host;
    // Folder paths carry a trailing slash, and file paths do not.
    const fs::path folder = Text(host_) + "/";
    EXPECT_EQ(h.programFolder, folder);
    EXPECT_EQ(h.hostFolder, folder);
    EXPECT_EQ(h.hostExecutable, host_ / "vel.exe");
    EXPECT_EQ(Text(h.archiveFolder), Text(host_) + "/archive/");
    EXPECT_EQ(h.padPath, host_ / "PAD");
    EXPECT_EQ(h.phrPath, host_ / "vel.phr");
    EXPECT_EQ(h.iniPath, host_ / "vel.ini");
    EXPECT_EQ(h.edition, 2);
    // These are the two sizes for edition 2. variant1Size equals kPadSize in PadCheckTest.
    EXPECT_EQ(h.variant1Size, 1097728);
    EXPECT_EQ(h.variant2Size, 3293184);
    EXPECT_EQ(program_.windowsVersionIndicator, 1);
    EXPECT_EQ(program_.catalogue.Language(), C_LANGUAGE::kEnglish);

    // The PAD identifier the engine derived is the one vel.phr was made for.
    const test::PhrContent phr = test::ParsePhrFileBytes(test::ReadBytes(host_ / "vel.phr"));
    EXPECT_EQ(program_.padRecord.id, phr.padId);
    ASSERT_TRUE(program_.engine && program_.phrFile && program_.generator && program_.recorder &&
                program_.scrawler && program_.analyzer && program_.hash);
    EXPECT_TRUE(program_.engine->PadLoaded());
    EXPECT_TRUE(program_.phrFile->Loaded());

    const cCOMrecording& g = *program_.generator;
    EXPECT_EQ(g.Port(), "");
    EXPECT_EQ(g.Baud(), 256000);
    EXPECT_EQ(g.DataBits(), 8);
    EXPECT_EQ(g.ParityEnabled(), 0);
    EXPECT_EQ(g.ParityType(), 0);
    EXPECT_EQ(g.StopBits(), 0);

    // Nothing was left behind by the write test.
    EXPECT_EQ(test::ListNames(host_),
              (std::vector<std::string>{"PAD", "vel.exe", "vel.ini", "vel.phr"}));
}

TEST_F(StartUpTest, SettingsGiveTheShortestPassphrase) {
    Make(4, -1, 10);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(program_.phraseMinLen, 10);
    EXPECT_EQ(program_.phraseMaxLen, 64);
}

TEST_F(StartUpTest, HostVersionsAndEditions) {
    struct Case {
        uint16_t major;
        uint16_t minor;
        int32_t result;
        int32_t edition;
    };
    // Only 2.3 and later 2.x versions are accepted: 2.3 is edition 1, and 2.4 and 2.10 are edition
    // 2. So 2.10 counts as later than 2.4, and minor versions compare as numbers. 2.2, 3.0 and 1.4
    // give 57 with edition 0.
    for (const Case& c : {Case{2, 2, 57, 0}, Case{3, 0, 57, 0}, Case{1, 4, 57, 0},
                          Case{2, 3, 0, 1}, Case{2, 4, 0, 2}, Case{2, 10, 0, 2}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        test::WriteBytes(host_ / "vel.exe", pe::ImageWithVersion(pe::HostRecord(c.major, c.minor)));
        // The outputs start at -1, which shows that CheckHostVersion writes them on a refusal too:
        // edition 0 and both sizes 0.
        int32_t edition = -1;
        int64_t v1 = -1;
        int64_t v2 = -1;
        EXPECT_EQ(CheckHostVersion(host_ / "vel.exe", edition, v1, v2), c.result);
        EXPECT_EQ(edition, c.edition);
        EXPECT_EQ(v1, c.result == 0 ? 1097728 : 0);
        EXPECT_EQ(v2, c.result == 0 ? 3293184 : 0);
    }
}

TEST_F(StartUpTest, HostRecognisedOnlyByAllItsVersionTexts) {
    struct Case {
        const char* name;
        const char* value;
        int32_t result;
    };
    // Each case changes one string of a record that is otherwise accepted. Only the two values
    // that still match give 0.
    const Case cases[] = {
        {"InternalName", "tessarin", 0},  // compared in upper case
        {"InternalName", "Tessarin2", 57},
        {"FileDescription", "Tessarin-Encryption", 0},
        {"FileDescription", "Encryption by Tessarin", 57},
        {"OriginalFilename", "tess.exe", 57},
        {"ProductName", "Tessarin Pro", 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        pe::VersionRecord record = pe::HostRecord(2, 4);
        for (auto& [name, value] : record.stringTables[0].values) {
            if (name == c.name) {
                value = c.value;
            }
        }
        test::WriteBytes(host_ / "vel.exe", pe::ImageWithVersion(record));
        int32_t edition = 0;
        int64_t v1 = 0;
        int64_t v2 = 0;
        EXPECT_EQ(CheckHostVersion(host_ / "vel.exe", edition, v1, v2), c.result);
    }

    // A record whose first translation has no texts is read in German.
    pe::VersionRecord german = pe::HostRecord(2, 4, 0x0407);
    german.translations.insert(german.translations.begin(), {0x0409, 1200});
    test::WriteBytes(host_ / "vel.exe", pe::ImageWithVersion(german));
    int32_t edition = 0;
    int64_t v1 = 0;
    int64_t v2 = 0;
    EXPECT_EQ(CheckHostVersion(host_ / "vel.exe", edition, v1, v2), 0);
    EXPECT_EQ(edition, 2);

    test::WriteText(host_ / "vel.exe", "not an executable");
    // A file that is not an executable gives 57, and a missing file gives 56.
    EXPECT_EQ(CheckHostVersion(host_ / "vel.exe", edition, v1, v2), 57);
    EXPECT_EQ(CheckHostVersion(host_ / "none.exe", edition, v1, v2), 56);
}

TEST_F(StartUpTest, RefusalsOfTheHostProgram) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        int32_t result;
        const char* text;
    };
    // Every refusal of the host program is a warning, shown before the engine has been made.
    const Case cases[] = {
        {"no vel.exe", [](const fs::path& h) { fs::remove(h / "vel.exe"); }, 56,
         "Please copy Keymill into the Tessarin program folder!"},
        {"version 2.2",
         [](const fs::path& h) {
             test::WriteBytes(h / "vel.exe", pe::ImageWithVersion(pe::HostRecord(2, 2)));
         },
         57, "Keymill is not compatible with the existing Tessarin installation."},
        {"version 3.0",
         [](const fs::path& h) {
             test::WriteBytes(h / "vel.exe", pe::ImageWithVersion(pe::HostRecord(3, 0)));
         },
         57, "Keymill is not compatible with the existing Tessarin installation."},
        // The version verdict comes first, even when the settings cannot be read.
        {"no vel.exe, vel.ini a folder",
         [](const fs::path& h) {
             fs::remove(h / "vel.exe");
             fs::remove(h / "vel.ini");
             fs::create_directory(h / "vel.ini");
         },
         56, "Please copy Keymill into the Tessarin program folder!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartSpoilt(c.damage, c.result, [&] {
            EXPECT_EQ(OnlyBox().text, c.text);
            EXPECT_EQ(OnlyBox().caption, "Keymill");
            EXPECT_EQ(OnlyBox().flags, MB_ICONWARNING);
            EXPECT_EQ(program_.engine, nullptr);  // refused before the engine exists
        });
    }
}

TEST_F(StartUpTest, UnreadableSettingsNameTheFileAndTheSystemError) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* error;
    };
    const Case cases[] = {
        {"a folder named vel.ini",
         [](const fs::path& ini) {
             fs::remove(ini);
             fs::create_directory(ini);
         },
         "File not found"},
        {"missing", [](const fs::path& ini) { fs::remove(ini); }, "File not found"},
        // The reader's own verdict -6 is shown as the text of 6.
        {"over 10 MiB", [](const fs::path& ini) { fs::resize_file(ini, 10 * 1024 * 1024 + 1); },
         "Overflow"},
    };
    // The settings path comes first, then the reader's message, then "System error:" and its text
    // after three \r.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartSpoilt(
            [&](const fs::path& host) { c.damage(host / "vel.ini"); }, Index(Msg::kCantLoad),
            [&] {
                // Every failure of the settings file gives the same kCantLoad result; only the
                // system error text tells the cases apart.
                EXPECT_EQ(OnlyBox().text, Text(host_ / "vel.ini") +
                                              "\r\rCan't load file.\r\r\rSystem error: " + c.error);
                EXPECT_EQ(OnlyBox().flags, MB_ICONWARNING);
            });
    }
}

TEST_F(StartUpTest, RefusalsOfThePadAndThePassphraseFile) {
    // `name` replaced by a folder, or by a link that points at itself.
    auto folderAt = [](const std::string& name) {
        return [name](const fs::path& h) {
            fs::remove(h / name);
            fs::create_directory(h / name);
        };
    };
    auto linkLoopAt = [](const std::string& name) {
        return [name](const fs::path& h) {
            fs::remove(h / name);
            fs::create_symlink(name, h / name);
        };
    };
    // Changes one field of vel.phr through the parse and write helpers, so the file is well formed
    // apart from that field.
    auto phrWith = [](auto change) {
        return [change](const fs::path& h) {
            test::PhrContent phr = test::ParsePhrFileBytes(test::ReadBytes(h / "vel.phr"));
            change(phr);
            test::WritePhrFile(h / "vel.phr", phr);
        };
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        const char* file;
        int32_t result;
        std::string text;
    };
    // Problems with the PAD or vel.phr are errors, not warnings. 74 comes with a missing file and
    // 76 with a file that cannot be loaded. 63 comes with a vel.phr that loads but does not fit:
    // wrong size, another PAD's identifier, no used entry, or an unknown format. Only vel.phr adds
    // a system error line to a 76.
    const Case cases[] = {
        {"no PAD", [](const fs::path& h) { fs::remove(h / "PAD"); }, "PAD", 74, "File not found."},
        {"short PAD", [](const fs::path& h) { fs::resize_file(h / "PAD", 3293183); }, "PAD", 76,
         "Can't load file."},
        {"no vel.phr", [](const fs::path& h) { fs::remove(h / "vel.phr"); }, "vel.phr", 74,
         "File not found."},
        {"vel.phr of 83 bytes", [](const fs::path& h) { fs::resize_file(h / "vel.phr", 83); },
         "vel.phr", 63, "The file contains incorrect entries."},
        {"vel.phr of another PAD", phrWith([](test::PhrContent& p) { p.padId[0] ^= 1; }), "vel.phr",
         63, "The file contains incorrect entries."},
        {"vel.phr without a used entry",
         phrWith([](test::PhrContent& p) { p.entries[1].used = false; }), "vel.phr", 63,
         "The file contains incorrect entries."},
        {"vel.phr in an unknown format", phrWith([](test::PhrContent& p) { p.format = 7; }),
         "vel.phr", 63, "The file contains incorrect entries."},
        {"vel.phr a folder", folderAt("vel.phr"), "vel.phr", 76,
         "Can't load file.\r\r\rSystem error: Path/file access error"},
        {"vel.phr a loop of links", linkLoopAt("vel.phr"), "vel.phr", 76,
         "Can't load file.\r\r\rSystem error: Path/file access error"},
        {"PAD a folder", folderAt("PAD"), "PAD", 76, "Can't load file."},
        {"PAD a loop of links", linkLoopAt("PAD"), "PAD", 76, "Can't load file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartSpoilt(c.damage, c.result, [&] {
            EXPECT_EQ(OnlyBox().text, Text(host_ / c.file) + "\r\r" + c.text);
            EXPECT_EQ(OnlyBox().flags, MB_ICONERROR);
        });
    }
}

TEST_F(StartUpTest, NoWriteAccessNamesTheFolder) {
    fs::create_directory(host_ / "archive");
    // The host folder and its archive folder must both be writable. Each is locked in turn, and
    // the box names the locked folder with a trailing slash.
    for (const fs::path& folder : {host_, host_ / "archive"}) {
        SCOPED_TRACE(Text(folder));
        dialog_.boxes.clear();
        UnwritableFolder locked(folder);
        if (!locked.Works()) {
            // GTEST_SKIP returns from the whole test, so the archive folder goes untested too.
            GTEST_SKIP() << "this file system cannot refuse root a new file";
        }
        EXPECT_EQ(Start(), Index(Msg::kWriteAccess));
        EXPECT_EQ(OnlyBox().text, Text(folder) + "/\r\rWrite access is required.");
        EXPECT_EQ(OnlyBox().flags, MB_ICONWARNING);
        // `locked` is released at the end of each pass, so the next pass starts with the first
        // folder writable again.
        ExitSteps(program_);
    }
}

TEST_F(StartUpTest, LanguageFromTheSystemAndTheSettings) {
    struct Case {
        const char* locale;
        int32_t setting;
        int language;
    };
    // With setting -1 the language follows LANG: de_CH gives German and fr_FR the French slot. 0
    // and 1 override LANG, while 7 is out of range and leaves LANG's English, as in LanguageTest.
    for (const Case& c : {Case{"de_CH.UTF-8", -1, C_LANGUAGE::kGerman},
                          Case{"fr_FR.UTF-8", -1, 4},  // the French slot, English texts
                          Case{"en_GB.UTF-8", 0, C_LANGUAGE::kGerman},
                          Case{"en_GB.UTF-8", 7, C_LANGUAGE::kEnglish},
                          Case{"de_DE.UTF-8", 1, C_LANGUAGE::kEnglish}}) {
        SCOPED_TRACE(std::string(c.locale) + " / Language=" + std::to_string(c.setting));
        Intact(c.setting);
        env_["LANG"] = c.locale;
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(program_.catalogue.Language(), c.language);
        ExitSteps(program_);
    }
}

TEST_F(StartUpTest, AnInterruptedInstallIsMendedAndTheUserToldInOneSentence) {
    // The staged pair, made once.
    const fs::path staged = dir_.path() / "staged";
    fs::create_directories(staged);
    const std::vector<uint8_t> newPad = test::SeededPad(77);
    // The staged names are hidden files beside the PAD. The pair is made once and copied into each
    // case's host.
    test::WriteBytes(staged / ".PAD.keymill-new", newPad);
    std::string error;
    // The passphrase file is made for the staged PAD, so the two fit together.
    ASSERT_EQ(tools::WritePhrFileFor(staged / ".PAD.keymill-new", staged / ".vel.phr.keymill-new",
                                     "new passphrase", error, test::kQuickPhrSeed),
              0)
        << error;
    struct Case {
        int32_t language;
        bool recorded;
        std::string text;
    };
    for (const Case& c :
         {Case{1, true, "An interrupted installation of a new PAD file has been completed."},
          Case{0, true,
               "Eine unterbrochene Installation einer neuen PAD-Datei wurde "
               "abgeschlossen."},
          Case{1, false,
               "An interrupted installation of a new PAD file has been undone; the "
               "previous PAD file remains in use."},
          Case{0, false,
               "Eine unterbrochene Installation einer neuen PAD-Datei wurde "
               "r\u00fcckg\u00e4ngig gemacht; die bisherige PAD-Datei bleibt in "
               "Gebrauch."}}) {
        SCOPED_TRACE(c.text);
        Intact(c.language);
        const std::vector<uint8_t> oldPad = test::ReadBytes(host_ / "PAD");
        // A new pair staged as an install leaves it, killed before the renames.
        for (const char* name : {".PAD.keymill-new", ".vel.phr.keymill-new"}) {
            fs::copy_file(staged / name, host_ / name);
        }
        // When a record's hashes match the staged pair, start-up completes the install; without a
        // record it undoes it and keeps the old PAD. Both outcomes end with one information box.
        if (c.recorded) {
            // The record is a header line, then the PAD path and its SHA-256, then the vel.phr
            // path and its SHA-256, each on a key=value line.
            const std::string record =
                "Keymill install record 1\nPAD=" + (host_ / "PAD").string() +
                "\nPAD-SHA256=" + test::Sha256Text(newPad) +
                "\nPHR=" + (host_ / "vel.phr").string() + "\nPHR-SHA256=" +
                test::Sha256Text(test::ReadBytes(host_ / ".vel.phr.keymill-new")) + "\n";
            test::WriteBytes(host_ / ".keymill-install",
                             std::vector<uint8_t>(record.begin(), record.end()));
        }
        dialog_.boxes.clear();
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(OnlyBox().text, c.text);
        EXPECT_EQ(OnlyBox().flags, MB_OK | MB_ICONINFORMATION);
        // The PAD now in place is the staged one when the install was recorded, and the old one
        // otherwise.
        EXPECT_EQ(test::ReadBytes(host_ / "PAD"), c.recorded ? newPad : oldPad);
        // Nothing hidden stays; a completed install's PAD went into the archive.
        std::vector<std::string> names = {"PAD", "archive.log", "vel.exe", "vel.ini", "vel.phr"};
        if (c.recorded) {
            // Inserting at position 1 keeps the list in byte order, since "PAD" sorts before the
            // lowercase names.
            names.insert(names.begin() + 1, "archive");
        }
        EXPECT_EQ(test::ListNames(host_), names);
        ExitSteps(program_);
        fs::remove_all(host_);
    }
}

TEST_F(StartUpTest, RefusalsSpeakTheChosenLanguage) {
    // Before the settings: the system's language.
    env_["LANG"] = "de_CH.UTF-8";
    // Without a PAD, start-up refuses with 74 before the settings are read, so de_CH gives the
    // German box.
    fs::remove(host_ / "PAD");
    EXPECT_EQ(Start(), 74);
    EXPECT_EQ(OnlyBox().text, Text(host_ / "PAD") + "\r\rDatei nicht gefunden.");
    ExitSteps(program_);

    // The French slot shows English texts.
    env_["LANG"] = "fr_FR.UTF-8";
    dialog_.boxes.clear();
    EXPECT_EQ(Start(), 74);
    EXPECT_EQ(OnlyBox().text, Text(host_ / "PAD") + "\r\rFile not found.");
    ExitSteps(program_);

    // A version refusal is shown after the settings, in their language.
    Make(2, 0);
    env_["LANG"] = "en_US.UTF-8";
    dialog_.boxes.clear();
    // Make(2, 0) builds a version 2.2 host with Language=0, so the refusal comes in German even
    // though LANG is English.
    EXPECT_EQ(Start(), 57);
    EXPECT_EQ(OnlyBox().text,
              "Keymill ist mit der vorhandenen Tessarin-Installation nicht kompatibel.");
}

// Minor 3 gives edition 1. Even though a Documents folder exists under HOME, desktop, documents
// and pictures all resolve to the host folder.
TEST_F(StartUpTest, Edition1KeepsItsDataBesideTheProgram) {
    Make(3);
    fs::create_directories(dir_.path() / "home" / "Documents");
    ASSERT_EQ(Start(), 0);
    const fs::path folder = Text(host_) + "/";
    EXPECT_EQ(program_.host.edition, 1);
    EXPECT_EQ(program_.host.hostFolder, folder);
    EXPECT_EQ(program_.host.desktop, folder);
    EXPECT_EQ(program_.host.documents, folder);
    EXPECT_EQ(program_.host.pictures, folder);
}

// A host installed by a Windows installer in a Wine prefix: the program in
// Program Files, its data in the user's roaming application data.
class WinePrefixStartUpTest : public StartUpTest {
protected:
    // vel.exe moves into Program Files, and the rest of the sandbox into the roaming folder of
    // user "tester". USER must name that user for start-up to find the data.
    void SetUp() override {
        StartUpTest::SetUp();
        const fs::path driveC = dir_.path() / "prefix" / "drive_c";
        program_folder_ = driveC / "Program Files" / "Tessarin";
        data_ = driveC / "users" / "tester" / "AppData" / "Roaming" / "Tessarin";
        fs::create_directories(program_folder_);
        fs::rename(host_ / "vel.exe", program_folder_ / "vel.exe");
        fs::create_directories(data_.parent_path());
        fs::rename(host_, data_);
        env_["USER"] = "tester";
    }
    // Start-up refuses with `message`, shown as the one warning box `text`.
    void ExpectWarning(Msg message, const std::string& text) {
        // Starts from the Program Files folder, not from host_.
        EXPECT_EQ(Start(program_folder_), Index(message));
        EXPECT_EQ(OnlyBox().text, text);
        EXPECT_EQ(OnlyBox().flags, MB_ICONWARNING);
    }
    fs::path program_folder_;
    fs::path data_;
};

TEST_F(WinePrefixStartUpTest, HostFolderIsTheRoamingFolderOfTheProgramsName) {
    ASSERT_EQ(Start(program_folder_), 0);
    EXPECT_EQ(program_.host.programFolder, Text(program_folder_) + "/");
    EXPECT_EQ(program_.host.hostFolder, Text(data_) + "/");
    EXPECT_EQ(program_.host.padPath, data_ / "PAD");
    EXPECT_EQ(program_.host.hostExecutable, program_folder_ / "vel.exe");
}

TEST_F(WinePrefixStartUpTest, MissingHostFolderMeansTheHostWasNeverUsed) {
    // Without the roaming folder, start-up warns that the host has never been used under this
    // profile.
    fs::remove_all(data_);
    ExpectWarning(Msg::kNotUsedByUser,
                  "Apparently Tessarin has not been used by the current user profile. Please start "
                  "Tessarin once to perform the initialization! Then you can use Keymill.");
}

TEST_F(WinePrefixStartUpTest, Edition1InProgramFilesIsRefused) {
    // Version 2.3 gives edition 1, which start-up refuses when the host sits in Program Files.
    test::WriteBytes(program_folder_ / "vel.exe", pe::ImageWithVersion(pe::HostRecord(2, 3)));
    ExpectWarning(Msg::kProgramFilesHost,
                  "Keymill works in the present version 2.3.x only when Tessarin was not installed "
                  "in Windows-program-folder.");
}

// An installed Keymill (its folder holds no vel.exe) and the Tessarin
// installations of the user's Wine prefixes: what start-up works for.
TEST_F(StartUpTest, InstalledKeymillFindsTessarinInTheWinePrefixes) {
    struct Installed {
        std::string prefix;  // relative to the test folder
        std::string programFiles;
    };
    struct Case {
        const char* what;
        std::vector<Installed> installed;
        bool winePrefixSet;           // WINEPREFIX names "games"
        std::deque<int32_t> answers;  // to the questions, in order
        int32_t result;
        std::string programFolder;  // relative to the test folder; "bin/": Keymill's own
        std::size_t questions;
    };
    const std::string x86 = "Program Files (x86)";
    const std::string plain = "Program Files";
    // Answers are used in order. IDYES takes the installation asked about and IDNO moves on to the
    // next. IDCANCEL, or declining every installation, ends with kNoInstallationChosen. With both
    // prefixes, the $WINEPREFIX one, "games", is asked about first.
    const Case cases[] = {
        {"none: the message to copy Keymill", {}, true, {}, 56, "bin/", 0},
        {"~/.wine only",
         {{"home/.wine", x86}},
         false,
         {},
         0,
         "home/.wine/drive_c/Program Files (x86)/Tessarin/",
         0},
        {"$WINEPREFIX only",
         {{"games", plain}},
         true,
         {},
         0,
         "games/drive_c/Program Files/Tessarin/",
         0},
        {"both prefixes, the first taken",
         {{"home/.wine", x86}, {"games", x86}},
         true,
         {IDYES},
         0,
         "games/drive_c/Program Files (x86)/Tessarin/",
         1},
        {"both prefixes, the second taken",
         {{"home/.wine", x86}, {"games", x86}},
         true,
         {IDNO, IDYES},
         0,
         "home/.wine/drive_c/Program Files (x86)/Tessarin/",
         2},
        {"both prefixes, cancelled",
         {{"home/.wine", x86}, {"games", x86}},
         true,
         {IDCANCEL},
         startup::kNoInstallationChosen,
         "",
         1},
        {"32- and 64-bit folders, both declined",
         {{"home/.wine", x86}, {"home/.wine", plain}},
         false,
         {IDNO, IDNO},
         startup::kNoInstallationChosen,
         "",
         2},
    };
    // One installed prefix per program-files folder, copied into the cases'
    // prefixes: making one costs a PAD and a passphrase file.
    test::TempDir made;
    // Builds one Wine prefix for each program-files name the first time it is needed, then reuses
    // it. Each case copies it into its own places.
    auto installedWith = [&made](const std::string& programFiles) {
        const fs::path prefix = made.path() / programFiles;
        if (!fs::exists(prefix)) {
            tools::WineSandboxPlaces places;
            std::string error;
            EXPECT_EQ(tools::MakeWineSandbox(tools::SandboxSpec{}, prefix, "ada", programFiles,
                                             places, error),
                      0)
                << error;
        }
        return prefix;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path bin = dir.path() / "bin";
        fs::create_directories(bin);
        for (const Installed& i : c.installed) {
            fs::create_directories(dir.path() / i.prefix);
            // overwrite_existing lets two installations share one prefix, as in the case with 32-
            // and 64-bit folders.
            fs::copy(installedWith(i.programFiles), dir.path() / i.prefix,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        Environment env{
            {"HOME", (dir.path() / "home").string()}, {"USER", "ada"}, {"LANG", "en_US.UTF-8"}};
        if (c.winePrefixSet) {
            env["WINEPREFIX"] = (dir.path() / "games").string();
        }
        Program program;
        test::ScriptedDialog dialog;
        dialog.boxAnswers = c.answers;
        StartUpOptions options;
        options.programFolder = bin;
        options.searchWinePrefixes = true;
        options.environment = LookupIn(env);
        options.forbidCoreDumps = false;
        EXPECT_EQ(StartUp(program, dialog, options), c.result);

        std::size_t questions = 0;
        for (const auto& box : dialog.boxes) {
            // Only yes/no/cancel questions are counted, not the refusal box of the first case.
            if (box.flags == (MB_YESNOCANCEL | MB_ICONQUESTION)) {
                ++questions;
                EXPECT_EQ(box.caption, "Keymill");
            }
        }
        EXPECT_EQ(questions, c.questions);
        if (c.result == 56) {
            ASSERT_EQ(dialog.boxes.size(), 1u);
            EXPECT_EQ(dialog.boxes[0].text,
                      "Please copy Keymill into the Tessarin program folder!");
        }
        if (!c.programFolder.empty()) {
            EXPECT_EQ(program.host.programFolder, Text(dir.path() / c.programFolder));
        }
        if (c.result == 0) {
            // The host rules apply to the folder found: data in the prefix's
            // roaming folder, which passed the write test.
            const fs::path programFiles =
                (dir.path() / c.programFolder).parent_path().parent_path();
            // programFiles is two parents above the Tessarin folder: the trailing slash makes the
            // first parent_path drop only the empty last name.
            const fs::path driveC = programFiles.parent_path();
            EXPECT_EQ(program.host.programFiles, Text(programFiles) + "/");
            EXPECT_EQ(program.host.hostFolder,
                      Text(driveC / "users/ada/AppData/Roaming/Tessarin") + "/");
            EXPECT_EQ(program.host.edition, 2);
        }
        ExitSteps(program);
    }
}

TEST_F(StartUpTest, KeymillBesideVelExeOrGivenAFolderDoesNotSearch) {
    // A Tessarin in ~/.wine as well; the rule for the program's own folder
    // comes first, and a folder named on the command line is not searched past.
    tools::WineSandboxPlaces places;
    std::string error;
    ASSERT_EQ(tools::MakeWineSandbox(tools::SandboxSpec{}, dir_.path() / "home" / ".wine", "ada",
                                     "Program Files (x86)", places, error),
              0)
        << error;
    env_["USER"] = "ada";
    StartUpOptions options;
    options.programFolder = host_;
    options.searchWinePrefixes = true;
    options.environment = LookupIn(env_);
    options.forbidCoreDumps = false;
    // Keymill's own folder holds vel.exe, so no search is made even though searching is allowed.
    ASSERT_EQ(StartUp(program_, dialog_, options), 0);
    EXPECT_EQ(program_.host.programFolder, Text(host_) + "/");
    ExitSteps(program_);

    fs::create_directories(dir_.path() / "empty");
    options.programFolder = dir_.path() / "empty";
    // With searching off, a folder without vel.exe is refused with the copy message, even though
    // ~/.wine holds an installation.
    options.searchWinePrefixes = false;
    EXPECT_EQ(StartUp(program_, dialog_, options), Index(Msg::kCopyIntoHostFolder));
    EXPECT_EQ(OnlyBox().text, "Please copy Keymill into the Tessarin program folder!");
}

TEST(InstallationChoice, QuestionListsEveryInstallationInTheUsersLanguage) {
    const std::vector<fs::path> found = {"/home/ada/.wine/drive_c/Program Files (x86)/Tessarin/",
                                         "/home/ada/.wine/drive_c/Program Files/Tessarin/"};
    // Index 1 picks the second path for the closing question. Every found path is listed first,
    // each after a \r.
    EXPECT_EQ(InstallationQuestion(found, 1, C_LANGUAGE::kEnglish),
              "Tessarin is installed in more than one place:\r"
              "\r/home/ada/.wine/drive_c/Program Files (x86)/Tessarin/"
              "\r/home/ada/.wine/drive_c/Program Files/Tessarin/\r"
              "\rShall Keymill work with the installation in"
              "\r/home/ada/.wine/drive_c/Program Files/Tessarin/?");
    // The German question puts the chosen path before "arbeiten?", on a line of its own.
    EXPECT_EQ(InstallationQuestion(found, 0, C_LANGUAGE::kGerman),
              "Tessarin ist an mehreren Orten installiert:\r"
              "\r/home/ada/.wine/drive_c/Program Files (x86)/Tessarin/"
              "\r/home/ada/.wine/drive_c/Program Files/Tessarin/\r"
              "\rSoll Keymill mit der Installation in"
              "\r/home/ada/.wine/drive_c/Program Files (x86)/Tessarin/\rarbeiten?");
}

TEST_F(StartUpTest, ExitStepsReleaseEverythingAndMayRunTwice) {
    // After ExitSteps the buffers and the passphrase are empty, every component pointer is null,
    // and the catalogue returns no texts. A second call must not fail.
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(program_.padBuffer.Resize(1000), 0);
    ASSERT_EQ(program_.fileBuffer.Resize(10), 0);
    ASSERT_EQ(program_.firstPassphrase.Set("secret passphrase"), 0);
    ExitSteps(program_);
    EXPECT_TRUE(program_.padBuffer.empty());
    EXPECT_TRUE(program_.fileBuffer.empty());
    EXPECT_TRUE(program_.firstPassphrase.Empty());
    EXPECT_EQ(program_.generator, nullptr);
    EXPECT_EQ(program_.recorder, nullptr);
    EXPECT_EQ(program_.scrawler, nullptr);
    EXPECT_EQ(program_.analyzer, nullptr);
    EXPECT_EQ(program_.hash, nullptr);
    EXPECT_EQ(program_.phrFile, nullptr);
    EXPECT_EQ(program_.engine, nullptr);
    EXPECT_EQ(program_.catalogue.Text(74), "");
    ExitSteps(program_);
}

TEST(WriteTest, ProbeFileName) {
    // The name is a dot, "~" in place of the stem's first letter with the extension dropped, then
    // date and time, then seconds since midnight with the milliseconds. 23:59:59.500 gives
    // 86399.5, and 00:00:01.000 gives 1 with no fraction.
    LocalTime t{2024, 1, 31, 23, 59, 59, 500};
    EXPECT_EQ(WriteTestFileName("keymill", t), ".~eymill_20240131_235959_86399.5.tmp");
    EXPECT_EQ(WriteTestFileName("Keymill.exe", t), ".~eymill_20240131_235959_86399.5.tmp");
    t = LocalTime{2025, 7, 4, 0, 0, 1, 0};
    EXPECT_EQ(WriteTestFileName("keymill", t), ".~eymill_20250704_000001_1.tmp");
}

TEST(WriteTest, CreatesAndRemovesItsProbe) {
    test::TempDir dir;
    // 1 means a probe was created and removed, and trailing slashes on the folder path are
    // accepted.
    EXPECT_EQ(WriteTest(dir.path()), 1);
    EXPECT_EQ(WriteTest(Text(dir.path()) + "//"), 1);
    EXPECT_TRUE(test::ListNames(dir.path()).empty());

    // A file, a missing folder and an empty path each give 0, and no probe is left behind.
    test::WriteText(dir / "file", "x");
    EXPECT_EQ(WriteTest(dir / "file"), 0);  // a regular file where a folder is expected
    EXPECT_EQ(WriteTest(dir / "missing"), 0);
    EXPECT_EQ(WriteTest(""), 0);
    EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"file"});
}

}  // namespace
}  // namespace keymill
