// A generation killed before each of its file changes in turn, as a power
// loss or SIGKILL would stop it: the run goes on in a forked child that ends
// with _exit at the chosen change, abandoning every open file and temporary
// name. Starting again must then find a whole installation: the old PAD or the
// new one byte for byte, the passphrase file that belongs to it, an archive
// that passes its check, no hidden file of ours anywhere, and a next
// generation that succeeds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <sstream>

#include "app/cli/CmdGenerate.h"
#include "host/ArchiveCheck.h"
#include "host/PassphraseInstall.h"
#include "keymaterial/VelScEngine.h"
#include "platform/File.h"
#include "tests/app/GenerateFixture.h"
#include "tests/support/HostFixtures.h"
#include "tests/support/QuickTiming.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"
#include "tools/Sandbox.h"

namespace keymill::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPadSize = 3293184;
constexpr std::size_t kVariant1Size = 1097728;
constexpr int kKilled = 86;
const std::string kOldPassphrase = "old passphrase";
const std::string kNewPassphrase = "correct horse battery staple";

std::atomic<int> g_changes{0};
std::atomic<int> g_killAt{0};

void CountingHook(std::string_view, const fs::path&) {
    ++g_changes;
}

void KillingHook(std::string_view, const fs::path&) {
    if (++g_changes == g_killAt.load()) {
        ::_exit(kKilled);
    }
}

using test::FactsOf;
using test::PadFacts;

// Every hidden name under `folder`, at any depth.
std::vector<std::string> HiddenNames(const fs::path& folder) {
    std::vector<std::string> hidden;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().front() == '.') {
            hidden.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    return hidden;
}

class InterruptedGeneration : public ::testing::TestWithParam<int32_t> {
  protected:
    void SetUp() override {
        template_ = dir_.path() / "template";
        tools::SandboxSpec setup;
        setup.folder = template_;
        setup.passphrase = kOldPassphrase;
        std::string error;
        ASSERT_EQ(tools::MakeSandbox(setup, error), 0) << error;
        oldPad_ = test::ReadBytes(template_ / "PAD");
        oldPhr_ = test::ParsePhrFileBytes(test::ReadBytes(template_ / "vel.phr"));
        const std::size_t size = GetParam() == 1 ? kVariant1Size : kPadSize;
        random_ = test::SeededBytes(21, size + 4000);
        test::WriteBytes(dir_ / "random.bin", random_);
        newPad_ = oldPad_;
        std::copy(random_.begin(), random_.begin() + static_cast<long>(size),
                  newPad_.end() - static_cast<long>(size));
        // The identifier and check value follow from a PAD's bytes and the
        // passphrase, so each PAD's are derived once, not at every point.
        oldFacts_ = FactsOf(template_ / "PAD", kOldPassphrase);
        test::WriteBytes(dir_ / "new.pad", newPad_);
        newFacts_ = FactsOf(dir_ / "new.pad", GetParam() == 1 ? kOldPassphrase : kNewPassphrase);
    }

    GenerateOptions Options(const fs::path& host, bool yes) const {
        GenerateOptions o;
        o.programDir = host;
        o.variant = GetParam();
        o.yes = yes;
        o.passphraseStdin = GetParam() == 2;
        o.file = dir_ / "random.bin";
        o.activate = true;
        o.instanceName = "keymill-test-interrupted-" + std::to_string(::getpid());
        o.forbidCoreDumps = false;
        o.timing = test::kQuickGeneration;
        o.environment = test::SandboxEnvironment(dir_.path() / "home");
        return o;
    }

    static int Generate(const GenerateOptions& o, std::string& log) {
        std::istringstream in(kNewPassphrase + "\n");
        std::ostringstream err;
        const int code = RunGenerate(o, in, err);
        log = err.str();
        return code;
    }

    fs::path FreshHost(const std::string& name) const {
        const fs::path host = dir_.path() / name;
        fs::copy(template_, host, fs::copy_options::recursive);
        return host;
    }

    // The file changes of one whole generation.
    int CountChanges() {
        const fs::path host = FreshHost("count");
        g_changes = 0;
        SetFileChangeHook(CountingHook);
        std::string log;
        const int code = Generate(Options(host, true), log);
        SetFileChangeHook(nullptr);
        EXPECT_EQ(code, 0) << log;
        EXPECT_EQ(test::ReadBytes(host / "PAD"), newPad_);
        fs::remove_all(host);
        return g_changes.load();
    }

    // What is wrong with the installed pair: it must be the old PAD with its
    // own passphrase file, or the new PAD with the one fitted to it. `isNew`
    // tells which it was.
    std::vector<std::string> PairProblems(const fs::path& host, bool& isNew) const {
        std::vector<std::string> problems;
        const std::vector<uint8_t> pad = test::ReadBytes(host / "PAD");
        const bool isOld = pad == oldPad_;
        isNew = !isOld && pad == newPad_;
        if (!isOld && !isNew) {
            return {"PAD is neither the old nor the new one"};
        }
        const test::PhrContent phr = test::ParsePhrFileBytes(test::ReadBytes(host / "vel.phr"));
        const bool keepsEntries = isOld || GetParam() == 1;
        const PadFacts& facts = isOld ? oldFacts_ : newFacts_;
        const std::string which = isOld ? "old PAD: " : "new PAD: ";
        if (phr.padId != facts.id) {
            problems.push_back(which + "vel.phr names another PAD");
        }
        for (std::size_t e = 0; e < 8; ++e) {
            const bool used = keepsEntries ? oldPhr_.entries[e].used : e == 1;
            const auto& value = keepsEntries ? oldPhr_.entries[e].value : facts.checkValue;
            if (phr.entries[e].used != used || (used && phr.entries[e].value != value)) {
                problems.push_back(which + "vel.phr entry " + std::string(1, char('A' + e)) +
                                   " is wrong");
            }
        }
        return problems;
    }

