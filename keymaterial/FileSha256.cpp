/*
 * Holds the job-list views and runs the hashing loop on a worker thread. C_FILE_SHA256_DATA is a
 * bounds-checked view over the caller's paths, checksum texts and statuses. C_FILE_SHA256_MAIN
 * keeps a copy of that view; its Main walks the range, hashes each entry whose status is 0 through
 * HashFile, and writes back a hex text and an error code. The progress counters are atomics that
 * another thread can read while Main runs, whereas stepCounter_ is plain and is updated only along
 * Main's path.
 */
#include "keymaterial/FileSha256.h"

#include <cerrno>
#include <new>

#include "platform/File.h"
#include "platform/Wipe.h"

namespace keymill {

// ---- C_FILE_SHA256_DATA -------------------------------------------------------

const std::filesystem::path& C_FILE_SHA256_DATA::Path(int32_t i) const noexcept {
    // A static empty object lets an out-of-range index still return a reference.
    static const std::filesystem::path kNone;
    return InRange(i) ? paths_[static_cast<std::size_t>(i)] : kNone;
}

const std::string& C_FILE_SHA256_DATA::Checksum(int32_t i) const noexcept {
    static const std::string kNone;
    return InRange(i) ? checksums_[static_cast<std::size_t>(i)] : kNone;
}

keymill::Status C_FILE_SHA256_DATA::SetChecksum(int32_t i, std::string_view text) noexcept {
    if (!InRange(i)) {
        return err::kOutOfRange;
    }
    try {
        checksums_[static_cast<std::size_t>(i)].assign(text);
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    }
    return err::kOk;
}

int32_t C_FILE_SHA256_DATA::Status(int32_t i) const noexcept {
    return InRange(i) ? statuses_[static_cast<std::size_t>(i)] : err::kOutOfRange;
}

keymill::Status C_FILE_SHA256_DATA::SetStatus(int32_t i, int32_t value) noexcept {
    if (!InRange(i)) {
        return err::kOutOfRange;
    }
    statuses_[static_cast<std::size_t>(i)] = value;
    return err::kOk;
}

keymill::Status C_FILE_SHA256_DATA::Attach(std::span<const std::filesystem::path> paths,
                                           std::span<std::string> checksums,
                                           std::span<int32_t> statuses, int32_t lo,
                                           int32_t hi) noexcept {
    // The bounds are compared in 64 bits against the array sizes. lo = 0, hi = -1 is the empty
    // range and passes even with empty arrays, while lo = 2, hi = 4 needs every array to have at
    // least 5 entries.
    const int64_t first = lo;
    const int64_t last = hi;
    const auto fits = [last](std::size_t size) { return last < static_cast<int64_t>(size); };
    if (first < 0 || last < first - 1 || !fits(paths.size()) || !fits(checksums.size()) ||
        !fits(statuses.size())) {
        return err::kOutOfRange;
    }
    // All three views and the bounds change together, and only after every check has passed.
    paths_ = paths;
    checksums_ = checksums;
    statuses_ = statuses;
    lo_ = lo;
    hi_ = hi;
    return err::kOk;
}

// ---- C_FILE_SHA256_MAIN -------------------------------------------------------

namespace {

// Percent of done / total, rounded to the nearest integer with ties to even.
int32_t RoundedPercent(int64_t done, int64_t total) noexcept {
    if (total < 1) {
        return 100;
    }
    const int64_t scaled = done * 100;
    int64_t q = scaled / total;
    const int64_t r = scaled % total;
    // Ties go to the even quotient: 1 of 8 is 12.5, which stays 12, while 3 of 8 is 37.5, which
    // rises to 38.
    if (2 * r > total || (2 * r == total && (q & 1) != 0)) {
        ++q;
    }
    // A file that grew since the caller summed the sizes must not push the
    // bar past its end.
    return static_cast<int32_t>(q > 100 ? 100 : q);
}

}  // namespace

C_FILE_SHA256_MAIN::~C_FILE_SHA256_MAIN() { Join(); }

void C_FILE_SHA256_MAIN::SetTotalBytes(int64_t n) noexcept {
    if (n > 0) {
        total_.store(n);
        // Example: a total of 250 bytes gives a step of 2; under 100 bytes the step is 0, so every
        // chunk recomputes the percent.
        percentStep_.store(n / 100);
    } else {
        total_.store(0);
        percentStep_.store(0);
    }
}

void C_FILE_SHA256_MAIN::CountChunk(std::size_t size) noexcept {
    // fetch_add returns the old total, so size is added once more to get the count that includes
    // this chunk.
    const int64_t done = done_.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    stepCounter_ += static_cast<int64_t>(size);
    if (stepCounter_ >= percentStep_.load()) {
        percent_.store(RoundedPercent(done, total_.load()));
        stepCounter_ = 0;
    }
}

int C_FILE_SHA256_MAIN::HashFile(const std::filesystem::path& path,
                                 std::span<uint8_t, kSha256DigestSize> digest) noexcept {
    hasher_.Reset();
    File file;
    if (file.Open(path, FileMode::kRead) != err::kOk) {
        // An open failure with no recorded system error still reports a nonzero code, EIO.
        return file.LastSystemError() != 0 ? file.LastSystemError() : EIO;
    }
    file.AdviseSequential();
    // Read to the end rather than to a size taken up front, so a file that
    // changes while it is read still gets the digest of what was read.
    uint64_t length = 0;
    for (;;) {
        std::size_t got = 0;
        if (file.Read(buffer_, got) != err::kOk) {
            return file.LastSystemError() != 0 ? file.LastSystemError() : EIO;
        }
        length += got;
        // Every full read is 32768 bytes, a multiple of 64, so only the final short read leaves a
        // remainder. That keeps length % 64 equal to the size of the rest, as Finish requires.
        const std::size_t whole = got - got % kSha256BlockSize;
        const std::span<const uint8_t> chunk(buffer_.data(), got);
        if (hasher_.CompressBlocks(chunk.first(whole)) != err::kOk) {
            return EINVAL;
        }
        if (got > 0) {
            CountChunk(got);
        }
        // A short read, including 0 when the file size is a multiple of the buffer, marks the end.
        // For a 32768-byte file the second read returns 0, and Finish pads an empty rest.
        if (got < buffer_.size()) {
            if (hasher_.Finish(chunk.subspan(whole), length, digest) != err::kOk) {
                return EINVAL;
            }
            break;
        }
    }
    (void)file.Close();
    return 0;
}

void C_FILE_SHA256_MAIN::Main() {
    processed_.store(0);
    current_.store(-1);
    done_.store(0);
    percent_.store(0);
    stepCounter_ = 0;

    bool cancelled = false;
    std::array<uint8_t, kSha256DigestSize> digest{};
    // index is 64-bit so the loop still ends when hi is the largest int32 value.
    for (int64_t index = jobs_.FirstIndex(); index <= jobs_.LastIndex(); ++index) {
        const auto i = static_cast<int32_t>(index);
        // Only entries whose status is 0 are hashed; an entry with any other status is skipped and
        // keeps its text and status.
        if (jobs_.Status(i) != 0) {
            continue;
        }
        processed_.fetch_add(1);
        current_.store(i);
        int status = HashFile(jobs_.Path(i), digest);
        std::string text;
        if (status == 0) {
            text = C_BUFFER_SHA256::DigestText(digest);
            // An empty text means the hex string could not be allocated, so the entry gets ENOMEM
            // instead of 0.
            if (text.empty()) {
                status = ENOMEM;
            }
        }
        // The text is stored even when hashing failed, so the entry's previous checksum is
        // replaced by an empty one.
        if (jobs_.SetChecksum(i, text) != err::kOk) {
            status = ENOMEM;
        }
        (void)jobs_.SetStatus(i, status);
        if (cancel_.load()) {
            cancelled = true;
            break;
        }
    }

    hasher_.WipeState();
    keymill::Wipe(digest.data(), digest.size());
    keymill::Wipe(buffer_.data(), buffer_.size());
    // Percent is forced to 100 only when the run was not cancelled and the bytes read equal the
    // announced total; if a file's size changed, the last rounded value remains.
    if (!cancelled && done_.load() == total_.load()) {
        percent_.store(100);
    }
}

}  // namespace keymill
