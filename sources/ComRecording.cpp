#include "sources/ComRecording.h"

#include <algorithm>
#include <array>
#include <thread>

#include "platform/File.h"
#include "platform/Wipe.h"

namespace keymill {
namespace {

using Clock = std::chrono::steady_clock;

// The wizard's Cancel button; the receive loop enables it when streaming starts.
constexpr ControlId kCancelButton = 1301;

constexpr std::string_view kReplyPrefix = "OK: ";

bool IsOkReply(std::string_view reply) { return reply.substr(0, kReplyPrefix.size()) == kReplyPrefix; }

// The device speaks 8-bit characters; the dialog wants UTF-8.
std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

template <typename T>
bool Contains(const std::vector<T>& values, T value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

void FillList(Dialog* dialog, ControlId control, const std::vector<std::string>& texts,
              const std::vector<int32_t>& values, int32_t current) {
    if (dialog == nullptr) {
        return;
    }
    dialog->ClearList(control);
    for (const std::string& text : texts) {
        dialog->AddListItem(control, text);
    }
    auto it = std::find(values.begin(), values.end(), current);
    dialog->SelectListItem(control, it == values.end() ? -1 : static_cast<int>(it - values.begin()));
}

}  // namespace

cCOMrecording::cCOMrecording()
    : baudTexts_{"110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",  "14400",
                 "19200", "38400", "56000", "57600", "115200", "128000", "256000"},
      baudValues_{110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                  19200, 38400, 56000, 57600, 115200, 128000, 256000},
      dataBitsTexts_{"4", "5", "6", "7", "8"},
      dataBitsValues_{4, 5, 6, 7, 8},
      parityTexts_{"None", "Odd", "Even", "Mark", "Space"},
      parityValues_{0, 1, 2, 3, 4},
      stopBitsTexts_{"1", "1.5", "2"},
      stopBitsValues_{0, 1, 2} {
    settingsText_ = SettingsText();
}

cCOMrecording::~cCOMrecording() {
    if (IsOpen()) {
        (void)Close();
    }
    target_ = {};
}

void cCOMrecording::SetBaud(int32_t baud) {
    if (Contains(baudValues_, baud)) {
        baud_ = baud;
    }
}

void cCOMrecording::SetDataBits(int32_t dataBits) {
    if (Contains(dataBitsValues_, dataBits)) {
        dataBits_ = dataBits;
    }
}

void cCOMrecording::SetParityType(int32_t parityType) {
    if (Contains(parityValues_, parityType)) {
        parityType_ = parityType;
    }
}

void cCOMrecording::SetStopBits(int32_t stopBits) {
    if (Contains(stopBitsValues_, stopBits)) {
        stopBits_ = stopBits;
    }
}

std::string cCOMrecording::SettingsText() const {
    static constexpr std::array<std::string_view, 5> kParity = {"N", "O", "E", "M", "S"};
    std::string_view parity = (parityType_ >= 1 && parityType_ <= 4) ? kParity[parityType_] : "N";
    std::string_view stop = stopBits_ == 0 ? "1" : (stopBits_ == 1 ? "1.5" : "2");
    std::string text = std::to_string(baud_);
    text += ',';
    text += std::to_string(dataBits_);
    text += ',';
    text += parity;
    text += ',';
    text += stop;
    return text;
}

std::string cCOMrecording::PortList() {
    std::vector<std::string> candidates = candidates_.empty() ? SerialPortCandidates() : candidates_;
    std::string list;
    std::size_t offered = 0;
    for (const std::string& path : candidates) {
        if (offered == kMaxPorts) {
            break;
        }
        if (path.empty() || path.find(',') != std::string::npos) {
            continue;
        }
        if (ProbeSerialPort(path) != PortPresence::kAbsent) {
            if (!list.empty()) {
                list += ',';
            }
            list += path;
            ++offered;
        }
    }
    portList_ = list;
    return list;
}

void cCOMrecording::ResetCounters() {
    received_ = 0;
    percent_ = 0;
    progressChanged_ = 0;
    stopRequest_.store(0);
    stopped_ = 0;
    timedOut_ = 0;
    health_.Reset();
}

void cCOMrecording::SetRequestedCount(int64_t count) {
    if (count < 0) {
        return;
    }
    requested_ = count;
    ResetCounters();
}

void cCOMrecording::SetTarget(std::span<uint8_t> target) {
    target_ = target;
    ResetCounters();
}

Status cCOMrecording::Open() {
    if (IsOpen()) {
        return err::kOk;
    }
    if (Status s = line_.Open(port_); s != err::kOk) {
        return s;
    }
    SerialLineSettings settings;
    settings.baud = static_cast<uint32_t>(baud_);
    settings.dataBits = dataBits_;
    settings.parityEnabled = parityEnabled_ != 0;
    settings.parity = parityEnabled_ != 0 ? static_cast<SerialParity>(parityType_) : SerialParity::kNone;
    settings.stopBits = static_cast<SerialStopBits>(stopBits_);
    if (Status s = line_.Configure(settings); s != err::kOk) {
        (void)line_.Close();
        return s;
    }
    // A number for display only; system handles fit 32 bits on both systems.
    channel_ = static_cast<int32_t>(line_.Handle());
    timeout_ = timing_.answer;
    ResetCounters();
    return err::kOk;
}

int64_t cCOMrecording::Poll() {
    if (!IsOpen() || requested_ <= 0 || stopped_ != 0) {
        return 0;
    }
    // The stop request is taken on every pass, not only when data arrived: a
    // device that has fallen silent must not make Cancel ineffective.
    std::size_t waiting = 0;
    if (line_.BytesWaiting(waiting) != err::kOk ||
        target_.size() < static_cast<uint64_t>(requested_)) {
        stopped_ = stopRequest_.load();
        return -1;
    }
    if (waiting == 0) {
        stopped_ = stopRequest_.load();
        return 0;
    }
    std::size_t taken = 0;
    // Wanted bytes go straight into the caller's buffer: no other copy of the
    // key material is made.
    auto room = static_cast<std::size_t>(requested_ - received_);
    std::size_t wanted = std::min(waiting, room);
    if (wanted > 0) {
        std::size_t got = 0;
        if (line_.Read(target_.subspan(static_cast<std::size_t>(received_), wanted), got) != err::kOk) {
            stopped_ = stopRequest_.load();
            return -1;
        }
        (void)health_.Add(target_.subspan(static_cast<std::size_t>(received_), got));
        received_ += static_cast<int64_t>(got);
        taken += got;
    }
    // Surplus beyond the announced count is read and dropped.
    std::array<uint8_t, 1024> scratch{};
    while (taken < waiting) {
        std::size_t chunk = std::min(scratch.size(), waiting - taken);
        std::size_t got = 0;
        if (line_.Read(std::span<uint8_t>(scratch.data(), chunk), got) != err::kOk) {
            Wipe(scratch.data(), scratch.size());
            stopped_ = stopRequest_.load();
            return -1;
        }
        if (got == 0) {
            break;
        }
        taken += got;
    }
    Wipe(scratch.data(), scratch.size());

    auto p = static_cast<int32_t>(100 * received_ / requested_);
    if (p != percent_) {
        percent_ = p;
        progressChanged_ = 1;
    }
    stopped_ = stopRequest_.load();
    return static_cast<int64_t>(taken);
}

int32_t cCOMrecording::Send(std::string_view bytes) {
    if (!IsOpen()) {
        return 0;
    }
    std::size_t written = 0;
    (void)line_.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                      written);
    return static_cast<int32_t>(written);
}

int32_t cCOMrecording::SendLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    return Send(line);
}

