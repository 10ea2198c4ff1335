// Built with the SHA and SSE4.1 instruction sets enabled; nothing here may run
// before ShaNiUsable() has confirmed the processor has them.

#include <immintrin.h>

#include "keymaterial/Sha256Compress.h"

namespace keymill::sha256 {

namespace {

// Four rounds: the state is kept as ABEF / CDGH, two rounds per instruction.
__attribute__((always_inline)) inline void FourRounds(__m128i& abef, __m128i& cdgh, __m128i words,
                                                      int group) noexcept {
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group));
    const __m128i wk = _mm_add_epi32(words, k);
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
}

// The next four schedule words from the previous sixteen (w0 oldest).
__attribute__((always_inline)) inline __m128i NextWords(__m128i w0, __m128i w1, __m128i w2,
                                                        __m128i w3) noexcept {
    const __m128i x = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
    return _mm_sha256msg2_epu32(x, w3);
}

__attribute__((always_inline)) inline __m128i LoadWords(const uint8_t* p, __m128i swap) noexcept {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), swap);
}

}  // namespace

void CompressShaNi(uint32_t* state, const uint8_t* blocks, std::size_t count) noexcept {
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

    // From A..H in memory order to the ABEF / CDGH pairing of the instructions.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;

        __m128i w0 = LoadWords(blocks, swap);
        __m128i w1 = LoadWords(blocks + 16, swap);
        __m128i w2 = LoadWords(blocks + 32, swap);
        __m128i w3 = LoadWords(blocks + 48, swap);
        FourRounds(abef, cdgh, w0, 0);
        FourRounds(abef, cdgh, w1, 1);
        FourRounds(abef, cdgh, w2, 2);
        FourRounds(abef, cdgh, w3, 3);
        for (int group = 4; group < 16; group += 4) {
            w0 = NextWords(w0, w1, w2, w3);
            FourRounds(abef, cdgh, w0, group);
            w1 = NextWords(w1, w2, w3, w0);
            FourRounds(abef, cdgh, w1, group + 1);
            w2 = NextWords(w2, w3, w0, w1);
            FourRounds(abef, cdgh, w2, group + 2);
            w3 = NextWords(w3, w0, w1, w2);
            FourRounds(abef, cdgh, w3, group + 3);
        }

        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

}  // namespace keymill::sha256
