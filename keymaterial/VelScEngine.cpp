#include "keymaterial/VelScEngine.h"

#include <algorithm>
#include <cstring>

#include "platform/File.h"
#include "platform/Wipe.h"

namespace keymill {

namespace {

constexpr std::size_t kSliceSize = C_VEL_SC_ENGINE::kPadSize / 64;  // 51456
constexpr std::size_t kRekeyInterval = 8097;
constexpr uint32_t kStreamStride = 68608;     // distance between the 32 state streams
constexpr uint32_t kPositionBase = 2195456;   // first of the 8 identifier streams
constexpr uint32_t kPositionStride = 73632;   // distance between the identifier streams
constexpr std::size_t kRekeyBytes = 80;       // state bytes a re-key produces

static_assert(kSliceSize * 64 == C_VEL_SC_ENGINE::kPadSize);
static_assert(kSliceSize % 8 == 0);
// The furthest any stream reaches stays inside the image.
static_assert(kStreamStride * 31 + 65535 + C_VEL_SC_ENGINE::kStateSize <=
              C_VEL_SC_ENGINE::kPadSize);
static_assert(kPositionBase + kPositionStride * 7 + 65535 + kRekeyInterval <=
              C_VEL_SC_ENGINE::kPadSize);

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

uint8_t FoldWord(uint64_t w) {
    w ^= w >> 32;
    w ^= w >> 16;
    w ^= w >> 8;
    return static_cast<uint8_t>(w);
}

// XOR of all bytes of a slice whose length is a multiple of 8.
uint8_t XorOfBytes(const uint8_t* p, std::size_t n) {
    uint64_t acc0 = 0;
    uint64_t acc1 = 0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        acc0 ^= Load64(p + i);
        acc1 ^= Load64(p + i + 8);
    }
    for (; i + 8 <= n; i += 8) {
        acc0 ^= Load64(p + i);
    }
    return FoldWord(acc0 ^ acc1);
}

// One state round over `count` (a multiple of 8) bytes of F: the 32 stream
// positions come from F[0..63]; then F[j] becomes F[31] (as it was) XOR-ed with
// every A[G[e] + i] for i <= j. Each stream advances by `count`.
//
// The running XOR over the 32 streams at offset j does not depend on the order
// of the terms, so the column XORs are gathered a word at a time and chained
// afterwards.
void StateRound(const uint8_t* a, uint8_t* f, uint32_t* g, std::size_t count) {
    for (uint32_t e = 0; e < 32; ++e) {
        g[e] = 256u * f[2 * e] + f[2 * e + 1] + kStreamStride * e;
    }
    uint8_t s = f[31];
    uint64_t column[C_VEL_SC_ENGINE::kStateSize / 8] = {};
    const std::size_t words = count / 8;
    for (uint32_t e = 0; e < 32; ++e) {
        const uint8_t* row = a + g[e];
        for (std::size_t w = 0; w < words; ++w) {
            column[w] ^= Load64(row + 8 * w);
        }
        g[e] += static_cast<uint32_t>(count);
    }
    for (std::size_t w = 0; w < words; ++w) {
        Store64(f + 8 * w, column[w]);
    }
    Wipe(column, sizeof column);
    for (std::size_t j = 0; j < count; ++j) {
        s = static_cast<uint8_t>(s ^ f[j]);
        f[j] = s;
    }
}

void Rekey(const uint8_t* a, uint8_t* f, uint32_t* g, uint32_t* p) {
    StateRound(a, f, g, kRekeyBytes);
    for (uint32_t e = 0; e < 8; ++e) {
        p[e] = 256u * f[64 + 2 * e] + f[65 + 2 * e] + kPositionBase + kPositionStride * e;
    }
}

uint32_t LaneSum(uint64_t lanes) {
    return static_cast<uint32_t>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) +
                                 ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
}

// Adds the four sums of `n` steps starting at position t, with the eight
// identifier streams at p. Only the low byte of each sum is ever used, so eight
// steps are done at once on 64-bit words, their bytes summed in 16-bit lanes
// that are reduced modulo 256 before they could overflow.
void AddSteps(const uint8_t* a, std::size_t t, const uint32_t* p, std::size_t n, uint32_t sums[4]) {
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    const uint8_t* x = a + t;
    const uint8_t* p0 = a + p[0];
    const uint8_t* p1 = a + p[1];
    const uint8_t* p2 = a + p[2];
    const uint8_t* p3 = a + p[3];
    const uint8_t* p4 = a + p[4];
    const uint8_t* p5 = a + p[5];
    const uint8_t* p6 = a + p[6];
    const uint8_t* p7 = a + p[7];
    uint64_t lanes[4] = {};
    std::size_t i = 0;
    int wordsInLanes = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v = Load64(x + i) ^ Load64(p0 + i) ^ Load64(p1 + i);
        lanes[0] += (v & kEvenBytes) + ((v >> 8) & kEvenBytes);
        v ^= Load64(p2 + i) ^ Load64(p3 + i);
        lanes[1] += (v & kEvenBytes) + ((v >> 8) & kEvenBytes);
        v ^= Load64(p4 + i) ^ Load64(p5 + i);
        lanes[2] += (v & kEvenBytes) + ((v >> 8) & kEvenBytes);
        v ^= Load64(p6 + i) ^ Load64(p7 + i);
        lanes[3] += (v & kEvenBytes) + ((v >> 8) & kEvenBytes);
        // A lane below 256 takes 128 more words (at most 510 each) within 16 bits.
        if (++wordsInLanes == 128) {
            for (uint64_t& l : lanes) {
                l &= kEvenBytes;
            }
            wordsInLanes = 0;
        }
    }
    for (int k = 0; k < 4; ++k) {
        sums[k] += LaneSum(lanes[k]);
    }
    for (; i < n; ++i) {
        uint8_t v = static_cast<uint8_t>(x[i] ^ p0[i] ^ p1[i]);
        sums[0] += v;
        v = static_cast<uint8_t>(v ^ p2[i] ^ p3[i]);
        sums[1] += v;
        v = static_cast<uint8_t>(v ^ p4[i] ^ p5[i]);
        sums[2] += v;
        v = static_cast<uint8_t>(v ^ p6[i] ^ p7[i]);
        sums[3] += v;
    }
}

