// keymill-cli generate end to end: sandbox installations, every source, both
// variants, and the new PAD, passphrase file and archive checked afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/InstanceHolder.h"
#include "app/cli/CmdGenerate.h"
#include "host/PassphraseInstall.h"
#include "keymaterial/BufferSha256.h"
#include "keymaterial/VelScEngine.h"
#include "platform/SingleInstance.h"
#include "sources/WavFile.h"
#include "tests/app/GenerateFixture.h"
#include "tests/sources/AlsaTestHome.h"
#include "tests/support/FifoFile.h"
#include "tests/support/HostFixtures.h"
#include "tests/support/QuickTiming.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixtures.h"
#include "tools/GeneratorSim.h"
#include "tools/Sandbox.h"

namespace keymill::cli {
namespace {

namespace fs = std::filesystem;

// Variant 1 replaces only the last kVariant1Size bytes of a kPadSize PAD; the first
// kKeptByVariant1 bytes stay as they were, as ExpectInstalled checks.
constexpr std::size_t kPadSize = 3293184;
constexpr std::size_t kVariant1Size = 1097728;
constexpr std::size_t kKeptByVariant1 = kPadSize - kVariant1Size;  // 2,195,456
const std::string kPassphrase = "correct horse battery staple";

// Produces the SHA-256 text of a buffer, the form the archive uses for its folder names.
std::string Sha256Of(const std::vector<uint8_t>& bytes) {
    C_BUFFER_SHA256 hasher;
    hasher.Reset();
    std::array<uint8_t, kSha256DigestSize> digest{};
    EXPECT_EQ(hasher.HashBuffer(bytes, digest), 0);
    return C_BUFFER_SHA256::DigestText(digest);
}

using test::FactsOf;
using test::PadFacts;

// Each test gets a fresh sandbox installation in a temporary folder, with a PAD and a vel.phr made
// for "old passphrase". Their bytes are saved so that every run can be compared with what was
// there before.
class GenerateTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = dir_.path() / "Tessarin";
        tools::SandboxSpec setup;
        setup.folder = host_;
        setup.passphrase = "old passphrase";
        setup.phrSeedTiming = test::kQuickPhrSeed;
        std::string error;
        ASSERT_EQ(tools::MakeSandbox(setup, error), 0) << error;
        oldPad_ = test::ReadBytes(host_ / "PAD");
        oldPhr_ = test::ReadBytes(host_ / "vel.phr");
    }

    // These options let generate run unattended in the sandbox: yes answers the security question,
    // the quick timings shorten every wait, and the environment points at a sandbox home. Only
    // variant 2 reads its passphrase from standard input.
    GenerateOptions Options(int32_t variant) const {
        GenerateOptions o;
        o.programDir = host_;
        o.variant = variant;
        o.yes = true;
        o.passphraseStdin = variant == 2;
        // The process id makes the single-instance name differ between test processes that run at
        // the same time.
        o.instanceName = "keymill-test-generate-" + std::to_string(::getpid());
        o.forbidCoreDumps = false;
        o.generatorTiming = test::kQuickGenerator;
        o.scrawlerTiming = test::kQuickScrawler;
        o.timing = test::kQuickGeneration;
        o.phrSeedTiming = test::kQuickPhrSeed;
        o.environment = test::SandboxEnvironment(dir_.path() / "home");
        return o;
    }

    int Run(const GenerateOptions& o, const std::string& input = kPassphrase + "\n") {
        std::istringstream in(input);
        // err_ is cleared first, so each run's messages are checked on their own.
        err_.str("");
        return RunGenerate(o, in, err_);
    }

