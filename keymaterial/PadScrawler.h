#pragma once
// Turns the bytes of an arbitrary file (a photo, a recording, a video) into
// PAD-sized key material: the file is folded or stretched to a working size,
// mixed with a fixed pseudo-random stream and a multiplicative tap feedback,
// cut down, and mixed again in sixteen alternating passes. The same file and
// size always give the same bytes; the strength comes from the file alone.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "keymaterial/ProgressDisplay.h"
#include "platform/SecureBuffer.h"
#include "platform/Status.h"

namespace keymill {

// The four mixing stages on their own. cPADscrawler runs them in order on its
// work buffer; they are public so that each can be checked by itself.
namespace scrawler_stages {

// Bytes added to the PAD size for the first working size (the fold size).
inline constexpr int64_t kFoldExtra = 10485760;
// Bytes kept beyond the PAD size for the last mixing passes.
inline constexpr int64_t kTrimExtra = 1048576;
// Length of the fixed stream at the front of the first mixing stage.
inline constexpr std::size_t kStreamLength = 65536;
// The longest buffer whose feedback taps never overtake the write position:
// the last tap gains 15 bytes on it every 48001 steps from 58306 bytes behind.
inline constexpr std::size_t kScrawler1MaxSize = 65536 + 3888 * std::size_t{48001};
// The shortest buffer the second mixing stage can run on.
inline constexpr std::size_t kScrawler2MinSize = 1048576;

// Brings `work` to exactly `foldSize` bytes: a longer buffer has its surplus
// added cyclically onto its front part, a shorter one is repeated cyclically.
// An empty buffer gives 62 (there is nothing to repeat); 7 when memory runs out.
[[nodiscard]] Status TrimBuffer1(SecureBuffer& work, int64_t foldSize);

// Fixed stream over the first 65536 bytes, then the tap feedback over the
// rest. Needs 65536..kScrawler1MaxSize bytes, else 9 and nothing changes.
[[nodiscard]] Status Scrawler1(std::span<uint8_t> work);

// Moves the bytes that follow the first 10 MiB to the front and cuts the
// buffer to padSize + 1 MiB, wiping the tail. Needs at least that many bytes,
// else 9 and nothing changes.
[[nodiscard]] Status TrimBuffer2(SecureBuffer& work, int64_t padSize);

// Eight cycles of a forward and a backward pass; `afterPass` (may be empty)
// runs after each of the sixteen passes. Needs at least kScrawler2MinSize
// bytes, else 9 and nothing changes.
[[nodiscard]] Status Scrawler2(std::span<uint8_t> work, const std::function<void()>& afterPass);

}  // namespace scrawler_stages

// The pauses after each stage and each mixing pass, so the progress display
// moves visibly. The defaults are the program's own; tests pass shorter ones.
struct ScrawlerTiming {
    std::chrono::milliseconds stagePause{250};
    std::chrono::milliseconds passPause{150};
};

class cPADscrawler {
public:
    // Inputs larger than this are refused with 7 ("Out of memory").
    static constexpr int64_t kMaxInputSize = 104857600;
    // PAD sizes above this are ignored by the setter: beyond it the working
    // buffer would outgrow what the mixing stages can address.
    static constexpr int64_t kMaxPadSize = 104857600;
    // The stage dump files, written into the current folder when asked for.
    static constexpr std::array<const char*, 5> kStageDumpNames = {
        "00 (FileLoad).dat", "01 (TrimBuffer1).dat", "02 (Scrawler1).dat",
        "03 (TrimBuffer2).dat", "04 (Scrawler2).dat"};

    cPADscrawler() = default;
    cPADscrawler(const cPADscrawler&) = delete;
    cPADscrawler& operator=(const cPADscrawler&) = delete;

    [[nodiscard]] int64_t PadSize() const noexcept { return padSize_; }
    // Ignored when n < 0 or n > kMaxPadSize; also sets the fold size to n + 10 MiB.
    void PadSize(int64_t n) noexcept;
    [[nodiscard]] int64_t FoldSize() const noexcept { return foldSize_; }

    // The caller's buffer that receives the result; borrowed, never freed.
    // It must hold at least PadSize() bytes when a run starts and ends.
    void SetTarget(std::span<uint8_t> target) noexcept { target_ = target; }
    void SetTarget(uint8_t* target, std::size_t size) noexcept { target_ = {target, size}; }

    [[nodiscard]] int32_t Percent() const noexcept {
        return percent_.load(std::memory_order_acquire);
    }
    [[nodiscard]] bool IsDone() const noexcept { return done_.load(std::memory_order_acquire); }
    [[nodiscard]] bool IsStarted() const noexcept {
        return started_.load(std::memory_order_acquire);
    }

    // Writes the PadSize() result bytes at the target to `path`. An existing
    // file is refused with 58 unless `overwrite`; either way the file appears
    // complete or not at all.
    [[nodiscard]] Status WriteResult(const std::filesystem::path& path, bool overwrite);

    // Prepares a run and reads the file (53 when missing, 7 above 100 MiB, 62
    // when empty). Without a target or with a PAD size of 0 it does nothing and
    // returns 0. The second form replaces the progress display (nullptr: none);
    // the first keeps the one attached before.
    [[nodiscard]] Status Load(const std::filesystem::path& path, bool dumpStages);
    [[nodiscard]] Status Load(const std::filesystem::path& path, bool dumpStages,
                              ProgressDisplay* display);
    [[nodiscard]] const ScrawlerTiming& Timing() const noexcept { return timing_; }
    void SetTiming(const ScrawlerTiming& timing) noexcept { timing_ = timing; }

    // Forgets the progress display, for an owner that goes before the scrawler.
    void DetachDisplay() noexcept { display_ = nullptr; }

    // Runs the four stages once per Load; a second call returns 0 at once.
    [[nodiscard]] Status Process();

    // Copies the result into the target and wipes the work buffer. Without a
    // target or with a PAD size of 0 it does nothing and returns 0; before
    // Process has finished, or a second time, it gives 5.
    [[nodiscard]] Status Deliver();

    // Load, the four stages and delivery in one call, then WriteResult.
    [[nodiscard]] Status Run(const std::filesystem::path& inPath, bool dumpStages,
                             const std::filesystem::path& outPath, bool overwrite);

private:
    [[nodiscard]] bool HasTarget() const noexcept;
    [[nodiscard]] Status FileLoad(const std::filesystem::path& path);
    [[nodiscard]] Status DumpStage(std::size_t index);
    [[nodiscard]] Status ScrawlWithProgress();
    void CopyResultAndRelease();
    void ShowProgress(std::chrono::milliseconds pause);

    ProgressDisplay* display_ = nullptr;
    ScrawlerTiming timing_;
    std::atomic<int32_t> percent_{0};
    bool dumpStages_ = false;
    std::atomic<bool> started_{false};
    std::atomic<bool> done_{false};
    int64_t padSize_ = 0;
    std::span<uint8_t> target_;
    int64_t foldSize_ = scrawler_stages::kFoldExtra;
    SecureBuffer work_;
};

}  // namespace keymill