void ComputePadId(const uint8_t* a, uint8_t* f, uint32_t* g, uint32_t* p, uint8_t id[8]) {
    std::memset(f, 0, C_VEL_SC_ENGINE::kStateSize);
    uint8_t s = a[31];
    for (std::size_t j = 0; j < 64; ++j) {
        s = static_cast<uint8_t>(s ^ XorOfBytes(a + kSliceSize * j, kSliceSize));
        f[j] = s;
    }
    // The second pass re-keys from the state the first one left behind.
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t sums[4] = {};
        for (std::size_t t = 0; t < C_VEL_SC_ENGINE::kPadSize; t += kRekeyInterval) {
            Rekey(a, f, g, p);
            std::size_t n = std::min(kRekeyInterval, C_VEL_SC_ENGINE::kPadSize - t);
            AddSteps(a, t, p, n, sums);
            for (int e = 0; e < 8; ++e) {
                p[e] += static_cast<uint32_t>(n);
            }
        }
        for (int k = 0; k < 4; ++k) {
            id[4 * pass + k] = static_cast<uint8_t>(sums[k]);
        }
    }
}

}  // namespace

int32_t C_VEL_SC_ENGINE::ReleaseWorkingMemory() {
    padLoaded_ = false;
    return memory_.Release();
}

int32_t C_VEL_SC_ENGINE::LoadPad(const std::filesystem::path& path, std::span<uint8_t, 8> idOut) {
    padPath_ = path;
    padLoaded_ = false;
    if (!FileExists(path)) {
        return kNoSuchFile;
    }
    if (!memory_.Complete()) {
        return kCannotRead;
    }
    File file;
    if (file.Open(path, FileMode::kRead) != err::kOk) {
        return kCannotRead;
    }
    file.AdviseSequential();
    uint8_t* a = memory_.Address(WorkingMemory::kA);
    std::size_t got = 0;
    Status readStatus = file.Read({a, kPadSize}, got);
    (void)file.Close();
    if (readStatus != err::kOk || got < kPadSize) {
        // Whatever part of the image arrived is not a PAD; it goes.
        Wipe(a, kPadSize);
        return readStatus != err::kOk ? kCannotRead : kTooShort;
    }

    uint8_t* f = memory_.Address(WorkingMemory::kF);
    auto* g = reinterpret_cast<uint32_t*>(memory_.Address(WorkingMemory::kG));
    auto* p = reinterpret_cast<uint32_t*>(memory_.Address(WorkingMemory::kH));
    uint8_t id[8];
    ComputePadId(a, f, g, p, id);
    Wipe(memory_.Bytes(WorkingMemory::kH));
    Wipe(memory_.Bytes(WorkingMemory::kG));
    Wipe(memory_.Bytes(WorkingMemory::kF));
    std::copy(id, id + 8, idOut.begin());
    padLoaded_ = true;
    return kLoaded;
}

void C_VEL_SC_ENGINE::SetPassphrase(std::span<const uint8_t> block, int32_t passphraseLength) {
    passphraseLength_ = (passphraseLength >= 0 && passphraseLength <= kMaxPassphraseLength)
                            ? passphraseLength
                            : kMaxPassphraseLength;
    std::span<uint8_t> f = memory_.Bytes(WorkingMemory::kF);
    if (f.empty()) {
        return;
    }
    Wipe(f);
    std::size_t n = std::min<std::size_t>(block.size(), kMaxPassphraseLength);
    std::copy_n(block.begin(), n, f.begin());
}

int32_t C_VEL_SC_ENGINE::CheckValue(std::span<uint8_t, 8> out) {
    if (!padLoaded_) {
        return 0;
    }
    const uint8_t* a = memory_.Address(WorkingMemory::kA);
    uint8_t* f = memory_.Address(WorkingMemory::kF);
    auto* g = reinterpret_cast<uint32_t*>(memory_.Address(WorkingMemory::kG));
    for (int32_t round = 0; round < passphraseLength_ + 4; ++round) {
        StateRound(a, f, g, kStateSize);
    }
    uint8_t value[8];
    for (std::size_t i = 0; i < 8; ++i) {
        value[i] = static_cast<uint8_t>(f[64 + i] ^ f[72 + i] ^ f[80 + i] ^ f[88 + i]);
    }
    Wipe(memory_.Bytes(WorkingMemory::kG));
    Wipe(memory_.Bytes(WorkingMemory::kF));
    std::copy(value, value + 8, out.begin());
    Wipe(value, sizeof value);
    return 1;
}

}  // namespace keymill
