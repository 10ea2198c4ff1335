#pragma once
// The link to the hardware random generator on a serial line: line settings,
// port discovery, the generator's text protocol and the acquisition of the
// raw byte stream into the caller's buffer.
//
// Protocol: every command is one ASCII line ended by CR LF; every command but
// "#rnd go#" and "#rnd stop#" is answered by one line that begins with "OK: ".
// After "#rnd go#" the device streams the announced number of raw bytes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dialog.h"
#include "platform/SerialPort.h"
#include "platform/Status.h"
#include "sources/HealthTests.h"

namespace keymill {

// The generator's limits and the waits that drain its line. The defaults are
// the device's own figures (the drains: the program's); tests pass shorter ones
// so that they do not sleep through them.
struct GeneratorTiming {
    // After "#rnd stop#": the device finishes what it was sending before the
    // rest is dropped (the handshake's flush and Close).
    std::chrono::milliseconds settle{1000};
    // How long a reply line may take ("#devname#" unanswered for this long is
    // no answer at all).
    std::chrono::milliseconds answer{8000};
    // A gap in the stream longer than this counts as an interruption.
    std::chrono::milliseconds silence{5000};
    // The line counts as drained once no byte has come for this long: after
    // the settle time, in the handshake's flush and in Close.
    std::chrono::milliseconds drainQuiet{50};
    // The same before each command, where a surplus reply line may still be
    // on its way.
    std::chrono::milliseconds commandQuiet{20};
};

class cCOMrecording {
public:
    // Offered ports: at most this many.
    static constexpr std::size_t kMaxPorts = 20;
    // Longest reply line ReadLine collects.
    static constexpr std::size_t kMaxLineLength = 512;

    cCOMrecording();
    cCOMrecording(const cCOMrecording&) = delete;
    cCOMrecording& operator=(const cCOMrecording&) = delete;
    // Closes an open channel (with Close's pause) and forgets the target.
    ~cCOMrecording();

    // --- line settings; setters ignore values outside their lists ------------

    [[nodiscard]] const std::string& Port() const { return port_; }
    void SetPort(std::string_view port) { port_ = std::string(port); }
    [[nodiscard]] int32_t Baud() const { return baud_; }
    void SetBaud(int32_t baud);
    [[nodiscard]] int32_t DataBits() const { return dataBits_; }
    void SetDataBits(int32_t dataBits);
    [[nodiscard]] int32_t ParityEnabled() const { return parityEnabled_; }
    void SetParityEnabled(int32_t enabled) { parityEnabled_ = enabled != 0 ? 1 : 0; }
    // 0 none, 1 odd, 2 even, 3 mark, 4 space.
    [[nodiscard]] int32_t ParityType() const { return parityType_; }
    void SetParityType(int32_t parityType);
    // 0 one, 1 one and a half, 2 two.
    [[nodiscard]] int32_t StopBits() const { return stopBits_; }
    void SetStopBits(int32_t stopBits);

    // "256000,8,N,1": baud, data bits, parity letter (N O E M S), stop bits (1 1.5 2).
    [[nodiscard]] std::string SettingsText() const;
    // The settings text as it was when the object was made.
    [[nodiscard]] const std::string& InitialSettingsText() const { return settingsText_; }

    // Probes the candidate ports in order and returns the comma-separated paths
    // of those present or in use (at most kMaxPorts); "" when none. The result
    // is also kept (LastPortList).
    [[nodiscard]] std::string PortList();
    [[nodiscard]] const std::string& LastPortList() const { return portList_; }
    // Replaces the system's candidate ports, for tools and tests that offer
    // pseudo-terminals; an empty list restores the system's.
    void SetPortCandidates(std::vector<std::string> paths) { candidates_ = std::move(paths); }

    // --- acquisition state ----------------------------------------------------