    // The host after a successful generation: the new PAD in place, the
    // passphrase file fitted to it, and both PADs kept in the archive.
    std::vector<uint8_t> ExpectInstalled(int32_t variant) {
        const std::vector<uint8_t> pad = test::ReadBytes(host_ / "PAD");
        EXPECT_EQ(pad.size(), kPadSize);
        // Variant 1 must keep the leading bytes and change the rest; variant 2 must change the PAD
        // as a whole.
        if (variant == 1) {
            EXPECT_TRUE(std::equal(pad.begin(), pad.begin() + kKeptByVariant1, oldPad_.begin()))
                << "Variant 1 keeps the first 2,195,456 bytes";
            EXPECT_FALSE(std::equal(pad.begin() + kKeptByVariant1, pad.end(),
                                    oldPad_.begin() + kKeptByVariant1));
        } else {
            EXPECT_NE(pad, oldPad_);
        }

        const PadFacts facts = FactsOf(host_ / "PAD", kPassphrase);
        const test::PhrContent phr = test::ParsePhrFileBytes(test::ReadBytes(host_ / "vel.phr"));
        const test::PhrContent before = test::ParsePhrFileBytes(oldPhr_);
        EXPECT_EQ(phr.padId, facts.id);
        // For entries A to H, variant 1 leaves every entry as it was. Variant 2 leaves only entry
        // B in use, and it holds the new PAD's check value.
        for (std::size_t e = 0; e < 8; ++e) {
            SCOPED_TRACE("entry " + std::string(1, static_cast<char>('A' + e)));
            if (variant == 1) {
                EXPECT_EQ(phr.entries[e].used, before.entries[e].used);
                EXPECT_EQ(phr.entries[e].value, before.entries[e].value);
            } else {
                EXPECT_EQ(phr.entries[e].used, e == 1);
                if (e == 1) {
                    EXPECT_EQ(phr.entries[e].value, facts.checkValue);
                }
            }
        }

        // The archive must hold exactly the old and the new PAD, each under its SHA-256 folder;
        // ListNames is compared with the sorted pair.
        std::vector<std::string> kept = {Sha256Of(oldPad_), Sha256Of(pad)};
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(test::ListNames(host_ / "archive"), kept);
        EXPECT_EQ(test::ReadBytes(host_ / "archive" / Sha256Of(pad) / "PAD"), pad);
        EXPECT_NE(err_.str().find("The new PAD file was successfully created."), std::string::npos)
            << err_.str();
        return pad;
    }

    void ExpectUnchanged() {
        EXPECT_EQ(test::ReadBytes(host_ / "PAD"), oldPad_);
        EXPECT_EQ(test::ReadBytes(host_ / "vel.phr"), oldPhr_);
        EXPECT_EQ(err_.str().find("successfully created"), std::string::npos);
    }

    test::TempDir dir_;
    fs::path host_;
    std::vector<uint8_t> oldPad_;
    std::vector<uint8_t> oldPhr_;
    std::ostringstream err_;
};

TEST_F(GenerateTest, PreparedMultimediaFileBothVariants) {
    test::WriteBytes(dir_ / "media.bin", test::SeededBytes(5, 300000));
    GenerateOptions o = Options(2);
    o.file = dir_ / "media.bin";
    // Entry and confirmation on two lines.
    ASSERT_EQ(Run(o, kPassphrase + "\n" + kPassphrase + "\n"), 0) << err_.str();
    // This run's PAD and passphrase file become the baseline for the variant 1 run. The archive is
    // emptied so that it again holds exactly two PADs afterwards.
    oldPad_ = ExpectInstalled(2);
    oldPhr_ = test::ReadBytes(host_ / "vel.phr");
    fs::remove_all(host_ / "archive");

    test::WriteBytes(dir_ / "media.bin", test::SeededBytes(6, 300000));
    GenerateOptions v1 = Options(1);
    v1.file = dir_ / "media.bin";
    ASSERT_EQ(Run(v1), 0) << err_.str();
    ExpectInstalled(1);
}

TEST_F(GenerateTest, ActivatedRandomNumberFileBecomesThePad) {
    // The file is 5,000 bytes longer than variant 1 needs; only its first kVariant1Size bytes end
    // up in the PAD, as the replaced tail.
    const std::vector<uint8_t> random = test::SeededBytes(11, kVariant1Size + 5000);
    test::WriteBytes(dir_ / "random.bin", random);
    GenerateOptions o = Options(1);
    o.file = dir_ / "random.bin";
    o.activate = true;
    ASSERT_EQ(Run(o), 0) << err_.str();
    const std::vector<uint8_t> pad = ExpectInstalled(1);
    // The activated file's bytes appear unchanged in the replaced part of the PAD.
    EXPECT_TRUE(std::equal(pad.begin() + kKeptByVariant1, pad.end(), random.begin()));
}

