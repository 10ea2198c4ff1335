// A generation killed before each of its file changes in turn, as a power
// loss or SIGKILL would stop it, abandoning every open file and temporary
// name. Starting again must then find a whole installation: the old PAD or the
// new one byte for byte, the passphrase file that belongs to it, an archive
// that passes its check, no hidden file of ours anywhere, and a next
// generation that succeeds from every installation the starts leave.
//
// What a kill before change k leaves is the folder as it stands at that
// moment. One generation copies its folder before every change, while no other
// change can happen; each copy is then started again in a child that sees the
// copy at the generation's own path (its own mount namespace), since the
// archive log and the install record name that path. Where a process may not
// have a mount namespace of its own, every point runs the generation again in
// a forked child that ends with _exit at the chosen change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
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
// The line of a point whose start declined, leaving the next generation to an
// earlier point that left the same installation.
const std::string kNoGeneration = "(no generation: the same installation as an earlier point)";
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

// The snapshotting generation: the folder it works in, where the copies go, and
// the pipes to the test (the number of each change and what was done before it
// out, an acknowledgement back once a slot is free for its point).
std::mutex g_snapshotMutex;
fs::path g_snapshotHost;
fs::path g_snapshotFolder;
int g_toTest = -1;
int g_fromTest = -1;

void WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) {
            return;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// What the snapshotting run did before a change.
enum class Before : int {
    kCopied,
    kCopyFailed,
    // A sync changes nothing that can be seen in the folder: a kill before it
    // leaves what a kill before the next change leaves, so no copy is made.
    kSameAsNext,
};

struct ChangeMessage {
    int k = 0;
    Before before = Before::kCopied;
};

bool ReadMessage(int fd, ChangeMessage& message) {
    char* p = reinterpret_cast<char*>(&message);
    std::size_t got = 0;
    while (got < sizeof message) {
        const ssize_t n = ::read(fd, p + got, sizeof message - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Before each change: the folder as a kill at this moment would leave it. The
// lock holds every other change of the run back until the copy is complete.
void SnapshottingHook(std::string_view operation, const fs::path&) {
    std::lock_guard<std::mutex> lock(g_snapshotMutex);
    ChangeMessage message{++g_changes, Before::kSameAsNext};
    if (operation != "sync") {
        std::error_code ec;
        fs::copy(g_snapshotHost, g_snapshotFolder / std::to_string(message.k),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        message.before = ec ? Before::kCopyFailed : Before::kCopied;
    }
    WriteAll(g_toTest, &message, sizeof message);
    char ack = 0;
    (void)::read(g_fromTest, &ack, 1);
}

bool WriteSmallFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// In a (single-threaded) child: from now on `onto` shows the folder `from`,
// for this process only. As root a mount namespace will do; otherwise a user
// namespace that maps the user onto itself.
bool SeeFolderAt(const fs::path& from, const fs::path& onto) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !WriteSmallFile("/proc/self/setgroups", "deny") ||
            !WriteSmallFile("/proc/self/uid_map",
                            std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteSmallFile("/proc/self/gid_map",
                            std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
            return false;
        }
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Whether a child here can be given its own view of a folder.
bool ChildrenCanSeeAFolderElsewhere(const fs::path& scratch) {
    fs::create_directories(scratch / "from");
    fs::create_directories(scratch / "onto");
    test::WriteText(scratch / "from" / "marker", "x");
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(SeeFolderAt(scratch / "from", scratch / "onto") &&
                        fs::exists(scratch / "onto" / "marker")
                    ? 0
                    : 1);
    }
    int status = 0;
    const bool ok = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    fs::remove_all(scratch);
    return ok;
}

using test::FactsOf;
using test::PadFacts;

// Whether the file holds exactly `bytes`, read a piece at a time: every point
// looks at its PAD twice, and a whole copy in fresh memory would cost more than
// the comparison.
bool HoldsExactly(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (fs::file_size(path, ec) != bytes.size() || ec) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char piece[65536];
    std::size_t at = 0;
    bool same = true;
    for (ssize_t n; same && (n = ::read(fd, piece, sizeof piece)) > 0;) {
        const auto got = static_cast<std::size_t>(n);
        same = at + got <= bytes.size() && std::memcmp(piece, bytes.data() + at, got) == 0;
        at += got;
    }
    ::close(fd);
    return same && at == bytes.size();
}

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
        setup.phrSeedTiming = test::kQuickPhrSeed;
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
        o.phrSeedTiming = test::kQuickPhrSeed;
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

    // One whole generation that copies its folder before each of its file
    // changes, handing each copy's number to `onCopy` as it is made (the run
    // waits meanwhile). Returns the number of changes; `sameAsNext` counts
    // the changes that needed no copy of their own.
    int RunSnapshotting(const std::function<void(int)>& onCopy, int& sameAsNext) {
        const fs::path host = FreshHost("run");
        fs::create_directories(dir_.path() / "snapshots");
        int toTest[2];
        int fromTest[2];
        if (::pipe(toTest) != 0 || ::pipe(fromTest) != 0) {
            ADD_FAILURE() << "no pipe";
            return 0;
        }
        std::cout.flush();
        std::cerr.flush();
        const pid_t run = ::fork();
        if (run == 0) {
            ::close(toTest[0]);
            ::close(fromTest[1]);
            g_snapshotHost = host;
            g_snapshotFolder = dir_.path() / "snapshots";
            g_toTest = toTest[1];
            g_fromTest = fromTest[0];
            g_changes = 0;
            SetFileChangeHook(SnapshottingHook);
            std::string log;
            const int code = Generate(Options(host, true), log);
            SetFileChangeHook(nullptr);
            const bool newPad = test::ReadBytes(host / "PAD") == newPad_;
            if (code != 0 || !newPad) {
                test::WriteText(dir_.path() / "snapshotting.log", log);
            }
            ::_exit(code == 0 && newPad ? 0 : 1);
        }
        ::close(toTest[1]);
        ::close(fromTest[0]);
        int changes = 0;
        sameAsNext = 0;
        ChangeMessage message;
        for (; run > 0 && ReadMessage(toTest[0], message); changes = message.k) {
            if (message.before == Before::kCopyFailed) {
                ADD_FAILURE() << "the folder could not be copied before change " << message.k;
            } else if (message.before == Before::kCopied) {
                onCopy(message.k);
            } else {
                ++sameAsNext;
            }
            const char ack = 1;
            WriteAll(fromTest[1], &ack, 1);
        }
        ::close(toTest[0]);
        ::close(fromTest[1]);
        int status = 0;
        EXPECT_EQ(::waitpid(run, &status, 0), run);
        std::string log;
        if (fs::exists(dir_.path() / "snapshotting.log")) {
            const std::vector<uint8_t> bytes = test::ReadBytes(dir_.path() / "snapshotting.log");
            log.assign(bytes.begin(), bytes.end());
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the whole generation failed or did not install the new PAD: " << log;
        // A sync as the very last change: its "next" is the finished folder.
        if (message.before == Before::kSameAsNext) {
            fs::copy(host, dir_.path() / "snapshots" / std::to_string(message.k),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            onCopy(message.k);
            --sameAsNext;
        }
        return changes;
    }

    // What is wrong with the installed pair: it must be the old PAD with its
    // own passphrase file, or the new PAD with the one fitted to it. `isNew`
    // tells which it was.
    std::vector<std::string> PairProblems(const fs::path& host, bool& isNew) const {
        std::vector<std::string> problems;
        const bool isOld = HoldsExactly(host / "PAD", oldPad_);
        isNew = !isOld && HoldsExactly(host / "PAD", newPad_);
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
        std::vector<std::string> problems = StartAgain(host, options);
        fs::remove_all(host);
        return problems;
    }

    // The copy of the snapshotting run's folder made before change `k`, seen
    // at that run's path, started again.
    std::vector<std::string> TrySnapshot(int k) const {
        const fs::path host = dir_.path() / "run";
        if (!SeeFolderAt(dir_.path() / "snapshots" / std::to_string(k), host)) {
            return {"?", "the copy made before change " + std::to_string(k) + " cannot be seen"};
        }
        GenerateOptions options = Options(host, true);
        options.instanceName += "-" + std::to_string(k);
        return StartAgain(host, options);
    }

    // Whether this point is the first to leave the installation as start-up
    // left it: every name in it, which PAD, and the small files' bytes. The
    // archive copies are named by their checksums, which the check has just
    // confirmed; the archive log is only ever appended to. A next generation
    // reads nothing else, so one from each such installation stands for all.
    bool FirstToLeave(const fs::path& host, bool isNew) const {
        std::string state = isNew ? "new PAD\n" : "old PAD\n";
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(host)) {
            names.push_back(fs::relative(entry.path(), host).string());
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            state += name + "\n";
        }
        for (const char* small : {"vel.phr", "vel.ini"}) {
            const std::vector<uint8_t> bytes = test::ReadBytes(host / small);
            state.append(bytes.begin(), bytes.end());
        }
        const fs::path marker =
            dir_.path() / "next-generations" / std::to_string(std::hash<std::string>{}(state));
        const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a marker that is there already stands for a generation;
            // when none can be made, this point generates itself.
            return errno != EEXIST;
        }
        ::close(fd);
        return true;
    }

    // After the kill, in the host the killed run left: the next start mends
    // what the kill left, which is looked at when the security question comes
    // (nothing has changed since start-up). The first start to leave a given
    // installation says Yes and its generation must succeed; the others say
    // No.
    std::vector<std::string> StartAgain(const fs::path& host,
                                        const GenerateOptions& options) const {
        std::vector<std::string> problems{"?"};
        auto expect = [&problems](bool ok, const std::string& what) {
            if (!ok) {
                problems.push_back(what);
            }
        };
        bool asked = false;
        bool generates = false;
        GenerateOptions next = options;
        next.answerReplaceQuestion = [&] {
            asked = true;
            bool isNew = false;
            for (const std::string& p : PairProblems(host, isNew)) {
                problems.push_back("after the start: " + p);
            }
            problems[0] = isNew ? "new" : "old";
            std::string detail;
            expect(CheckArchive({}, 0.0f, host / "archive", detail).Ok(),
                   "archive check: " + detail);
            for (const std::string& name : HiddenNames(host)) {
                problems.push_back("left behind: " + name);
            }
            generates = problems.size() == 1 && FirstToLeave(host, isNew);
            return generates;
        };
        std::string log;
        const int code = Generate(next, log);
        expect(asked, "the start after the kill asked no security question: " + log);
        if (!generates) {
            // Declined: the start alone, as a user who says No would see it.
            expect(code == 1, "the start after the kill: " + log);
            problems.push_back(kNoGeneration);
            return problems;
        }
        expect(code == 0, "the start after the kill and its generation: " + log);

        bool isNew = false;
        for (const std::string& p : PairProblems(host, isNew)) {
            problems.push_back("after the next generation: " + p);
        }
        expect(isNew, "the next generation's PAD is not the new one");
        for (const std::string& name : HiddenNames(host)) {
            problems.push_back("left behind by the next generation: " + name);
        }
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

// Runs `work` in a forked child, so that points run side by side (a run mostly
// waits on its timers); its lines come back through a pipe.
PointRun StartPoint(int k, const std::function<std::vector<std::string>()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return {k, -1, -1};
    }
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        for (const std::string& line : work()) {
            std::string one = line;
            std::replace(one.begin(), one.end(), '\n', ' ');
            text += one.substr(0, 400) + "\n";
        }
        WriteAll(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return {k, -1, -1};
    }
    return {k, pid, fds[0]};
}

TEST_P(InterruptedGeneration, EveryFileChangeIsASafePlaceToDie) {
    constexpr std::size_t kSideBySide = 16;
    int changes = 0;
    int sawOld = 0;
    int sawNew = 0;
    int tried = 0;
    int declined = 0;
    fs::create_directories(dir_.path() / "next-generations");
    std::deque<PointRun> running;
    auto collect = [&](const PointRun& run) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; run.fd >= 0 && (n = ::read(run.fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        if (run.fd >= 0) {
            ::close(run.fd);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(run.pid, &status, 0), run.pid) << "point " << run.k;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "point " << run.k;
        fs::remove_all(dir_.path() / "snapshots" / std::to_string(run.k));
        std::istringstream lines(text);
        std::string line;
        std::getline(lines, line);
        sawOld += line == "old" ? 1 : 0;
        sawNew += line == "new" ? 1 : 0;
        tried += line == "old" || line == "new" ? 1 : 0;
        while (std::getline(lines, line)) {
            if (line == kNoGeneration) {
                ++declined;
            } else {
                ADD_FAILURE() << "killed before file change " << run.k << ": " << line;
            }
        }
    };
    auto start = [&](int k, const std::function<std::vector<std::string>()>& work) {
        if (running.size() == kSideBySide) {
            collect(running.front());
            running.pop_front();
        }
        running.push_back(StartPoint(k, work));
    };

    const bool fromSnapshots = ChildrenCanSeeAFolderElsewhere(dir_.path() / "probe");
    int killedRuns = 0;
    int sameAsNext = 0;
    if (fromSnapshots) {
        changes = RunSnapshotting([&](int k) { start(k, [this, k] { return TrySnapshot(k); }); },
                                  sameAsNext);
        // One point also as a real kill: the copies are started under a name
        // of their own, so only a killed run shows that the lock its process
        // left behind does not stand in the way of the next start.
        const int k = changes / 2;
        start(k, [this, k] { return TryPoint(k); });
        killedRuns = 1;
    } else {
        changes = CountChanges();
        for (int k = 1; k <= changes; ++k) {
            start(k, [this, k] { return TryPoint(k); });
        }
    }
    while (!running.empty()) {
        collect(running.front());
        running.pop_front();
    }
    EXPECT_GT(changes, 10);
    EXPECT_EQ(tried + sameAsNext, changes + killedRuns);
    // Both outcomes occur: early kills undo the install, late ones complete it.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    EXPECT_GT(tried - declined, 1);
    std::cout << "Variant " << GetParam() << ": " << changes << " interruption points tried, "
              << tried << " starts after a kill (" << sawOld << " mended to the old PAD, "
              << sawNew << " to the new one; "
              << (fromSnapshots ? "copies of one run, and one point killed as well"
                                : "one killed run each")
              << "; " << sameAsNext << " points before a sync leave what the next one leaves); "
              << tried - declined << " next generations, one from each installation the starts "
              << "left\n";
    RecordProperty("interruption_points", changes);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, InterruptedGeneration, ::testing::Values(1, 2),
                         [](const auto& variant) {
                             return "Variant" + std::to_string(variant.param);
                         });

}  // namespace
}  // namespace keymill::cli