    [[nodiscard]] int32_t ChannelNumber() const { return channel_; }
    [[nodiscard]] int32_t StopRequest() const { return stopRequest_.load(); }
    void SetStopRequest(int32_t request) { stopRequest_.store(request != 0 ? 1 : 0); }
    [[nodiscard]] int32_t Stopped() const { return stopped_; }
    [[nodiscard]] int32_t TimedOut() const { return timedOut_; }
    void SetTimedOut(int32_t timedOut) { timedOut_ = timedOut != 0 ? 1 : 0; }
    [[nodiscard]] int64_t RequestedCount() const { return requested_; }
    // Negative counts are ignored; otherwise the counters are reset.
    void SetRequestedCount(int64_t count);
    // The caller's buffer; it must stay alive while the object may write into it,
    // and it must hold RequestedCount bytes. Resets the counters.
    void SetTarget(std::span<uint8_t> target);
    [[nodiscard]] int64_t ReceivedCount() const { return received_; }
    [[nodiscard]] int32_t Percent() const { return percent_; }
    [[nodiscard]] int32_t ProgressChanged() const { return progressChanged_; }
    void SetProgressChanged(int32_t changed) { progressChanged_ = changed != 0 ? 1 : 0; }
    [[nodiscard]] bool IsOpen() const { return line_.IsOpen(); }
    // The health tests have found the stream stuck (see HealthTests); the
    // receive loop ends then. Reset with the counters.
    [[nodiscard]] bool HealthFailed() const { return health_.Failed(); }
    [[nodiscard]] const GeneratorTiming& Timing() const { return timing_; }
    // Takes effect from the next Open (the reply time-out) or wait.
    void SetTiming(const GeneratorTiming& timing) { timing_ = timing; }

    // --- channel --------------------------------------------------------------

    // Opens and configures the port when it is not open yet (0 at once when it
    // is: settings changed since then apply after the next Close).
    [[nodiscard]] Status Open();
    // Takes the bytes waiting in the receive queue into the target (surplus
    // beyond RequestedCount is discarded). Returns their number, 0 when none
    // or when not receiving, -1 on a read error. The stop request is copied
    // into Stopped on every call while not yet stopped.
    int64_t Poll();
    // The text and CR LF; returns the number of bytes written (0 when closed).
    int32_t SendLine(std::string_view text);
    // A command of the protocol: first every byte already waiting is read and
    // thrown away (wiped), then the text and CR LF are sent, so the next reply
    // read answers this command and no stray reply line can pass for data.
    // Returns the number of bytes written (0 when closed).
    int32_t SendCommand(std::string_view text);
    // The text alone; returns the number of bytes written (0 when closed).
    int32_t SendRaw(std::string_view text);
    // One reply line without CR and LF, cut to kMaxLineLength characters (the
    // rest of a longer line is dropped); what has arrived when no byte comes for
    // the channel time-out. Bytes are kept as they came (8-bit characters, not
    // UTF-8).
    [[nodiscard]] std::string ReadLine();
    // Waits until bytes arrive or `limit` has passed; true when bytes wait.
    bool WaitForInput(std::chrono::milliseconds limit);
    // All bytes waiting now, without waiting for more.
    [[nodiscard]] std::string ReadPending();
    // Reads and wipes what is waiting until the line has been quiet for
    // `quiet`: a receive queue may hold more than one read reports (a tty
    // reports only what its line discipline holds, the rest follows as it
    // empties), and a stale byte left behind would be taken for a reply.
    void DiscardPendingInput(std::chrono::milliseconds quiet);
    // Called about every 50 ms while ReadLine waits (the handshake pumps the
    // dialog with it); ReadLine stops waiting once a stop is requested.
    void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
    // Switches off every kind of flow control of the open port.
    [[nodiscard]] Status ClearHandshake();
    // The time-out ReadLine waits for input, while the channel is open.
    [[nodiscard]] Status SetTimeout(int32_t milliseconds);
    // Waits the settle time for stragglers, discards them and closes the channel.
    [[nodiscard]] Status Close();

    // Writes the requested bytes to `path` once all of them have arrived. An
    // existing file is refused with 58 unless `overwrite`; the file is replaced
    // atomically, so a failed write leaves the old file (or none) in place.
    // Before the transfer is complete nothing is written and 5 is returned.
    [[nodiscard]] Status WriteResult(const std::filesystem::path& path, bool overwrite = false) const;

    // --- the wizard's drop-down lists ------------------------------------------