TEST_F(GenerateTest, ALinkedPadIsRenewedWhereItLiesInBothVariants) {
    // The PAD kept elsewhere and reached through a link: each variant writes
    // the new PAD into the file the link names, and the link stays.
    const fs::path elsewhere = dir_.path() / "keys" / "PAD";
    fs::create_directories(elsewhere.parent_path());
    // The PAD is moved out of the host folder, and a symbolic link to it takes its place.
    fs::rename(host_ / "PAD", elsewhere);
    fs::create_symlink(elsewhere, host_ / "PAD");
    for (int32_t variant : {2, 1}) {
        SCOPED_TRACE("Variant " + std::to_string(variant));
        const std::vector<uint8_t> random = test::SeededBytes(30 + variant, kPadSize + 5000);
        test::WriteBytes(dir_ / "random.bin", random);
        GenerateOptions o = Options(variant);
        o.file = dir_ / "random.bin";
        o.activate = true;
        ASSERT_EQ(Run(o), 0) << err_.str();
        // The link survives and still names the same target, and the new PAD was written into that
        // target.
        EXPECT_TRUE(fs::is_symlink(host_ / "PAD"));
        EXPECT_EQ(fs::read_symlink(host_ / "PAD"), elsewhere);
        const std::vector<uint8_t> pad = ExpectInstalled(variant);
        EXPECT_EQ(test::ReadBytes(elsewhere), pad);
        // Nothing else is left beside the target, only the PAD itself.
        EXPECT_EQ(test::ListNames(elsewhere.parent_path()), std::vector<std::string>{"PAD"});
        // The new PAD and passphrase file become the baseline for the next variant.
        oldPad_ = pad;
        oldPhr_ = test::ReadBytes(host_ / "vel.phr");
        fs::remove_all(host_ / "archive");
    }
}

TEST_F(GenerateTest, ActivatedWavFileGivesItsSamplesLowBytes) {
    // Whole seconds of samples, as many as a full PAD needs.
    const std::vector<uint8_t> low = test::SeededBytes(12, 3307500);
    test::WriteBytes(dir_ / "noise.wav", test::LevelledWav(low));
    GenerateOptions o = Options(2);
    o.file = dir_ / "noise.wav";
    o.activate = true;
    ASSERT_EQ(Run(o), 0) << err_.str();
    const std::vector<uint8_t> pad = ExpectInstalled(2);
    // Variant 2 fills the whole PAD with the first kPadSize low bytes of the samples.
    EXPECT_TRUE(std::equal(pad.begin(), pad.end(), low.begin()));
}

TEST_F(GenerateTest, HardwareGeneratorOnASerialLine) {
    tools::GeneratorSim sim;
    std::string error;
    ASSERT_TRUE(sim.Open(error)) << error;
    sim.Start();
    GenerateOptions o = Options(1);
    o.port = sim.SlavePath();
    // Non-default serial settings are used on the port that the simulator serves.
    o.baud = 115200;
    o.parity = "even";
    o.stopBits = "2";
    ASSERT_EQ(Run(o), 0) << err_.str();
    const std::vector<uint8_t> pad = ExpectInstalled(1);
    const std::vector<uint8_t> stream = sim.Stream();
    ASSERT_GE(stream.size(), kVariant1Size);
    // The PAD's replaced tail equals the start of the simulator's stream.
    EXPECT_TRUE(std::equal(pad.begin() + kKeptByVariant1, pad.end(), stream.begin()));
    const auto commands = sim.Commands();
    // The go command must be among the commands the simulator received.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "#rnd go#"), commands.end());
}

TEST_F(GenerateTest, SoundCardNoiseIsRecordedAndMixed) {
    test::AlsaTestHome alsa(test::NoiseSpelling(test::SeededBytes(13, kVariant1Size)));
    GenerateOptions o = Options(1);
    o.sound = true;
    ASSERT_EQ(Run(o), 0) << err_.str();
    ExpectInstalled(1);
}