int32_t cCOMrecording::SendCommand(std::string_view text) {
    // A surplus line may still be on its way when the first part is read: the
    // queue counts as empty once it stays so for a moment. Bounded, in case a
    // device streams without pause.
    DiscardPendingInput(timing_.commandQuiet);
    return SendLine(text);
}

int32_t cCOMrecording::SendRaw(std::string_view text) { return Send(text); }

std::string cCOMrecording::ReadLine() {
    std::string line;
    if (!IsOpen()) {
        return line;
    }
    // Characters beyond the limit are dropped up to the line feed, so that an
    // over-long reply does not shift every later reply by one line. The
    // dropping is bounded too, in case a device streams without line feeds.
    constexpr std::size_t kMaxDropped = 64 * 1024;
    std::size_t dropped = 0;
    auto lastInput = Clock::now();
    while (dropped < kMaxDropped) {
        std::size_t waiting = 0;
        if (line_.BytesWaiting(waiting) != err::kOk) {
            break;
        }
        if (waiting == 0) {
            auto left = timeout_ - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastInput);
            if (left.count() <= 0 || stopRequest_.load() != 0) {
                break;
            }
            if (waitHook_) {
                (void)line_.WaitForInput(std::min(left, std::chrono::milliseconds(50)));
                waitHook_();
            } else {
                (void)line_.WaitForInput(left);
            }
            continue;
        }
        // One byte at a time: whatever follows the line feed stays queued for
        // the next reader.
        uint8_t byte = 0;
        std::size_t got = 0;
        if (line_.Read(std::span<uint8_t>(&byte, 1), got) != err::kOk) {
            break;
        }
        if (got == 0) {
            continue;
        }
        lastInput = Clock::now();
        if (byte == 10) {
            break;
        }
        if (byte == 13) {
            continue;
        }
        if (line.size() < kMaxLineLength) {
            line.push_back(static_cast<char>(byte));
        } else {
            ++dropped;
        }
    }
    return line;
}

