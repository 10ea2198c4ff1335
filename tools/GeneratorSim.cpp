/*
 * Simulates the random generator on a pseudo-terminal. Open creates the master, holds the slave
 * open in raw mode and makes the master non-blocking. Start runs Serve on its own thread: Serve
 * polls the master, splits incoming bytes into lines for HandleLine, and calls StreamStep while a
 * stream is active. Replies go out through Reply and WriteAll, and stream bytes through outbox_.
 * The received bytes, command lines and streamed bytes are kept under mutex_, so the getters can
 * read them from other threads. Open must succeed before Start.
 */
#include "tools/GeneratorSim.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace keymill::tools {
namespace {

// Monotonic seconds as a double, so pacing and pause deadlines are unaffected by wall-clock
// changes.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// splitmix64: small, fast and reproducible from its seed.
uint64_t NextRandom(uint64_t& state) {
    // Each call advances the state by a fixed odd increment, then two multiply-xorshift rounds mix
    // it into the returned word.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// With bytesPerSecond at 0, at most this many bytes are generated per batch, which keeps outbox_
// bounded.
constexpr std::size_t kUnpacedChunk = 16384;
// Characters past this length are dropped, but the line is still handled when its LF arrives.
constexpr std::size_t kMaxCommandLine = 4096;

}  // namespace

// rngState_ is declared after config_, so config_ already holds the moved-in seed when rngState_
// is initialised.
GeneratorSim::GeneratorSim(GeneratorSimConfig config) : config_(std::move(config)), rngState_(config_.seed) {}

GeneratorSim::~GeneratorSim() {
    // The serving thread is joined before the descriptors it uses are closed.
    Stop();
    for (int fd : {master_, slaveKeeper_, urandom_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool GeneratorSim::Open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[256] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    slavePath_ = name;
    // Holding the slave open keeps the terminal alive between clients, so a
    // client that closes and reopens finds it as it left it.
    slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeeper_ < 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        return false;
    }
    termios t{};
    // Raw mode turns off echo and CR/LF translation, so bytes pass through unchanged. A failing
    // tcgetattr is ignored.
    if (tcgetattr(slaveKeeper_, &t) == 0) {
        cfmakeraw(&t);
        (void)tcsetattr(slaveKeeper_, TCSANOW, &t);
    }
    // A non-blocking master means read and write in Serve never block; poll does all the waiting.
    int flags = fcntl(master_, F_GETFL);
    (void)fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    // A seed of 0 selects /dev/urandom, and Open fails if it cannot be opened.
    if (config_.seed == 0) {
        urandom_ = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (urandom_ < 0) {
            error = std::string("cannot open /dev/urandom: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

void GeneratorSim::Start() {
    // Resetting the flag lets Start serve again after a Stop.
    quit_.store(false);
    thread_ = std::thread([this] { Serve(quit_); });
}

void GeneratorSim::Stop() {
    quit_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

void GeneratorSim::Unplug() {
    Stop();
    // Setting each descriptor to -1 marks it closed, so the destructor does not close it twice.
    // urandom_ stays open.
    for (int* fd : {&master_, &slaveKeeper_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void GeneratorSim::Serve(const std::atomic<bool>& quit) {
    // Reply and WriteAll, reached from HandleLine, stop waiting as soon as this particular call's
    // flag is set.
    activeQuit_ = &quit;
    std::vector<uint8_t> in(4096);
    while (!quit.load()) {
        pollfd p{};
        p.fd = master_;
        p.events = POLLIN;
        bool wantsToWrite = streaming_ && !paused_;
        // POLLOUT is requested only when bytes are queued or the stream is unpaced; otherwise poll
        // would report the writable master at once and the loop would spin.
        if (wantsToWrite && (!outbox_.empty() || config_.bytesPerSecond == 0)) {
            p.events |= POLLOUT;
        }
        // A paced stream wakes every 2 ms so StreamStep can release newly due bytes promptly.
        int timeout = wantsToWrite ? (config_.bytesPerSecond == 0 ? 10 : 2) : 10;
        int r = ::poll(&p, 1, timeout);
        if (r > 0 && (p.revents & POLLIN) != 0) {
            ssize_t got = ::read(master_, in.data(), in.size());
            if (got > 0) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.append(reinterpret_cast<const char*>(in.data()), static_cast<std::size_t>(got));
                }
                for (ssize_t i = 0; i < got; ++i) {
                    char c = static_cast<char>(in[static_cast<std::size_t>(i)]);
                    // For example, "#devname#\r\n" yields "#devname#". An empty line is recorded
                    // but gets no answer.
                    if (c == '\n') {
                        std::string line;
                        line.swap(pendingLine_);
                        if (!line.empty() && line.back() == '\r') {
                            line.pop_back();
                        }
                        HandleLine(line);
                    } else if (pendingLine_.size() < kMaxCommandLine) {
                        pendingLine_.push_back(c);
                    }
                }
            }
        } else if (r > 0 && (p.revents & (POLLHUP | POLLERR)) != 0 && (p.revents & POLLOUT) == 0) {
            // After a hangup poll returns immediately, so the short sleep stops the loop from
            // spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Runs every iteration, whatever poll reported, because pacing and pauses depend only on
        // time.
        if (streaming_) {
            StreamStep();
        }
    }
}

void GeneratorSim::HandleLine(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(line);
    }
    if (line == "#rnd stop#") {
        streaming_ = false;
        paused_ = false;
        outbox_.clear();
        return;
    }
    if (line == "#rnd go#") {
        streaming_ = true;
        paused_ = false;
        // The count comes from the last valid "#rnd bytes N#". With none announced, toSend_ is 0
        // and the first StreamStep ends the stream.
        toSend_ = announced_;
        sentThisStream_ = 0;
        streamStart_ = Now();
        outbox_.clear();
        starts_.fetch_add(1);
        return;
    }
    if (line == "#devname#") {
        Reply(line, config_.deviceName);
    } else if (line == "#appversion#") {
        Reply(line, config_.firmware);
    } else if (line.rfind("#rnd delay ", 0) == 0 && line.size() > 12 && line.back() == '#') {
        // For "#rnd delay 10#" (14 chars), substr(5, 8) gives "delay 10", so the reply is "OK:
        // delay 10".
        Reply(line, line.substr(5, line.size() - 6));
    } else if (line.rfind("#rnd bytes ", 0) == 0 && line.size() > 12 && line.back() == '#') {
        // For "#rnd bytes 1000#" (16 chars), substr(11, 4) gives "1000". At most 18 digits always
        // fits in uint64_t.
        std::string digits = line.substr(11, line.size() - 12);
        bool valid = !digits.empty() && digits.size() <= 18 &&
                     std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (valid) {
            announced_ = std::strtoull(digits.c_str(), nullptr, 10);
            // The reply style is looked up under "#rnd bytes" whatever the count. An invalid count
            // leaves announced_ unchanged and answers with an empty value.
            Reply("#rnd bytes", "bytes " + digits);
        } else {
            Reply("#rnd bytes", "");
        }
    } else if (line == "#rnd rnd#") {
        Reply(line, "rnd");
    } else if (!line.empty()) {
        // The error for an unknown line ignores the replies map; only silent suppresses it.
        if (!config_.silent) {
            std::string text = "ERR: unknown command\r\n";
            (void)WriteAll(reinterpret_cast<const uint8_t*>(text.data()), text.size(), *activeQuit_);
        }
    }
}

void GeneratorSim::Reply(const std::string& command, const std::string& value) {
    if (config_.silent) {
        return;
    }
    ReplyStyle style = ReplyStyle::kNormal;
    if (auto it = config_.replies.find(command); it != config_.replies.end()) {
        style = it->second;
    }
    std::string text;
    switch (style) {
        case ReplyStyle::kSilent: return;
        case ReplyStyle::kNormal: text = "OK: " + value; break;
        case ReplyStyle::kNoBlank: text = "OK:" + value; break;
        case ReplyStyle::kLowerCase: text = "ok: " + value; break;
        case ReplyStyle::kError: text = "ERR: " + value; break;
        case ReplyStyle::kExtraLine:
            text = "OK: " + value + "\r\nOK: " + value;
            break;
    }
    text += "\r\n";
    (void)WriteAll(reinterpret_cast<const uint8_t*>(text.data()), text.size(), *activeQuit_);
}

// Partial writes are resumed. EAGAIN, EINTR or a zero write waits up to 10 ms for POLLOUT and
// retries. Any other error, or quit, ends with false.
bool GeneratorSim::WriteAll(const uint8_t* data, std::size_t size, const std::atomic<bool>& quit) {
    std::size_t done = 0;
    while (done < size && !quit.load()) {
        ssize_t w = ::write(master_, data + done, size - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        pollfd p{};
        p.fd = master_;
        p.events = POLLOUT;
        (void)::poll(&p, 1, 10);
    }
    return done == size;
}

// A short or failed read of /dev/urandom falls back to filling the whole buffer from the seeded
// generator.
void GeneratorSim::FillRandom(uint8_t* data, std::size_t size) {
    if (urandom_ >= 0) {
        std::size_t done = 0;
        while (done < size) {
            ssize_t r = ::read(urandom_, data + done, size - done);
            if (r > 0) {
                done += static_cast<std::size_t>(r);
            } else if (r < 0 && errno != EINTR) {
                break;
            }
        }
        if (done == size) {
            return;
        }
    }
    for (std::size_t i = 0; i < size; i += 8) {
        uint64_t word = NextRandom(rngState_);
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) {
            // Each word supplies up to 8 bytes, low byte first. For size 10, two words are used
            // and the second contributes only 2 bytes.
            data[i + k] = static_cast<uint8_t>(word >> (8 * k));
        }
    }
}

// A new batch is generated only once outbox_ is empty. Each call makes a single non-blocking write
// attempt.
void GeneratorSim::StreamStep() {
    double now = Now();
    if (paused_) {
        if (now < pausedUntil_) {
            return;
        }
        // Pacing resumes from here, without catching up on the pause.
        streamStart_ += config_.pauseSeconds;
        paused_ = false;
    }
    if (outbox_.empty()) {
        uint64_t generated = sentThisStream_;
        if (generated >= toSend_) {
            streaming_ = false;
            return;
        }
        uint64_t due = toSend_;
        if (config_.bytesPerSecond != 0) {
            // At 1000 B/s, 0.5 s after the start, due is 500, capped at toSend_.
            due = std::min<uint64_t>(toSend_, static_cast<uint64_t>(std::floor(
                                                   (now - streamStart_) * static_cast<double>(config_.bytesPerSecond))));
        } else {
            due = std::min<uint64_t>(toSend_, generated + kUnpacedChunk);
        }
        if (config_.pauseAfter != 0 && generated < config_.pauseAfter) {
            // Capping the batch at pauseAfter makes sentThisStream_ land exactly there, which the
            // pause check below requires.
            due = std::min(due, config_.pauseAfter);
        }
        if (config_.stopAfter != 0) {
            due = std::min(due, config_.stopAfter);
        }
        if (due <= generated) {
            return;
        }
        std::size_t count = static_cast<std::size_t>(due - generated);
        bool last = due == toSend_;
        // Extra bytes ride only in the batch that reaches toSend_. They count toward streamed_ but
        // not sentThisStream_.
        std::size_t extra = last ? static_cast<std::size_t>(config_.extraBytes) : 0;
        outbox_.resize(count + extra);
        FillRandom(outbox_.data(), outbox_.size());
        if (config_.stickAfter != 0) {
            for (std::size_t i = 0; i < outbox_.size(); ++i) {
                // The offset is counted from the stream start, so every byte from offset
                // stickAfter on, extras included, is replaced.
                if (generated + i >= config_.stickAfter) {
                    outbox_[i] = config_.stickValue;
                }
            }
        }
        sentThisStream_ = due;
    }
    // A partial write leaves the remainder in outbox_ for later steps.
    ssize_t w = ::write(master_, outbox_.data(), outbox_.size());
    if (w > 0) {
        auto n = static_cast<std::size_t>(w);
        if (config_.keepStream) {
            std::lock_guard<std::mutex> lock(mutex_);
            stream_.insert(stream_.end(), outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(n));
        }
        streamed_.fetch_add(n);
        outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (!outbox_.empty()) {
        return;
    }
    // Stop and pause are checked only after the whole batch has been written.
    if (config_.stopAfter != 0 && sentThisStream_ >= config_.stopAfter) {
        streaming_ = false;
        return;
    }
    if (config_.pauseAfter != 0 && sentThisStream_ == config_.pauseAfter && config_.pauseSeconds > 0.0) {
        paused_ = true;
        pausedUntil_ = Now() + config_.pauseSeconds;
    }
    if (sentThisStream_ >= toSend_) {
        streaming_ = false;
    }
}

std::string GeneratorSim::ReceivedBytes() const {
    // Each getter returns a copy taken under the lock, so callers get a consistent snapshot while
    // serving continues.
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::string> GeneratorSim::Commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

std::vector<uint8_t> GeneratorSim::Stream() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stream_;
}

}  // namespace keymill::tools