TEST_F(GenerateTest, RefusalsLeaveTheInstallationAlone) {
    test::WriteBytes(dir_ / "small.bin", test::SeededBytes(3, 1000));
    test::WriteBytes(dir_ / "media.bin", test::SeededBytes(4, 100000));
    test::FifoFile fifo(dir_ / "pipe.bin");
    ASSERT_TRUE(fifo.ok());
    struct Case {
        const char* name;
        std::function<void(GenerateOptions&)> change;
        std::string input;
        const char* message;
    };
    const Case cases[] = {
        {"variant 2 without a passphrase",
         [&](GenerateOptions& o) {
             o.variant = 2;
             o.passphraseStdin = false;
         },
         "", "give --passphrase-stdin"},
        {"no passphrase on standard input",
         [&](GenerateOptions& o) {
             o.variant = 2;
             o.passphraseStdin = true;
         },
         "", "No passphrase on standard input."},
        {"two entries that differ",
         [&](GenerateOptions& o) {
             o.variant = 2;
             o.passphraseStdin = true;
         },
         kPassphrase + "\n" + kPassphrase + "!\n", "The two entries do not match."},
        {"a passphrase too short",
         [&](GenerateOptions& o) {
             o.variant = 2;
             o.passphraseStdin = true;
         },
         "abc\n", "The passphrase must be at least 6 characters long!"},
        {"security question answered No", [&](GenerateOptions& o) { o.yes = false; }, "",
         "--yes answers the security question"},
        {"two sources", [&](GenerateOptions& o) { o.sound = true; }, "", "Give exactly one source"},
        {"no such program folder", [&](GenerateOptions& o) { o.programDir /= "nowhere"; }, "",
         "No such program folder"},
        {"no such file", [&](GenerateOptions& o) { o.file = dir_ / "none.bin"; }, "",
         "No such file: "},
        {"a pipe", [&](GenerateOptions& o) { o.file = fifo.path(); }, "", "Not a regular file: "},
        {"a pipe, activated",
         [&](GenerateOptions& o) {
             o.file = fifo.path();
             o.activate = true;
         },
         "", "Not a regular file: "},
        {"activated file too small",
         [&](GenerateOptions& o) {
             o.file = dir_ / "small.bin";
             o.activate = true;
         },
         "", "The file is too small.\n\nRequired minimum size: 1,097,728 Bytes"},
        {"port not offered",
         [&](GenerateOptions& o) {
             // The file is cleared so that the unoffered port is the only source.
             o.file.clear();
             o.port = (dir_ / "ttyNone").string();
         },
         "", "The port "},
        {"no host program", [&](GenerateOptions&) { fs::remove(host_ / "vel.exe"); }, "",
         "Please copy Keymill into the Tessarin program folder!"},
    };
    // A command line that cannot work is a usage error, as everywhere.
    const std::set<std::string> usageErrors = {"variant 2 without a passphrase", "two sources",
                                               "no such program folder"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GenerateOptions o = Options(1);
        // Every case starts from a valid file source and is refused for its own change alone; "two
        // sources" adds the sound card to this file.
        o.file = dir_ / "media.bin";
        c.change(o);
        const bool usage = usageErrors.count(c.name) != 0;
        EXPECT_EQ(Run(o, c.input), usage ? 2 : 1);
        if (usage) {
            // A usage error begins with the program prefix.
            EXPECT_EQ(err_.str().find("keymill-cli: "), 0u) << err_.str();
        }
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        // Every refusal must leave PAD and vel.phr exactly as they were.
        ExpectUnchanged();
    }
}