bool cCOMrecording::WaitForInput(std::chrono::milliseconds limit) {
    if (!IsOpen()) {
        std::this_thread::sleep_for(limit);
        return false;
    }
    return line_.WaitForInput(limit);
}

std::string cCOMrecording::ReadPending() {
    std::string bytes;
    if (!IsOpen()) {
        return bytes;
    }
    std::size_t waiting = 0;
    if (line_.BytesWaiting(waiting) != err::kOk || waiting == 0) {
        return bytes;
    }
    bytes.resize(waiting);
    std::size_t got = 0;
    if (line_.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), got) !=
        err::kOk) {
        got = 0;
    }
    bytes.resize(got);
    return bytes;
}

void cCOMrecording::DiscardPendingInput(std::chrono::milliseconds quiet) {
    if (!IsOpen()) {
        return;
    }
    // Bounded, in case a device streams on regardless.
    const auto until = Clock::now() + std::chrono::seconds(3);
    bool woken = false;
    while (Clock::now() < until) {
        std::string rest = ReadPending();
        const bool any = !rest.empty();
        Wipe(rest.data(), rest.size());
        if (any) {
            woken = false;
            continue;
        }
        // Woken with nothing to read: the line has hung up (an unplugged
        // adapter) and no byte can come; waiting on would only spin.
        if (woken || !line_.WaitForInput(quiet)) {
            return;
        }
        woken = true;
    }
}

Status cCOMrecording::ClearHandshake() {
    if (!IsOpen()) {
        return err::kOk;
    }
    (void)line_.ClearHandshake();
    return err::kOk;
}

Status cCOMrecording::SetTimeout(int32_t milliseconds) {
    if (IsOpen()) {
        timeout_ = std::chrono::milliseconds(std::max(milliseconds, 0));
    }
    return err::kOk;
}

Status cCOMrecording::Close() {
    if (!IsOpen()) {
        return err::kOk;
    }
    // Let the device finish what it was sending after "#rnd stop#", then drop
    // it, all of it: what stays queued is read by the next handshake as replies.
    std::this_thread::sleep_for(timing_.settle);
    DiscardPendingInput(timing_.drainQuiet);
    return line_.Close();
}