    // One interruption point, in a process of its own so that points run side
    // by side (a run mostly waits on its timers): the generation killed before
    // file change `k`, then the start that mends it, then the next generation.
    // The first line says which PAD the mended host had ("old"/"new"), every
    // further line is a problem.
    std::vector<std::string> TryPoint(int k) const {
        const fs::path host = FreshHost("run-" + std::to_string(k));
        GenerateOptions options = Options(host, true);
        options.instanceName += "-" + std::to_string(k);
        const pid_t child = ::fork();
        if (child == 0) {
            g_changes = 0;
            g_killAt = k;
            SetFileChangeHook(KillingHook);
            std::string log;
            ::_exit(Generate(options, log) == 0 ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != kKilled) {
            return {"?", "the run was not killed before change " + std::to_string(k)};
        }

        // Started again: start-up mends what the kill left, then the security
        // question is declined, so nothing else changes.
        std::vector<std::string> problems{"?"};
        auto expect = [&problems](bool ok, const std::string& what) {
            if (!ok) {
                problems.push_back(what);
            }
        };
        std::string log;
        GenerateOptions declined = options;
        declined.yes = false;
        expect(Generate(declined, log) == 1, "the start after the kill: " + log);
        bool isNew = false;
        for (const std::string& p : PairProblems(host, isNew)) {
            problems.push_back("after the start: " + p);
        }
        problems[0] = isNew ? "new" : "old";
        std::string detail;
        expect(CheckArchive({}, 0.0f, host / "archive", detail).Ok(), "archive check: " + detail);
        for (const std::string& name : HiddenNames(host)) {
            problems.push_back("left behind: " + name);
        }

        // And the next generation succeeds.
        expect(Generate(options, log) == 0, "the next generation: " + log);
        expect(test::ReadBytes(host / "PAD") == newPad_, "the next generation's PAD");
        for (const std::string& p : PairProblems(host, isNew)) {
            problems.push_back("after the next generation: " + p);
        }
        for (const std::string& name : HiddenNames(host)) {
            problems.push_back("left behind by the next generation: " + name);
        }
        fs::remove_all(host);
        return problems;
    }

    test::TempDir dir_;
    fs::path template_;
    std::vector<uint8_t> oldPad_;
    test::PhrContent oldPhr_;
    std::vector<uint8_t> random_;
    std::vector<uint8_t> newPad_;
    PadFacts oldFacts_;
    PadFacts newFacts_;
};

// A point's process and the pipe its findings come back through.
struct PointRun {
    int k = 0;
    pid_t pid = -1;
    int fd = -1;
};

TEST_P(InterruptedGeneration, EveryFileChangeIsASafePlaceToDie) {
    const int changes = CountChanges();
    ASSERT_GT(changes, 10);
    constexpr std::size_t kSideBySide = 16;
    int sawOld = 0;
    int sawNew = 0;
    int tried = 0;
    std::vector<PointRun> running;
    auto collect = [&](const PointRun& run) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(run.fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(run.fd);
        int status = 0;
        EXPECT_EQ(::waitpid(run.pid, &status, 0), run.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "point " << run.k;
        std::istringstream lines(text);
        std::string line;
        std::getline(lines, line);
        sawOld += line == "old" ? 1 : 0;
        sawNew += line == "new" ? 1 : 0;
        tried += line == "old" || line == "new" ? 1 : 0;
        while (std::getline(lines, line)) {
            ADD_FAILURE() << "killed before file change " << run.k << " of " << changes << ": "
                          << line;
        }
    };
    for (int k = 1; k <= changes; ++k) {
        if (running.size() == kSideBySide) {
            collect(running.front());
            running.erase(running.begin());
        }
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::cout.flush();
        std::cerr.flush();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            std::string text;
            for (const std::string& line : TryPoint(k)) {
                std::string one = line;
                std::replace(one.begin(), one.end(), '\n', ' ');
                text += one.substr(0, 400) + "\n";
            }
            const char* data = text.data();
            std::size_t left = text.size();
            while (left > 0) {
                const ssize_t n = ::write(fds[1], data, left);
                if (n <= 0) {
                    break;
                }
                data += n;
                left -= static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        running.push_back({k, pid, fds[0]});
    }
    for (const PointRun& run : running) {
        collect(run);
    }
    EXPECT_EQ(tried, changes);
    // Both outcomes occur: early kills undo the install, late ones complete it.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    std::cout << "Variant " << GetParam() << ": " << tried << " interruption points tried ("
              << sawOld << " mended to the old PAD, " << sawNew << " to the new one)\n";
    RecordProperty("interruption_points", tried);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, InterruptedGeneration, ::testing::Values(1, 2),
                         [](const auto& variant) {
                             return "Variant" + std::to_string(variant.param);
                         });

}  // namespace
}  // namespace keymill::cli