// Without --program-dir the Tessarin of the user's Wine prefixes is used when
// there is exactly one; otherwise the user is told what to name.
TEST_F(GenerateTest, WithoutProgramDirTheWinePrefixesAreSearched) {
    test::WriteBytes(dir_ / "media.bin", test::SeededBytes(7, 300000));
    const fs::path home = dir_.path() / "home";
    const fs::path games = dir_.path() / "games";
    GenerateOptions o = Options(1);
    o.programDir.clear();
    o.file = dir_ / "media.bin";
    // Only HOME, WINEPREFIX, USER and LANG have values; every other variable is absent.
    o.environment = [home, games](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME") {
            return home.string();
        }
        if (name == "WINEPREFIX") {
            return games.string();
        }
        if (name == "USER") {
            return "ada";
        }
        return name == "LANG" ? std::optional<std::string>("en_US.UTF-8") : std::nullopt;
    };

    // Neither prefix holds an installation yet, and the message names both of them, WINEPREFIX
    // first.
    EXPECT_EQ(Run(o), 1);
    EXPECT_EQ(err_.str(), "No Tessarin installation found in the Wine prefixes " + games.string() +
                              "/, " + home.string() +
                              "/.wine/; name its folder with "
                              "--program-dir.\n");

    tools::WineSandboxPlaces places;
    std::string error;
    // An installation under Program Files (x86) in the home prefix is now the only one, so it is
    // found and used.
    ASSERT_EQ(tools::MakeWineSandbox(tools::SandboxSpec{}, home / ".wine", "ada",
                                     "Program Files (x86)", places, error),
              0)
        << error;
    const std::vector<uint8_t> before = test::ReadBytes(places.hostFolder / "PAD");
    ASSERT_EQ(Run(o), 0) << err_.str();
    EXPECT_EQ(err_.str().rfind("Tessarin found in " + places.programFolder.string() + "/\n", 0), 0u)
        << err_.str();
    const std::vector<uint8_t> after = test::ReadBytes(places.hostFolder / "PAD");
    EXPECT_EQ(after.size(), before.size());
    // Same size but different bytes, so a new PAD was installed there.
    EXPECT_NE(after, before);

    tools::WineSandboxPlaces second;
    // A second installation in the WINEPREFIX prefix makes the choice ambiguous, so the run
    // refuses and lists both.
    ASSERT_EQ(
        tools::MakeWineSandbox(tools::SandboxSpec{}, games, "ada", "Program Files", second, error),
        0)
        << error;
    EXPECT_EQ(Run(o), 1);
    EXPECT_EQ(err_.str(),
              "Tessarin is installed in more than one place; name one with --program-dir:\n  " +
                  second.programFolder.string() + "/\n  " + places.programFolder.string() + "/\n");
    // The refused run left the first installation's PAD exactly as the previous run had made it.
    EXPECT_EQ(test::ReadBytes(places.hostFolder / "PAD"), after);
}

// Another generate for any installation holds the lock: the second one says
// so on standard error, naming it and its folder, and changes nothing.
TEST_F(GenerateTest, ASecondGenerateNamesTheRunningOne) {
    test::WriteBytes(dir_ / "media.bin", test::SeededBytes(8, 300000));
    GenerateOptions o = Options(1);
    o.file = dir_ / "media.bin";
    SingleInstance running;
    // The test holds the lock under the name the run will use, recorded as another generate for
    // /srv/Other/.
    ASSERT_TRUE(
        running.Acquire(o.instanceName, InstanceHolderRecord(kGenerateFrontEnd, "/srv/Other/")));
    EXPECT_EQ(Run(o), 1);
    EXPECT_NE(err_.str().find("keymill-cli generate is making a new PAD for the installation in "
                              "/srv/Other/."),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(err_.str().find("show its window"), std::string::npos) << err_.str();
    ExpectUnchanged();
}

// A person at a terminal is asked: the passphrase twice (unseen), and the
// security question as y/N with No as the default.
TEST_F(GenerateTest, OnATerminalThePassphraseAndTheQuestionAreAsked) {
    test::WriteBytes(dir_ / "media.bin", test::SeededBytes(7, 300000));
    GenerateOptions o = Options(2);
    o.file = dir_ / "media.bin";
    o.terminal = true;
    o.passphraseStdin = false;
    // This is a terminal session with neither yes nor passphrase-stdin set, so both passphrases
    // and the answer are read as lines from the input.
    o.yes = false;

    // An empty answer is No: nothing changes.
    EXPECT_EQ(Run(o, kPassphrase + "\n" + kPassphrase + "\n\n"), 1);
    const std::string asked = err_.str();
    // Prompts go to the error stream in this order: entry, repetition, then the question.
    const std::size_t entry = asked.find("New passphrase: \n");
    const std::size_t again = asked.find("Repeat the passphrase: \n");
    const std::size_t question = asked.find("Replace the PAD? [y/N] ");
    EXPECT_NE(entry, std::string::npos) << asked;
    EXPECT_LT(entry, again);
    EXPECT_LT(again, question);
    EXPECT_EQ(asked.find(kPassphrase), std::string::npos) << "the passphrase is never shown";
    EXPECT_NE(asked.find("keymill-cli: The current PAD was kept.\n"), std::string::npos) << asked;
    ExpectUnchanged();

    // --passphrase-stdin on a terminal asks the same way; "y" replaces the PAD.
    o.passphraseStdin = true;
    // This time the answer "y" lets the replacement go ahead.
    ASSERT_EQ(Run(o, kPassphrase + "\n" + kPassphrase + "\ny\n"), 0) << err_.str();
    EXPECT_NE(err_.str().find("Repeat the passphrase: "), std::string::npos);
    ExpectInstalled(2);
}

TEST_F(GenerateTest, InterruptCancelsTheTransferAndInstallsNothing) {
    tools::GeneratorSimConfig config;
    // At 400,000 bytes a second the 1,097,728 bytes of variant 1 take about 2.7 seconds, which
    // leaves time to interrupt after 20,000 bytes.
    config.bytesPerSecond = 400000;
    tools::GeneratorSim sim(config);
    std::string error;
    ASSERT_TRUE(sim.Open(error)) << error;
    sim.Start();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        // The loop waits until 20,000 bytes have streamed or the run has already ended.
        while (!done.load() && sim.StreamedCount() < 20000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // done keeps the thread from signalling after RunGenerate has returned; kill to the
        // process's own id delivers SIGINT to the whole process.
        if (!done.load()) {
            ::kill(::getpid(), SIGINT);
        }
    });
    GenerateOptions o = Options(1);
    o.port = sim.SlavePath();
    EXPECT_EQ(Run(o), 1);
    done.store(true);
    interrupter.join();
    EXPECT_NE(err_.str().find("Interrupted; nothing was installed."), std::string::npos)
        << err_.str();
    ExpectUnchanged();
}

