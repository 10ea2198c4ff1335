#pragma once
// A stand-in for the hardware random generator: it serves the generator's
// serial protocol on a pseudo-terminal, so Keymill can be tried and tested
// without the device. The slave side's path is what the program opens as its
// port.
//
// It can misbehave on demand: stay silent, answer a command without the blank
// after "OK:" or in lower case, pause the stream, send more than announced in
// one burst, stop streaming early, or stick on one value.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace keymill::tools {

// How the simulator answers one command.
enum class ReplyStyle {
    kNormal,     // "OK: " + value
    kSilent,     // no answer at all
    kNoBlank,    // "OK:" + value
    kLowerCase,  // "ok: " + value
    kError,      // "ERR: " + value
    kExtraLine,  // "OK: " + value, then one surplus line "OK: " + value
};

struct GeneratorSimConfig {
    std::string deviceName = "Keymill generator simulator";
    std::string firmware = "1.0";
    // Answers by command text ("#devname#", "#appversion#", "#rnd delay 10#",
    // "#rnd bytes" for any byte count, "#rnd rnd#"); commands not named here
    // are answered normally.
    std::map<std::string, ReplyStyle> replies;
    // Answers nothing at all, to any command.
    bool silent = false;
    // Stream pacing in bytes per second; 0 sends as fast as the line takes them.
    uint64_t bytesPerSecond = 0;
    // Seed of the streamed bytes; 0 takes them from /dev/urandom.
    uint64_t seed = 1;
    // Bytes sent beyond the announced count, in the same burst as the last ones.
    uint64_t extraBytes = 0;
    // After this many bytes the stream pauses for pauseSeconds (never when 0).
    uint64_t pauseAfter = 0;
    double pauseSeconds = 0.0;
    // After this many bytes the stream stops for good (never when 0).
    uint64_t stopAfter = 0;
    // From this many bytes on the stream carries only stickValue, as a device
    // stuck on one value would (never when 0).
    uint64_t stickAfter = 0;
    uint8_t stickValue = 0;
    // Keep a copy of every streamed byte (for tests).
    bool keepStream = true;
};

class GeneratorSim {
public:
    explicit GeneratorSim(GeneratorSimConfig config = {});
    GeneratorSim(const GeneratorSim&) = delete;
    GeneratorSim& operator=(const GeneratorSim&) = delete;
    ~GeneratorSim();

    // Creates the pseudo-terminal; false (with `error` set) when that fails.
    [[nodiscard]] bool Open(std::string& error);
    // The device path a client opens.
    [[nodiscard]] const std::string& SlavePath() const { return slavePath_; }

    // Serves on its own thread until Stop (or destruction).
    void Start();
    void Stop();
    // Stops serving and closes the terminal's master side, as if the device
    // had been unplugged: the client's line hangs up.
    void Unplug();
    // Serves on the calling thread until `quit` becomes true.
    void Serve(const std::atomic<bool>& quit);

    // Everything the client wrote, byte for byte.
    [[nodiscard]] std::string ReceivedBytes() const;
    // The command lines the client sent, without CR LF, in order.
    [[nodiscard]] std::vector<std::string> Commands() const;
    // The raw bytes streamed so far (when keepStream is set).
    [[nodiscard]] std::vector<uint8_t> Stream() const;
    // Number of bytes streamed so far.
    [[nodiscard]] uint64_t StreamedCount() const { return streamed_.load(); }
    // Streams started with "#rnd go#".
    [[nodiscard]] int Starts() const { return starts_.load(); }

private:
    void HandleLine(const std::string& line);
    void Reply(const std::string& command, const std::string& value);
    bool WriteAll(const uint8_t* data, std::size_t size, const std::atomic<bool>& quit);
    void StreamStep();
    void FillRandom(uint8_t* data, std::size_t size);

    GeneratorSimConfig config_;
    int master_ = -1;
    int slaveKeeper_ = -1;
    int urandom_ = -1;
    std::string slavePath_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    const std::atomic<bool>* activeQuit_ = &quit_;

    // Serving state, touched only by the serving thread.
    std::string pendingLine_;
    std::vector<uint8_t> outbox_;
    uint64_t announced_ = 0;
    bool streaming_ = false;
    uint64_t toSend_ = 0;
    uint64_t sentThisStream_ = 0;
    uint64_t rngState_ = 0;
    double streamStart_ = 0.0;
    double pausedUntil_ = 0.0;
    bool paused_ = false;

    mutable std::mutex mutex_;
    std::string received_;
    std::vector<std::string> commands_;
    std::vector<uint8_t> stream_;
    std::atomic<uint64_t> streamed_{0};
    std::atomic<int> starts_{0};
};

}  // namespace keymill::tools