Status cCOMrecording::WriteResult(const std::filesystem::path& path, bool overwrite) const {
    if (requested_ <= 0 || received_ != requested_ ||
        target_.size() < static_cast<uint64_t>(requested_)) {
        // Reporting success here would let a caller believe the file exists.
        return err::kIllegalCall;
    }
    if (!overwrite && FileExists(path)) {
        return err::kFileExists;
    }
    return WriteFileAtomically(path, target_.first(static_cast<std::size_t>(requested_)), overwrite);
}

void cCOMrecording::FillBaudList(Dialog* dialog, ControlId control) const {
    FillList(dialog, control, baudTexts_, baudValues_, baud_);
}

void cCOMrecording::FillDataBitsList(Dialog* dialog, ControlId control) const {
    FillList(dialog, control, dataBitsTexts_, dataBitsValues_, dataBits_);
}

void cCOMrecording::FillParityList(Dialog* dialog, ControlId control) const {
    FillList(dialog, control, parityTexts_, parityValues_, parityType_);
}

void cCOMrecording::FillStopBitsList(Dialog* dialog, ControlId control) const {
    FillList(dialog, control, stopBitsTexts_, stopBitsValues_, stopBits_);
}

namespace {

// The dialog keeps painting and takes Cancel while the handshake waits.
class PumpedWaits {
  public:
    PumpedWaits(cCOMrecording& generator, Dialog& dialog) : generator_(generator), dialog_(dialog) {
        dialog_.Enable(kCancelButton, true);
        generator_.SetWaitHook([this] { dialog_.Pump(); });
    }
    ~PumpedWaits() { generator_.SetWaitHook({}); }
    PumpedWaits(const PumpedWaits&) = delete;
    PumpedWaits& operator=(const PumpedWaits&) = delete;

    // Waits `duration` in small steps; false when a stop was requested. The
    // steps are counted rather than timed against the clock: the pauses add up
    // to at least `duration`, and where sleeping costs nothing (the fuzz
    // runs) the wait does not turn into a busy loop.
    bool Wait(std::chrono::milliseconds duration) {
        constexpr std::chrono::milliseconds kStep(20);
        for (std::chrono::milliseconds waited(0); waited < duration; waited += kStep) {
            if (generator_.StopRequest() != 0) {
                return false;
            }
            std::this_thread::sleep_for(std::min(kStep, duration - waited));
            dialog_.Pump();
        }
        return generator_.StopRequest() == 0;
    }
    [[nodiscard]] bool Cancelled() const { return generator_.StopRequest() != 0; }

  private:
    cCOMrecording& generator_;
    Dialog& dialog_;
};

}  // namespace

