#include "keymaterial/VelHash.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/Wipe.h"

namespace keymill {

namespace {

constexpr std::size_t kMaxLength = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());

// The factors are single-precision constants; widening them to double before
// multiplying is what gives the documented distances (0.857f is 0.8569999933…).
constexpr float kFactorD2 = 0.857f;
constexpr float kFactorD3 = 28.61f;
constexpr float kFactorD3Small = 20.61f;
constexpr int32_t kSmallBufferLimit = 131072;
constexpr int32_t kD1 = 10;

uint8_t Fold(uint32_t acc) noexcept {
    const uint32_t b0 = acc & 0xFFu;
    const uint32_t b1 = (acc >> 8) & 0xFFu;
    const uint32_t b2 = (acc >> 16) & 0xFFu;
    const uint32_t b3 = acc >> 24;
    return static_cast<uint8_t>(((b0 + b2) & 0xFFu) ^ ((b1 + b3) & 0xFFu));
}

int32_t FloorPercent(int32_t n, float factor) noexcept {
    return static_cast<int32_t>(
        std::floor(static_cast<double>(n) * static_cast<double>(factor) / 100.0));
}

// Bytes produced per step of a pass. A step first computes all its bytes from
// the buffer, then stores them. Every read of the forward pass lies ahead of
// the position written and every read of the backward pass behind it, so a
// read never sees a byte written earlier in the same pass and the steps give
// exactly the byte-by-byte result.
constexpr std::size_t kStep = 64;

// D[t] = D[t + g1] * D[t + g2] + D[t + g3] for t = 0 .. last, ascending.
void ForwardPass(uint8_t* d, std::size_t last, std::size_t g1, std::size_t g2,
                 std::size_t g3) noexcept {
    uint8_t fresh[kStep];
    for (std::size_t t0 = 0; t0 <= last; t0 += kStep) {
        const std::size_t count = std::min(kStep, last + 1 - t0);
        const uint8_t* a = d + t0 + g1;
        const uint8_t* b = d + t0 + g2;
        const uint8_t* c = d + t0 + g3;
        for (std::size_t i = 0; i < count; ++i) {
            fresh[i] = static_cast<uint8_t>(a[i] * b[i] + c[i]);
        }
        std::memcpy(d + t0, fresh, count);
    }
    Wipe(fresh, sizeof fresh);
}

// D[t] = D[t - g1] * D[t - g2] + D[t - g3] for t = n - 1 down to first.
void BackwardPass(uint8_t* d, std::size_t n, std::size_t first, std::size_t g1, std::size_t g2,
                  std::size_t g3) noexcept {
    uint8_t fresh[kStep];
    std::size_t end = n;  // one past the highest position still to write
    while (end > first) {
        const std::size_t count = std::min(kStep, end - first);
        const std::size_t t0 = end - count;
        const uint8_t* a = d + t0 - g1;
        const uint8_t* b = d + t0 - g2;
        const uint8_t* c = d + t0 - g3;
        for (std::size_t i = 0; i < count; ++i) {
            fresh[i] = static_cast<uint8_t>(a[i] * b[i] + c[i]);
        }
        std::memcpy(d + t0, fresh, count);
        end = t0;
    }
    Wipe(fresh, sizeof fresh);
}

}  // namespace

cVelHash::~cVelHash() {
    Wipe(innerDigest_.data(), innerDigest_.size());
}

Status cVelHash::Digest(std::span<const uint8_t> data, std::span<uint8_t> digest) noexcept {
    if (digest.empty()) {
        return err::kDivisionByZero;
    }
    if (data.size() > kMaxLength || digest.size() > kMaxLength) {
        return err::kOverflow;
    }
    const uint8_t* d = data.data();
    const uint32_t n = static_cast<uint32_t>(data.size());
    const uint32_t h = static_cast<uint32_t>(digest.size());
    const uint32_t k = n / h;
    const uint32_t r = n - h * k;

    // All arithmetic wraps modulo 2^32.
    uint32_t acc = n;
    for (uint32_t i = n - r; i < n; ++i) {
        acc += d[i] + i;
    }
    for (uint32_t j = 0; j < h; ++j) {
        // The little-endian words of a block overlap, so its last byte enters
        // only as a high byte.
        const uint32_t begin = j * k;
        for (uint32_t i = begin; i + 1 < begin + k; ++i) {
            acc += (d[i] + 256u * d[i + 1]) + i + j;
        }
        digest[j] = Fold(acc);
    }
    return err::kOk;
}

cVelHash::Distances cVelHash::DistancesFor(int32_t n) noexcept {
    Distances dist;
    dist.d1 = kD1;
    dist.d2 = FloorPercent(n, kFactorD2);
    dist.d3 = FloorPercent(n, n < kSmallBufferLimit ? kFactorD3Small : kFactorD3);
    return dist;
}

bool cVelHash::ReadsStayInside(int32_t n, std::span<const uint8_t, kDigestLength> digest) noexcept {
    if (n < 1) {
        return false;
    }
    const Distances dist = DistancesFor(n);
    const int64_t distances[3] = {dist.d1, dist.d2, dist.d3};
    const int64_t size = n;
    const int64_t half = size / 2;
    for (std::size_t c = 1; c <= 61; c += 4) {
        const int64_t m = static_cast<int64_t>(c) * digest[c - 1];
        for (std::size_t s = 0; s < 3; ++s) {
            const int64_t offset = m + digest[c + s] + distances[s];
            // Offsets are positive, so only the far ends can leave the buffer:
            // the forward pass reads up to offset + half + 1, the backward
            // pass down to half - offset.
            if (offset + half + 1 > size - 1 || half - offset < 0) {
                return false;
            }
        }
    }
    return true;
}

Status cVelHash::MixingPad(std::span<uint8_t> data, std::span<const uint8_t> digest) noexcept {
    if (data.size() < static_cast<std::size_t>(kMinimumMixLength)) {
        return err::kOk;
    }
    if (data.size() > kMaxLength) {
        return err::kOverflow;
    }
    const int32_t n = static_cast<int32_t>(data.size());

    // A copy, so that a digest lying inside the buffer does not change under
    // the mixing.
    std::array<uint8_t, kDigestLength> h{};
    if (digest.size() == kDigestLength) {
        std::copy(digest.begin(), digest.end(), h.begin());
    } else {
        const Status status = Digest(data, innerDigest_);
        if (status != err::kOk) {
            Wipe(innerDigest_.data(), innerDigest_.size());
            return status;
        }
        h = innerDigest_;
        Wipe(innerDigest_.data(), innerDigest_.size());
    }

    Status status = err::kOk;
    if (!ReadsStayInside(n, h)) {
        status = err::kOutOfRange;
    } else {
        const Distances dist = DistancesFor(n);
        const std::size_t size = static_cast<std::size_t>(n);
        const std::size_t half = size / 2;
        uint8_t* d = data.data();
        for (std::size_t c = 1; c <= 61; c += 4) {
            const std::size_t m = c * h[c - 1];
            const std::size_t o1 = m + h[c] + static_cast<std::size_t>(dist.d1);
            const std::size_t o2 = m + h[c + 1] + static_cast<std::size_t>(dist.d2);
            const std::size_t o3 = m + h[c + 2] + static_cast<std::size_t>(dist.d3);
            // The read positions move before each read: forward, position t
            // reads t + offset + 1; backward, starting from n - offset, it
            // reads t - offset.
            ForwardPass(d, half, o1 + 1, o2 + 1, o3 + 1);
            BackwardPass(d, size, half, o1, o2, o3);
        }
    }
    Wipe(h.data(), h.size());
    return status;
}

}  // namespace keymill