    // Fill a list with the display texts and select the current value (none when
    // it has no entry). A null dialog is ignored.
    void FillBaudList(Dialog* dialog, ControlId control) const;
    void FillDataBitsList(Dialog* dialog, ControlId control) const;
    void FillParityList(Dialog* dialog, ControlId control) const;
    void FillStopBitsList(Dialog* dialog, ControlId control) const;

    [[nodiscard]] const std::vector<std::string>& BaudTexts() const { return baudTexts_; }
    [[nodiscard]] const std::vector<int32_t>& BaudValues() const { return baudValues_; }
    [[nodiscard]] const std::vector<std::string>& DataBitsTexts() const { return dataBitsTexts_; }
    [[nodiscard]] const std::vector<int32_t>& DataBitsValues() const { return dataBitsValues_; }
    [[nodiscard]] const std::vector<std::string>& ParityTexts() const { return parityTexts_; }
    [[nodiscard]] const std::vector<int32_t>& ParityValues() const { return parityValues_; }
    [[nodiscard]] const std::vector<std::string>& StopBitsTexts() const { return stopBitsTexts_; }
    [[nodiscard]] const std::vector<int32_t>& StopBitsValues() const { return stopBitsValues_; }

private:
    void ResetCounters();
    int32_t Send(std::string_view bytes);

    std::string portList_;
    std::string settingsText_;
    std::string port_;
    int32_t baud_ = 9600;
    int32_t dataBits_ = 8;
    int32_t parityEnabled_ = 0;
    int32_t parityType_ = 0;
    int32_t stopBits_ = 0;
    int32_t channel_ = 0;
    int64_t received_ = 0;
    int32_t percent_ = 0;
    int32_t timedOut_ = 0;
    int32_t progressChanged_ = 0;
    std::atomic<int32_t> stopRequest_{0};
    int32_t stopped_ = 0;
    int64_t requested_ = 0;
    std::span<uint8_t> target_;
    HealthTests health_;
    GeneratorTiming timing_;
    std::chrono::milliseconds timeout_ = timing_.answer;
    std::vector<std::string> candidates_;
    std::function<void()> waitHook_;
    SerialPort line_;

    std::vector<std::string> baudTexts_;
    std::vector<int32_t> baudValues_;
    std::vector<std::string> dataBitsTexts_;
    std::vector<int32_t> dataBitsValues_;
    std::vector<std::string> parityTexts_;
    std::vector<int32_t> parityValues_;
    std::vector<std::string> stopBitsTexts_;
    std::vector<int32_t> stopBitsValues_;
};

// Results of GeneratorHandshake besides 0 and the error numbers of Open.
inline constexpr Status kHandshakeNoAnswer = -1;  // "#devname#" took longer than the answer limit
inline constexpr Status kHandshakeBadName = -2;         // "#devname#" not answered with "OK: "
inline constexpr Status kHandshakeBadVersion = -3;      // "#appversion#"
inline constexpr Status kHandshakeBadDelay = -4;        // "#rnd delay 10#"
inline constexpr Status kHandshakeBadByteCount = -5;    // "#rnd bytes N#"
inline constexpr Status kHandshakeBadRandomMode = -6;   // "#rnd rnd#"
inline constexpr Status kHandshakeCancelled = -7;       // the user stopped it while it waited

// Opens the link and runs the command dialogue that precedes streaming. The
// device's name and firmware version are shown in `label`: appended in
// parentheses to its text, or as the whole text when it was empty. The channel
// stays open whatever the result. Its waits (up to 9 s with a silent device)
// pump the dialog, so the window keeps painting, and Cancel is enabled: a stop
// request ends them with kHandshakeCancelled.
[[nodiscard]] Status GeneratorHandshake(cCOMrecording& generator, Dialog& dialog, ControlId label);

// Collects the stream after "#rnd go#" until all requested bytes have arrived,
// the user's stop request is seen or the health tests fail, pumping the dialog on every pass and
// calling `showProgress` (when given) about once a second and once at the end.
// A gap longer than the silence limit without new bytes sets TimedOut; the
// loop goes on.
void ReceiveLoop(cCOMrecording& generator, Dialog& dialog,
                 const std::function<void()>& showProgress = {});

// An English description of a handshake result, for logs and the command line.
[[nodiscard]] std::string HandshakeResultText(Status result);

}  // namespace keymill
