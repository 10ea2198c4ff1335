/*
 * Runs the SHA-256 compression function over whole 64-byte blocks in portable code, and reports
 * whether the processor can take the SHA-instruction path instead. CompressPortable updates the
 * eight-word state in place block after block, so one call over several blocks equals one call per
 * block in order. ShaNiUsable is false whenever the build lacks that option.
 */
#include <bit>

#if defined(KEYMILL_SHA256_SHANI)
#include <cpuid.h>
#endif

#include "keymaterial/Sha256Compress.h"
#include "platform/Wipe.h"

namespace keymill::sha256 {

namespace {

inline uint32_t LoadBigEndian(const uint8_t* p) noexcept {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

inline uint32_t Ch(uint32_t x, uint32_t y, uint32_t z) noexcept { return z ^ (x & (y ^ z)); }
// Each result bit is the majority of the three input bits.
inline uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) noexcept { return (x & y) | (z & (x | y)); }
inline uint32_t BigSigma0(uint32_t x) noexcept {
    return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
inline uint32_t BigSigma1(uint32_t x) noexcept {
    return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
inline uint32_t SmallSigma0(uint32_t x) noexcept {
    return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
inline uint32_t SmallSigma1(uint32_t x) noexcept {
    return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}

}  // namespace

void CompressPortable(uint32_t* state, const uint8_t* blocks, std::size_t count) noexcept {
    uint32_t w[64];
    // A count of zero leaves the state untouched; blocks must hold count * 64 bytes.
    for (; count > 0; --count, blocks += 64) {
        for (int i = 0; i < 16; ++i) {
            w[i] = LoadBigEndian(blocks + 4 * i);
        }
        for (int i = 16; i < 64; ++i) {
            // Each later word mixes four earlier ones, e.g. w[16] from w[14], w[9], w[1] and w[0].
            w[i] = SmallSigma1(w[i - 2]) + w[i - 7] + SmallSigma0(w[i - 15]) + w[i - 16];
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = h + BigSigma1(e) + Ch(e, f, g) + kRoundConstants[i] + w[i];
            uint32_t t2 = BigSigma0(a) + Maj(a, b, c);
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The feed-forward adds the block's result to the prior state, wrapping modulo 2^32.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
    // The schedule is derived from the message, which may be key material.
    Wipe(w, sizeof w);
}

bool ShaNiUsable() noexcept {
#if defined(KEYMILL_SHA256_SHANI)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 7 must exist before it is queried, or the SHA flag cannot be read.
    if (__get_cpuid_max(0, nullptr) < 7) {
        return false;
    }
    __cpuid(1, eax, ebx, ecx, edx);
    const bool ssse3 = (ecx & (1u << 9)) != 0;
    const bool sse41 = (ecx & (1u << 19)) != 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const bool sha = (ebx & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
#else
    return false;
#endif
}

}  // namespace keymill::sha256
