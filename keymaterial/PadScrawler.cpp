#include "keymaterial/PadScrawler.h"

#include <algorithm>
#include <cstring>

#include "keymaterial/ProgramRandom.h"
#include "platform/File.h"
#include "platform/OpenSized.h"

namespace keymill {

namespace scrawler_stages {

namespace {

// dst[k] ^= (a1[k] * b1[k] + c1[k]) ^ (a2[k] * b2[k] + c2[k]), all mod 256.
// The callers cut their passes into chunks whose written bytes none of the
// reads touch, so the loop may run on whole vectors.
void MixChunk(uint8_t* __restrict dst, const uint8_t* __restrict a1,
              const uint8_t* __restrict b1, const uint8_t* __restrict c1,
              const uint8_t* __restrict a2, const uint8_t* __restrict b2,
              const uint8_t* __restrict c2, std::size_t len) noexcept {
    for (std::size_t k = 0; k < len; ++k) {
        auto x = static_cast<uint8_t>(a1[k] * b1[k] + c1[k]);
        auto y = static_cast<uint8_t>(a2[k] * b2[k] + c2[k]);
        dst[k] = static_cast<uint8_t>(dst[k] ^ x ^ y);
    }
}

// Sum of a byte run onto another, mod 256; the runs never overlap.
void AddChunk(uint8_t* __restrict dst, const uint8_t* __restrict src, std::size_t len) noexcept {
    for (std::size_t k = 0; k < len; ++k) {
        dst[k] = static_cast<uint8_t>(dst[k] + src[k]);
    }
}

}  // namespace

Status TrimBuffer1(SecureBuffer& work, int64_t foldSize) {
    if (foldSize < 1) {
        return err::kOutOfRange;
    }
    const std::size_t n = work.size();
    const auto f = static_cast<std::size_t>(foldSize);
    if (n == 0) {
        return err::kInputPastEnd;
    }
    if (n > f) {
        // Byte i (i >= f) lands on byte (i - f) mod f; walk it in runs up to the wrap.
        uint8_t* w = work.data();
        std::size_t j = 0;
        for (std::size_t i = f; i < n;) {
            std::size_t len = std::min(f - j, n - i);
            AddChunk(w + j, w + i, len);
            i += len;
            j += len;
            if (j == f) {
                j = 0;
            }
        }
        return work.Resize(f);  // shrinking wipes the surplus and cannot fail
    }
    if (n < f) {
        if (Status s = work.Resize(f); s != err::kOk) {
            return s;
        }
        // Byte i becomes byte i mod n; copying the filled front (always a
        // multiple of n long) doubles it without overlap.
        uint8_t* w = work.data();
        std::size_t filled = n;
        while (filled < f) {
            std::size_t len = std::min(filled, f - filled);
            std::memcpy(w + filled, w, len);
            filled += len;
        }
    }
    return err::kOk;
}

Status Scrawler1(std::span<uint8_t> work) {
    const std::size_t n = work.size();
    if (n < kStreamLength || n > kScrawler1MaxSize) {
        return err::kOutOfRange;
    }
    uint8_t* w = work.data();

    ProgramRandom stream(3.0f);
    for (std::size_t i = 0; i < kStreamLength; ++i) {
        w[i] = static_cast<uint8_t>(w[i] ^ stream.Byte());
    }

    // Tap positions as 0-based offsets: the documented 800, 1320, 2080, 3211,
    // 4821 and 7231 are 1-based, as is the first write position 65537.
    std::size_t p1 = 799, p2 = 1319, p3 = 2079, p4 = 3210, p5 = 4820, p6 = 7230;
    std::size_t t = kStreamLength;
    std::size_t remaining = n - kStreamLength;
    constexpr std::size_t kSegment = 48001;  // steps between two jumps of the taps
    while (remaining > 0) {
        std::size_t segment = std::min(kSegment, remaining);
        std::size_t doneInSegment = 0;
        while (doneInSegment < segment) {
            // The last tap is the nearest behind the write position; a chunk no
            // longer than that gap reads nothing it writes.
            std::size_t len = std::min(segment - doneInSegment, t - p6);
            MixChunk(w + t, w + p3, w + p2, w + p1, w + p6, w + p5, w + p4, len);
            t += len;
            p1 += len;
            p2 += len;
            p3 += len;
            p4 += len;
            p5 += len;
            p6 += len;
            doneInSegment += len;
        }
        remaining -= segment;
        if (segment == kSegment) {
            p2 += 1;
            p3 += 3;
            p4 += 6;
            p5 += 10;
            p6 += 15;
        }
    }
    return err::kOk;
}

Status TrimBuffer2(SecureBuffer& work, int64_t padSize) {
    if (padSize < 0 || static_cast<uint64_t>(padSize) > work.size() ||
        work.size() - static_cast<std::size_t>(padSize) < static_cast<std::size_t>(kTrimExtra)) {
        return err::kOutOfRange;
    }
    const std::size_t n = work.size();
    const auto m = static_cast<std::size_t>(padSize);
    const auto extra = static_cast<std::size_t>(kTrimExtra);
    if (m > extra) {
        // 1-based work[1 .. m-extra] = work[n-m+1 .. n-extra]; the source lies
        // ahead of the destination, so an overlapping move reads each byte first.
        std::memmove(work.data(), work.data() + (n - m), m - extra);
    }
    return work.Resize(m + extra);  // wipes the tail
}

Status Scrawler2(std::span<uint8_t> work, const std::function<void()>& afterPass) {
    const std::size_t n = work.size();
    if (n < kScrawler2MinSize) {
        return err::kOutOfRange;
    }
    uint8_t* w = work.data();
    // Half the length, a tie (odd n) rounded to the even neighbour.
    std::size_t half = n / 2;
    if (n % 2 == 1 && half % 2 == 1) {
        ++half;
    }
    const std::size_t forwardSteps = half;
    const std::size_t backwardSteps = n - half + 1;

    for (std::size_t r = 0; r < 8; ++r) {
        const std::size_t s = 417 * r;

        // Forward pass: the write position t runs over 1-based 1..half; the
        // reads sit these many bytes ahead of it.
        const std::size_t f1 = 2 * s + 7999, f2 = 3 * s + 23999, f3 = 4 * s + 47999,
                          f4 = 5 * s + 80000, f5 = 6 * s + 120000, f6 = 7 * s + 240000;
        for (std::size_t t = 0; t < forwardSteps;) {
            std::size_t len = std::min(forwardSteps - t, f1);
            MixChunk(w + t, w + t + f1, w + t + f2, w + t + f3, w + t + f4, w + t + f5,
                     w + t + f6, len);
            t += len;
        }
        if (afterPass) {
            afterPass();
        }

        // Backward pass: t runs from 1-based n down to half, reading these many
        // bytes behind. Within a chunk no read meets a write, so each chunk may
        // run upwards.
        const std::size_t g1 = 2 * s + 8000, g2 = 3 * s + 24000, g3 = 4 * s + 48000,
                          g4 = 5 * s + 80001, g5 = 6 * s + 120001, g6 = 7 * s + 240001;
        std::size_t end = n;  // one past the highest 0-based position still to do
        std::size_t left = backwardSteps;
        while (left > 0) {
            std::size_t len = std::min(left, g1);
            std::size_t lo = end - len;
            MixChunk(w + lo, w + lo - g1, w + lo - g2, w + lo - g3, w + lo - g4, w + lo - g5,
                     w + lo - g6, len);
            end = lo;
            left -= len;
        }
        if (afterPass) {
            afterPass();
        }
    }
    return err::kOk;
}

}  // namespace scrawler_stages

void cPADscrawler::PadSize(int64_t n) noexcept {
    if (n < 0 || n > kMaxPadSize) {
        return;
    }
    padSize_ = n;
    foldSize_ = n + scrawler_stages::kFoldExtra;
}

bool cPADscrawler::HasTarget() const noexcept {
    return target_.data() != nullptr && padSize_ > 0;
}

void cPADscrawler::ShowProgress(std::chrono::milliseconds pause) {
    if (display_ == nullptr) {
        return;
    }
    display_->ShowPercent(percent_.load(std::memory_order_acquire));
    display_->Pause(pause);
}

Status cPADscrawler::FileLoad(const std::filesystem::path& path) {
    if (!FileExists(path)) {
        return err::kFileNotFound;
    }
    File file;
    int64_t size = 0;
    if (Status s = OpenSized(file, path, FileMode::kRead, size); s != err::kOk) {
        return s;
    }
    if (size > kMaxInputSize) {
        return err::kOutOfMemory;
    }
    // An empty file would be stretched from nothing into fixed, guessable bytes.
    if (size == 0) {
        return err::kInputPastEnd;
    }
    work_.Release();
    if (Status s = work_.Resize(static_cast<std::size_t>(size)); s != err::kOk) {
        return s;
    }
    std::size_t got = 0;
    Status s = file.Read(work_.span(), got);
    if (s == err::kOk && got != work_.size()) {
        s = err::kInputPastEnd;  // the file shrank while it was read
    }
    if (s != err::kOk) {
        work_.Release();
        return s;
    }
    return file.Close();
}

Status cPADscrawler::DumpStage(std::size_t index) {
    if (!dumpStages_) {
        return err::kOk;
    }
    return WriteFileAtomically(kStageDumpNames[index], work_.span(), true);
}

Status cPADscrawler::ScrawlWithProgress() {
    return scrawler_stages::Scrawler2(work_.span(), [this] {
        percent_.fetch_add(4, std::memory_order_acq_rel);
        ShowProgress(timing_.passPause);
    });
}

void cPADscrawler::CopyResultAndRelease() {
    std::memcpy(target_.data(), work_.data(), static_cast<std::size_t>(padSize_));
    work_.Release();
}

Status cPADscrawler::WriteResult(const std::filesystem::path& path, bool overwrite) {
    if (!HasTarget()) {
        return err::kIllegalCall;
    }
    if (target_.size() < static_cast<uint64_t>(padSize_)) {
        return err::kOutOfRange;
    }
    if (!overwrite && FileExists(path)) {
        return err::kFileExists;
    }
    return WriteFileAtomically(path, target_.first(static_cast<std::size_t>(padSize_)),
                               overwrite);
}

Status cPADscrawler::Load(const std::filesystem::path& path, bool dumpStages,
                          ProgressDisplay* display) {
    if (HasTarget()) {
        display_ = display;
    }
    return Load(path, dumpStages);
}

Status cPADscrawler::Load(const std::filesystem::path& path, bool dumpStages) {
    if (!HasTarget()) {
        return err::kOk;
    }
    if (target_.size() < static_cast<uint64_t>(padSize_)) {
        return err::kOutOfRange;
    }
    dumpStages_ = dumpStages;
    done_.store(false, std::memory_order_release);
    started_.store(false, std::memory_order_release);
    // Whatever an earlier, abandoned run left behind is not processed again.
    work_.Release();
    Status s = FileLoad(path);
    Status dumped = DumpStage(0);
    if (s == err::kOk) {
        s = dumped;
    }
    percent_.store(0, std::memory_order_release);
    return s;
}

Status cPADscrawler::Process() {
    if (started_.exchange(true, std::memory_order_acq_rel)) {
        return err::kOk;
    }
    if (Status s = scrawler_stages::TrimBuffer1(work_, foldSize_); s != err::kOk) {
        return s;
    }
    if (Status s = DumpStage(1); s != err::kOk) {
        return s;
    }
    percent_.store(5, std::memory_order_release);
    ShowProgress(timing_.stagePause);

    if (Status s = scrawler_stages::Scrawler1(work_.span()); s != err::kOk) {
        return s;
    }
    if (Status s = DumpStage(2); s != err::kOk) {
        return s;
    }
    percent_.store(30, std::memory_order_release);
    ShowProgress(timing_.stagePause);

    if (Status s = scrawler_stages::TrimBuffer2(work_, padSize_); s != err::kOk) {
        return s;
    }
    if (Status s = DumpStage(3); s != err::kOk) {
        return s;
    }
    percent_.store(32, std::memory_order_release);
    ShowProgress(timing_.stagePause);

    if (Status s = ScrawlWithProgress(); s != err::kOk) {
        return s;
    }
    if (Status s = DumpStage(4); s != err::kOk) {
        return s;
    }
    percent_.store(98, std::memory_order_release);
    ShowProgress(timing_.stagePause);

    done_.store(true, std::memory_order_release);
    return err::kOk;
}

Status cPADscrawler::Deliver() {
    if (!HasTarget()) {
        return err::kOk;
    }
    if (target_.size() < static_cast<uint64_t>(padSize_)) {
        return err::kOutOfRange;
    }
    // Unprocessed bytes (or an emptied buffer) must never pass for key material.
    if (!done_.load(std::memory_order_acquire) ||
        work_.size() < static_cast<uint64_t>(padSize_)) {
        return err::kIllegalCall;
    }
    CopyResultAndRelease();
    percent_.store(100, std::memory_order_release);
    return err::kOk;
}

Status cPADscrawler::Run(const std::filesystem::path& inPath, bool dumpStages,
                         const std::filesystem::path& outPath, bool overwrite) {
    if (!HasTarget()) {
        return err::kOk;
    }
    if (target_.size() < static_cast<uint64_t>(padSize_)) {
        return err::kOutOfRange;
    }
    dumpStages_ = dumpStages;
    // The passes below add their steps onto this, so it must start from 0.
    percent_.store(0, std::memory_order_release);
    work_.Release();

    Status s = FileLoad(inPath);
    if (s == err::kOk) s = DumpStage(0);
    if (s == err::kOk) s = scrawler_stages::TrimBuffer1(work_, foldSize_);
    if (s == err::kOk) s = DumpStage(1);
    if (s == err::kOk) s = scrawler_stages::Scrawler1(work_.span());
    if (s == err::kOk) s = DumpStage(2);
    if (s == err::kOk) s = scrawler_stages::TrimBuffer2(work_, padSize_);
    if (s == err::kOk) s = DumpStage(3);
    if (s == err::kOk) s = ScrawlWithProgress();
    if (s == err::kOk) s = DumpStage(4);
    if (s != err::kOk) {
        return s;
    }
    CopyResultAndRelease();
    return WriteResult(outPath, overwrite);
}

}  // namespace keymill