TEST_F(GenerateTest, SilentGeneratorEndsTheTransferWithItsMessage) {
    tools::GeneratorSimConfig config;
    // The simulator goes quiet after 20,000 bytes, and the silence limit set below ends the
    // transfer soon after.
    config.stopAfter = 20000;
    tools::GeneratorSim sim(config);
    std::string error;
    ASSERT_TRUE(sim.Open(error)) << error;
    sim.Start();
    GenerateOptions o = Options(1);
    o.port = sim.SlavePath();
    o.generatorTiming = test::kQuickSilenceLimit;
    EXPECT_EQ(Run(o), 1);
    EXPECT_NE(err_.str().find("The data reception is interrupted or the data reception is not "
                              "possible with the connection settings."),
              std::string::npos)
        << err_.str();
    ExpectUnchanged();
}

// A generator that sticks on one value mid-stream: the health tests end the
// transfer within seconds of the sticking, with their own message, and
// nothing is installed. At 400,000 bytes a second the whole PAD would take
// almost three seconds more.
TEST_F(GenerateTest, StuckGeneratorEndsTheTransferWithinSeconds) {
    tools::GeneratorSimConfig config;
    config.bytesPerSecond = 400000;
    config.stickAfter = 20000;
    config.stickValue = 0x5A;
    tools::GeneratorSim sim(config);
    std::string error;
    ASSERT_TRUE(sim.Open(error)) << error;
    sim.Start();
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point stuck{};
    std::thread watcher([&] {
        // The thread records when the simulator starts sending the stuck value; if the run ends
        // first, the time is taken at that point instead.
        while (!done.load() && sim.StreamedCount() < config.stickAfter) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stuck = std::chrono::steady_clock::now();
    });
    GenerateOptions o = Options(1);
    o.port = sim.SlavePath();
    EXPECT_EQ(Run(o), 1);
    const auto ended = std::chrono::steady_clock::now();
    done.store(true);
    watcher.join();
    // Under five seconds pass from sticking to the end of the run, and fewer bytes stream than
    // variant 1 needs, so the transfer was cut short.
    EXPECT_LT(ended - stuck, std::chrono::seconds(5));
    EXPECT_LT(sim.StreamedCount(), kVariant1Size);
    EXPECT_NE(err_.str().find("The random source delivers a constant signal"), std::string::npos)
        << err_.str();
    ExpectUnchanged();
}

// A sound input that gives a flat line (the device plays silence after its
// first second): stopped by the health tests, nothing installed.
TEST_F(GenerateTest, SilentSoundInputIsStoppedByTheHealthTests) {
    test::AlsaTestHome alsa(std::vector<int16_t>(22050, 0x0101));
    GenerateOptions o = Options(1);
    o.sound = true;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(o), 1);
    // One second is thrown away and the next is the first one tested.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_NE(err_.str().find("The random source delivers a constant signal"), std::string::npos)
        << err_.str();
    ExpectUnchanged();
}

}  // namespace
}  // namespace keymill::cli
