#pragma once
// Hashing a list of files on a worker thread. The caller owns three parallel
// arrays (paths, checksum texts, statuses); the job list only views them, and
// the worker writes a checksum text and a status into each entry it hashes.
//
// Statuses written by the worker are the raw system error codes (errno on
// Linux: a missing file gives 2), not runtime error numbers: callers show them
// or map them themselves.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "keymaterial/BufferSha256.h"
#include "keymaterial/WorkerThread.h"
#include "platform/Status.h"

namespace keymill {

class C_FILE_SHA256_DATA {
public:
    // The range lo..hi (inclusive) of the caller's arrays; empty until Attach.
    [[nodiscard]] int32_t FirstIndex() const noexcept { return lo_; }
    [[nodiscard]] int32_t LastIndex() const noexcept { return hi_; }

    // Outside lo..hi: an empty path / an empty text / status 9.
    [[nodiscard]] const std::filesystem::path& Path(int32_t i) const noexcept;
    [[nodiscard]] const std::string& Checksum(int32_t i) const noexcept;
    // 9 outside lo..hi, 7 when the text cannot be stored.
    [[nodiscard]] keymill::Status SetChecksum(int32_t i, std::string_view text) noexcept;
    [[nodiscard]] int32_t Status(int32_t i) const noexcept;
    [[nodiscard]] keymill::Status SetStatus(int32_t i, int32_t value) noexcept;

    // Lays the views over the caller's arrays for the indices lo..hi, which index
    // the arrays directly (entry i is paths[i], checksums[i], statuses[i]). An
    // empty range is lo = hi + 1. A range that does not fit every array gives 9
    // and keeps the previous views.
    [[nodiscard]] keymill::Status Attach(std::span<const std::filesystem::path> paths,
                                         std::span<std::string> checksums,
                                         std::span<int32_t> statuses, int32_t lo,
                                         int32_t hi) noexcept;

private:
    [[nodiscard]] bool InRange(int32_t i) const noexcept { return i >= lo_ && i <= hi_; }

    std::span<const std::filesystem::path> paths_;
    std::span<std::string> checksums_;
    std::span<int32_t> statuses_;
    int32_t lo_ = 0;
    int32_t hi_ = -1;
};

class C_FILE_SHA256_MAIN : public WorkerThread {
public:
    static constexpr std::size_t kChunkSize = 32768;

    C_FILE_SHA256_MAIN() = default;
    ~C_FILE_SHA256_MAIN() override;

    // Takes a copy of the views; the arrays must outlive the run.
    void SetJobList(const C_FILE_SHA256_DATA& jobs) noexcept { jobs_ = jobs; }

    // The bytes the caller expects to hash (usually the sum of the file sizes);
    // n <= 0 gives 0, and then Percent jumps to 100 with every chunk.
    [[nodiscard]] int64_t TotalBytes() const noexcept { return total_.load(); }
    void SetTotalBytes(int64_t n) noexcept;
    [[nodiscard]] int64_t BytesDone() const noexcept { return done_.load(); }
    [[nodiscard]] int32_t Percent() const noexcept { return percent_.load(); }
    // The entry being hashed; -1 before the first.
    [[nodiscard]] int32_t CurrentIndex() const noexcept { return current_.load(); }
    [[nodiscard]] int32_t FilesProcessed() const noexcept { return processed_.load(); }

    // Checked after each file: a request stops the run before the next entry.
    [[nodiscard]] bool CancelRequested() const noexcept { return cancel_.load(); }
    void Cancel(bool request) noexcept { cancel_.store(request); }

    // The compression routine (tests run each one); 5 for one the processor lacks.
    [[nodiscard]] keymill::Status SelectRoutine(Sha256Routine routine) noexcept {
        return hasher_.SelectRoutine(routine);
    }

protected:
    void Main() override;

private:
    [[nodiscard]] int HashFile(const std::filesystem::path& path,
                               std::span<uint8_t, kSha256DigestSize> digest) noexcept;
    void CountChunk(std::size_t size) noexcept;

    C_FILE_SHA256_DATA jobs_;
    std::atomic<bool> cancel_{false};
    std::atomic<int32_t> processed_{0};
    std::atomic<int32_t> current_{-1};
    std::atomic<int64_t> total_{0};
    std::atomic<int64_t> percentStep_{0};
    std::atomic<int64_t> done_{0};
    std::atomic<int32_t> percent_{0};
    int64_t stepCounter_ = 0;
    std::array<uint8_t, kChunkSize> buffer_{};
    C_BUFFER_SHA256 hasher_;
};

}  // namespace keymill
