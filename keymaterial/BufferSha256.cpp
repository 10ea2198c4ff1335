/*
 * Computes SHA-256 digests through a compression function chosen at run time. FunctionOf maps each
 * routine to its function, or to null when the build or the processor lacks it. Routines and
 * ChosenSha256Routine compute their answers once per process, the latter running a known-answer
 * test on each candidate. A C_BUFFER_SHA256 must be Reset before each message; then either
 * HashBuffer does all the work, or CompressBlocks and Finish split it into whole blocks and a
 * padded tail. Finish wipes the state and clears the loaded flag, so a further hash without Reset
 * is refused.
 */
#include "keymaterial/BufferSha256.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "keymaterial/HexText.h"
#include "keymaterial/Sha256Compress.h"
#include "platform/Wipe.h"

namespace keymill {

namespace {

using CompressFunction = void (*)(uint32_t*, const uint8_t*, std::size_t);

CompressFunction FunctionOf(Sha256Routine routine) noexcept {
    switch (routine) {
        case Sha256Routine::kShaNi:
#if defined(KEYMILL_SHA256_SHANI)
            // SHA-NI needs both the compile-time macro and the processor check; otherwise it
            // reports as unavailable through a null function.
            return sha256::ShaNiUsable() ? &sha256::CompressShaNi : nullptr;
#else
            return nullptr;
#endif
        case Sha256Routine::kPortable: return &sha256::CompressPortable;
    }
    // Reached only for a value outside the enumerators, which then counts as unavailable.
    return nullptr;
}

struct RoutineList {
    std::array<Sha256Routine, 2> items{};
    std::size_t count = 0;
};

const RoutineList& Routines() noexcept {
    // The lambda runs once; the list holds at most two entries, portable first, and
    // AvailableSha256Routines hands out a span into this static.
    static const RoutineList list = [] {
        RoutineList l;
        for (Sha256Routine r : {Sha256Routine::kPortable, Sha256Routine::kShaNi}) {
            if (FunctionOf(r) != nullptr) {
                l.items[l.count++] = r;
            }
        }
        return l;
    }();
    return list;
}

void StoreBigEndian(uint32_t v, uint8_t* p) noexcept {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A routine is only trusted once it reproduces published digests, one of them
// over two blocks in a single call so the multi-block path is covered too.
bool PassesSelfTest(CompressFunction compress) noexcept {
    struct Case {
        const char* message;
        std::size_t blocks;
        std::array<uint32_t, 8> digest;
    };
    static constexpr Case kCases[] = {
        {"abc", 1,
         {0xba7816bf, 0x8f01cfea, 0x414140de, 0x5dae2223, 0xb00361a3, 0x96177a9c, 0xb410ff61,
          0xf20015ad}},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 2,
         {0x248d6a61, 0xd20638b8, 0xe5c02693, 0x0c3e6039, 0xa33ce459, 0x64ff2167, 0xf6ecedd4,
          0x19db06c1}},
    };
    for (const Case& c : kCases) {
        std::array<uint8_t, 128> padded{};
        const std::size_t n = std::strlen(c.message);
        std::memcpy(padded.data(), c.message, n);
        // For "abc", n is 3, so byte 3 gets the marker and the bit count 24 goes into bytes 60..63
        // of the single block. The 56-byte message leaves no room for the count, so its count goes
        // into bytes 124..127 of the second block. Only the low 32 bits are written, so the upper
        // length bytes stay zero.
        padded[n] = 0x80;
        const std::size_t end = 64 * c.blocks;
        StoreBigEndian(static_cast<uint32_t>(8 * n), padded.data() + end - 4);
        std::array<uint32_t, 8> state;
        std::copy(std::begin(sha256::kInitialState), std::end(sha256::kInitialState), state.begin());
        compress(state.data(), padded.data(), c.blocks);
        if (state != c.digest) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::span<const Sha256Routine> AvailableSha256Routines() noexcept {
    const RoutineList& list = Routines();
    return {list.items.data(), list.count};
}

Sha256Routine ChosenSha256Routine() noexcept {
    static const Sha256Routine chosen = [] {
        std::span<const Sha256Routine> available = AvailableSha256Routines();
        // Fastest first; the portable routine is the last resort either way.
        for (auto it = available.rbegin(); it != available.rend(); ++it) {
            if (PassesSelfTest(FunctionOf(*it))) {
                return *it;
            }
        }
        return Sha256Routine::kPortable;
    }();
    return chosen;
}

std::string_view Sha256RoutineName(Sha256Routine routine) noexcept {
    switch (routine) {
        case Sha256Routine::kPortable: return "portable";
        case Sha256Routine::kShaNi: return "sha-ni";
    }
    // A value outside the enumerators gets an empty name.
    return "";
}

C_BUFFER_SHA256::C_BUFFER_SHA256() noexcept
    : routine_(ChosenSha256Routine()), compress_(FunctionOf(routine_)) {}

C_BUFFER_SHA256::~C_BUFFER_SHA256() { WipeState(); }

std::string C_BUFFER_SHA256::DigestText(const uint8_t* digest) {
    if (digest == nullptr) {
        return {};
    }
    return DigestText(std::span<const uint8_t, kSha256DigestSize>(digest, kSha256DigestSize));
}

std::string C_BUFFER_SHA256::DigestText(std::span<const uint8_t, kSha256DigestSize> digest) {
    try {
        return LowerHex(digest);
    } catch (const std::bad_alloc&) {
        // An empty text already means "no checksum" to every reader.
        return {};
    }
}

void C_BUFFER_SHA256::Reset() noexcept {
    std::copy(std::begin(sha256::kInitialState), std::end(sha256::kInitialState), state_.begin());
    loaded_ = true;
}

Status C_BUFFER_SHA256::HashBuffer(std::span<const uint8_t> data,
                                   std::span<uint8_t, kSha256DigestSize> out) noexcept {
    if (!loaded_) {
        return err::kIllegalCall;
    }
    // Example: 130 bytes give 128 bytes (two whole blocks) compressed directly and a 2-byte rest
    // that Finish pads.
    const std::size_t whole = data.size() - data.size() % kSha256BlockSize;
    if (Status s = CompressBlocks(data.first(whole)); s != err::kOk) {
        return s;
    }
    return Finish(data.subspan(whole), data.size(), out);
}

Status C_BUFFER_SHA256::CompressBlocks(std::span<const uint8_t> blocks) noexcept {
    if (!loaded_ || blocks.size() % kSha256BlockSize != 0) {
        return err::kIllegalCall;
    }
    if (!blocks.empty()) {
        compress_(state_.data(), blocks.data(), blocks.size() / kSha256BlockSize);
    }
    return err::kOk;
}

Status C_BUFFER_SHA256::Finish(std::span<const uint8_t> rest, uint64_t totalLength,
                               std::span<uint8_t, kSha256DigestSize> out) noexcept {
    // totalLength % 64 must equal the size of the rest, so the rest must be exactly the bytes
    // after the last whole block fed in; for example, a total of 130 needs a 2-byte rest.
    if (!loaded_ || rest.size() >= kSha256BlockSize || totalLength % kSha256BlockSize != rest.size()) {
        return err::kIllegalCall;
    }
    // The rest, one 1-bit, zeros up to 56 mod 64, then the bit count: one block,
    // or two when fewer than nine bytes are left for marker and count.
    std::fill(tail_.begin(), tail_.end(), uint8_t{0});
    std::copy(rest.begin(), rest.end(), tail_.begin());
    tail_[rest.size()] = 0x80;
    // A 55-byte rest puts the marker at byte 55 and the count in bytes 56..63 of one block. A
    // 56-byte rest leaves no room for the count, so the count goes to bytes 120..127 of a second
    // block.
    const std::size_t tailSize = rest.size() < 56 ? kSha256BlockSize : 2 * kSha256BlockSize;
    const uint64_t bits = totalLength * 8;
    // The bit count is written as a 64-bit big-endian value, high word first, into the last eight
    // bytes of the tail.
    StoreBigEndian(static_cast<uint32_t>(bits >> 32), tail_.data() + tailSize - 8);
    StoreBigEndian(static_cast<uint32_t>(bits), tail_.data() + tailSize - 4);
    compress_(state_.data(), tail_.data(), tailSize / kSha256BlockSize);
    for (std::size_t i = 0; i < state_.size(); ++i) {
        StoreBigEndian(state_[i], out.data() + 4 * i);
    }
    // Wiping also clears loaded_, so the caller must Reset again before the next message.
    WipeState();
    return err::kOk;
}

Status C_BUFFER_SHA256::SelectRoutine(Sha256Routine routine) noexcept {
    CompressFunction f = FunctionOf(routine);
    if (f == nullptr) {
        return err::kIllegalCall;
    }
    // Switching routines leaves state_ as it is, which is consistent because every routine gives
    // the same digest.
    routine_ = routine;
    compress_ = f;
    return err::kOk;
}

void C_BUFFER_SHA256::WipeState() noexcept {
    Wipe(state_.data(), sizeof state_);
    Wipe(tail_.data(), sizeof tail_);
    loaded_ = false;
}

}  // namespace keymill