Status GeneratorHandshake(cCOMrecording& generator, Dialog& dialog, ControlId label) {
    if (Status s = generator.Open(); s != err::kOk) {
        return s;
    }
    const GeneratorTiming& timing = generator.Timing();
    (void)generator.SetTimeout(static_cast<int32_t>(timing.answer.count()));
    PumpedWaits waits(generator, dialog);

    // A stream left running by an earlier session would drown the replies.
    generator.SendLine("#rnd stop#");
    if (!waits.Wait(timing.settle)) {
        return kHandshakeCancelled;
    }
    generator.DiscardPendingInput(timing.drainQuiet);

    // Measured exactly on a monotonic clock: a silent device gives -1 every
    // time, not -1 or -2 depending on where a whole second happened to fall.
    const auto t0 = Clock::now();
    generator.SendCommand("#devname#");
    std::string name = generator.ReadLine();
    if (waits.Cancelled()) {
        return kHandshakeCancelled;
    }
    if (Clock::now() - t0 > timing.answer) {
        return kHandshakeNoAnswer;
    }
    if (!IsOkReply(name)) {
        return kHandshakeBadName;
    }
    generator.SendCommand("#appversion#");
    std::string version = generator.ReadLine();
    if (waits.Cancelled()) {
        return kHandshakeCancelled;
    }
    if (!IsOkReply(version)) {
        return kHandshakeBadVersion;
    }
    name.erase(0, kReplyPrefix.size());
    version.erase(0, kReplyPrefix.size());

    std::string text = dialog.GetText(label);
    std::string device = Latin1ToUtf8(name) + ", " + Latin1ToUtf8(version);
    dialog.SetText(label, text.empty() ? device : text + " (" + device + ")");

    // A reply that did not come because the user stopped the wait is no
    // refusal by the device.
    auto verdict = [&waits](const std::string& reply, Status refused) {
        return waits.Cancelled() ? kHandshakeCancelled : IsOkReply(reply) ? err::kOk : refused;
    };
    generator.SendCommand("#rnd delay 10#");
    if (Status s = verdict(generator.ReadLine(), kHandshakeBadDelay); s != err::kOk) {
        return s;
    }
    generator.SendCommand("#rnd bytes " + std::to_string(generator.RequestedCount()) + "#");
    if (Status s = verdict(generator.ReadLine(), kHandshakeBadByteCount); s != err::kOk) {
        return s;
    }
    generator.SendCommand("#rnd rnd#");
    if (Status s = verdict(generator.ReadLine(), kHandshakeBadRandomMode); s != err::kOk) {
        return s;
    }
    generator.SetTimedOut(0);
    return err::kOk;
}

void ReceiveLoop(cCOMrecording& generator, Dialog& dialog, const std::function<void()>& showProgress) {
    dialog.Enable(kCancelButton, true);
    auto tProgress = Clock::now();
    auto tData = tProgress;
    int64_t last = 0;
    while (generator.Stopped() == 0 && !generator.HealthFailed() &&
           generator.ReceivedCount() < generator.RequestedCount()) {
        int64_t n = generator.Poll();
        if (n > 0) {
            std::this_thread::yield();
            if (generator.ReceivedCount() != last) {
                last = generator.ReceivedCount();
                tData = Clock::now();
            }
        } else {
            // Nothing (or a read error, e.g. an unplugged adapter): wait rather
            // than spin, and let the silence count towards the time-out. The
            // wait ends early when bytes arrive, so a fast line is not held up,
            // and never runs far past the silence limit; once past it, the
            // loop keeps its slow pace until the user ends the transfer.
            constexpr std::chrono::milliseconds kPace(100);
            const auto left = generator.Timing().silence -
                              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tData);
            const auto wait = left.count() > 0 ? std::min(left, kPace) : kPace;
            if (n == 0) {
                (void)generator.WaitForInput(wait);
            } else {
                std::this_thread::sleep_for(wait);
            }
            if (Clock::now() - tData > generator.Timing().silence) {
                generator.SetTimedOut(1);
            }
        }
        if (Clock::now() - tProgress > std::chrono::seconds(1)) {
            tProgress = Clock::now();
            if (showProgress) {
                showProgress();
            }
        }
        dialog.Pump();
    }
    if (showProgress) {
        showProgress();
    }
}

std::string HandshakeResultText(Status result) {
    switch (result) {
        case err::kOk: return "the generator is ready";
        case kHandshakeNoAnswer: return "the generator did not answer within 8 seconds";
        case kHandshakeBadName: return "the generator did not confirm its device name";
        case kHandshakeBadVersion: return "the generator did not confirm its firmware version";
        case kHandshakeBadDelay: return "the generator refused the delay setting";
        case kHandshakeBadByteCount: return "the generator refused the byte count";
        case kHandshakeBadRandomMode: return "the generator refused the random output mode";
        case kHandshakeCancelled:
            return "cancelled";
        default: break;
    }
    std::string_view text = ErrorText(result);
    if (text.empty()) {
        return "error " + std::to_string(result);
    }
    return std::string(text);
}

}  // namespace keymill
