#include "keymaterial/QualityReport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "platform/File.h"
#include "platform/Wipe.h"

namespace keymill {

namespace {

// FIPS 140-2 bounds for one 20,000-bit block.
constexpr int64_t kMonobitLow = 9725;  // ones must lie strictly between
constexpr int64_t kMonobitHigh = 10275;
// Poker: X = 16/5000 * sum(f^2) - 5000 must lie strictly between 2.16 and
// 46.17; multiplied by 5000 the comparison stays in whole numbers.
constexpr int64_t kPokerLow = 10800;
constexpr int64_t kPokerHigh = 230850;
// Runs of length 1, 2, 3, 4, 5 and 6 or more, of either bit: inclusive bounds.
constexpr std::array<std::array<int32_t, 2>, 7> kRunBounds = {
    {{0, 0}, {2315, 2685}, {1114, 1386}, {527, 723}, {240, 384}, {103, 209}, {103, 209}}};
constexpr int32_t kLongRun = 26;

// How a byte begins and ends, its bits read most significant first: the bit
// and length (1..8, 8 for 0x00 and 0xFF) of its first and of its last run,
// as codes bit * 8 + length - 1; the byte's edge code is last << 4 | first.
constexpr uint32_t kUniformLength = 7;  // length - 1 of a byte that is one run

constexpr int RunField(int bit, int length) {
    return bit * 6 + std::min(length, 6) - 1;
}

struct ByteShape {
    int bits[8] = {};
    int ones = 0;
    int leadLength = 0;
    int trailLength = 0;
};

constexpr ByteShape ShapeOf(int b) {
    ByteShape s;
    for (int k = 0; k < 8; ++k) {
        s.bits[k] = (b >> (7 - k)) & 1;
        s.ones += s.bits[k];
    }
    while (s.leadLength < 8 && s.bits[s.leadLength] == s.bits[0]) {
        ++s.leadLength;
    }
    while (s.trailLength < 8 && s.bits[7 - s.trailLength] == s.bits[7]) {
        ++s.trailLength;
    }
    return s;
}

constexpr std::array<uint8_t, 256> MakeEdgeCodes() {
    std::array<uint8_t, 256> codes{};
    for (int b = 0; b < 256; ++b) {
        const ByteShape s = ShapeOf(b);
        const int lead = s.bits[0] * 8 + s.leadLength - 1;
        const int trail = s.bits[7] * 8 + s.trailLength - 1;
        codes[static_cast<std::size_t>(b)] = static_cast<uint8_t>(trail << 4 | lead);
    }
    return codes;
}

constexpr std::array<uint8_t, 256> kEdgeCode = MakeEdgeCodes();

// Run counts by RunField and byte value (or pair code), transposed so that a
// block's counts meet them in one dot product of 256 small numbers per field.
using RunTable = std::array<std::array<int16_t, 256>, 12>;

// The runs of each byte value that touch neither its first nor its last bit.
constexpr RunTable MakeInnerRuns() {
    RunTable runs{};
    for (int b = 0; b < 256; ++b) {
        const ByteShape s = ShapeOf(b);
        int start = s.leadLength;
        for (int k = start + 1; k <= 8 - s.trailLength; ++k) {
            if (k == 8 - s.trailLength || s.bits[k] != s.bits[start]) {
                ++runs[static_cast<std::size_t>(RunField(s.bits[start], k - start))]
                      [static_cast<std::size_t>(b)];
                start = k;
            }
        }
    }
    return runs;
}

// Per pair (last run code of a byte, first run code of the next): the runs
// that end where they meet or inside the later byte's first run. A byte 0x00
// or 0xFF puts at least eight bits into a run, so six or more is known
// without looking further back.
constexpr RunTable MakePairRuns() {
    RunTable runs{};
    for (int trail = 0; trail < 16; ++trail) {
        for (int lead = 0; lead < 16; ++lead) {
            const auto pair = static_cast<std::size_t>(trail << 4 | lead);
            const int bitA = trail >> 3;
            const int lengthA = (trail & 7) + 1;
            const int bitB = lead >> 3;
            const int lengthB = (lead & 7) + 1;
            if (bitA != bitB) {
                ++runs[static_cast<std::size_t>(RunField(bitA, lengthA))][pair];
                if (lengthB < 8) {
                    ++runs[static_cast<std::size_t>(RunField(bitB, lengthB))][pair];
                }
            } else if (lengthB < 8) {
                ++runs[static_cast<std::size_t>(RunField(bitB, lengthA + lengthB))][pair];
            }
        }
    }
    return runs;
}

constexpr RunTable kInnerRuns = MakeInnerRuns();
constexpr RunTable kPairRuns = MakePairRuns();

// Counts of a block are at most 2500 and the table entries at most 3, so the
// products fit 16 bits and the compiler may multiply eight at once.
int32_t Dot(const std::array<int16_t, 256>& counts, const std::array<int16_t, 256>& per) {
    int32_t sum = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        sum += int32_t{counts[i]} * int32_t{per[i]};
    }
    return sum;
}

// Follows the runs through bytes 0x00 and 0xFF (edge code `code` after
// `previous`): only they can make a run of 26 bits or more.
inline void FollowUniform(uint32_t code, uint32_t previous, int32_t& uniformRun, int32_t& longest) {
    const uint32_t bit = (code >> 3) & 1;
    const bool previousUniform = ((previous >> 4) & 7) == kUniformLength;
    const bool joins = (previous >> 7) == bit;
    if ((code & 7) == kUniformLength) {
        const int32_t before =
            previousUniform ? uniformRun : static_cast<int32_t>((previous >> 4) & 7) + 1;
        uniformRun = (joins ? before : 0) + 8;
        longest = std::max(longest, uniformRun);
    } else if (previousUniform && joins) {
        longest = std::max(longest, uniformRun + static_cast<int32_t>(code & 7) + 1);
    }
}

// Whether one of the four bytes in `w` is 0x00 or 0xFF.
inline bool HasUniformByte(uint32_t w) {
    const uint32_t n = ~w;
    return ((((w - 0x01010101u) & n) | ((n - 0x01010101u) & w)) & 0x80808080u) != 0;
}

// Q(a, x) by its series (x < a + 1) or its continued fraction, after the
// classic numerical recipe; accurate to about 1e-14 relative.
double UpperGamma(double a, double x) {
    if (x <= 0.0) {
        return 1.0;
    }
    const double logPrefix = -x + a * std::log(x) - std::lgamma(a);
    constexpr double kEpsilon = 1e-16;
    constexpr int kMaxSteps = 100000;
    if (x < a + 1.0) {
        double term = 1.0 / a;
        double sum = term;
        for (int n = 1; n < kMaxSteps; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * kEpsilon) {
                break;
            }
        }
        return std::clamp(1.0 - sum * std::exp(logPrefix), 0.0, 1.0);
    }
    // Modified Lentz evaluation of the continued fraction.
    constexpr double kTiny = 1e-300;
    double b = x + 1.0 - a;
    double c = 1.0 / kTiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < kMaxSteps; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < kTiny) {
            d = kTiny;
        }
        c = b + an / c;
        if (std::fabs(c) < kTiny) {
            c = kTiny;
        }
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < kEpsilon) {
            break;
        }
    }
    return std::clamp(std::exp(logPrefix) * h, 0.0, 1.0);
}

}  // namespace

double ChiSquareUpperTail(double x, int degrees) noexcept {
    if (degrees <= 0) {
        return 0.0;
    }
    return UpperGamma(degrees / 2.0, x / 2.0);
}

void QualityReport::Reset() noexcept {
    counts_.fill(0);
    length_ = 0;
    neighbourProducts_ = 0;
    first_ = 0;
    last_ = 0;
    Wipe(group_.data(), group_.size());
    groupFill_ = 0;
    groups_ = 0;
    inside_ = 0;
    ClearFipsBlock();
    previousCode_ = 0;
    fipsBlocks_ = 0;
    monobitFailed_ = 0;
    pokerFailed_ = 0;
    runsFailed_ = 0;
    longRunFailed_ = 0;
    anyFailed_ = 0;
}

void QualityReport::FinishFipsBlock() noexcept {
    // The block's last run ends with it.
    const uint32_t last = previousCode_;
    ++edgeRuns_[static_cast<std::size_t>(
        RunField(static_cast<int>(last >> 7), static_cast<int>((last >> 4) & 7) + 1))];

    std::array<int16_t, 256> bytes{};
    std::array<int16_t, 256> pairs{};
    for (std::size_t v = 0; v < 256; ++v) {
        bytes[v] = static_cast<int16_t>(blockCounts_[0][v] + blockCounts_[1][v] +
                                        blockCounts_[2][v] + blockCounts_[3][v]);
        pairs[v] = static_cast<int16_t>(pairCounts_[0][v] + pairCounts_[1][v]);
    }
    for (std::size_t v = 0; v < 256; ++v) {
        counts_[v] += bytes[v];
    }
    std::array<int64_t, 16> nibbles{};
    for (std::size_t high = 0; high < 16; ++high) {
        for (std::size_t low = 0; low < 16; ++low) {
            const int64_t n = bytes[high * 16 + low];
            nibbles[high] += n;
            nibbles[low] += n;
        }
    }

    ++fipsBlocks_;
    int64_t ones = 0;
    int64_t squares = 0;
    for (std::size_t nibble = 0; nibble < 16; ++nibble) {
        const int64_t f = nibbles[nibble];
        ones += f * std::popcount(nibble);
        squares += f * f;
    }
    const bool monobit = ones > kMonobitLow && ones < kMonobitHigh;
    const int64_t poker = 16 * squares - int64_t{5000} * 5000;
    const bool pokerOk = poker > kPokerLow && poker < kPokerHigh;
    bool runsOk = true;
    for (std::size_t field = 0; field < 12; ++field) {
        const int32_t runs =
            Dot(bytes, kInnerRuns[field]) + Dot(pairs, kPairRuns[field]) + edgeRuns_[field];
        const auto& bounds = kRunBounds[field % 6 + 1];
        runsOk = runsOk && runs >= bounds[0] && runs <= bounds[1];
    }
    const bool longRunOk = longestRun_ < kLongRun;
    monobitFailed_ += monobit ? 0 : 1;
    pokerFailed_ += pokerOk ? 0 : 1;
    runsFailed_ += runsOk ? 0 : 1;
    longRunFailed_ += longRunOk ? 0 : 1;
    anyFailed_ += (monobit && pokerOk && runsOk && longRunOk) ? 0 : 1;
    ClearFipsBlock();
}

void QualityReport::ClearFipsBlock() noexcept {
    blockBytes_ = 0;
    for (auto& c : blockCounts_) {
        c.fill(0);
    }
    for (auto& c : pairCounts_) {
        c.fill(0);
    }
    edgeRuns_.fill(0);
    uniformRun_ = 0;
    longestRun_ = 0;
}

// The bytes after the first of a block, not beyond its end. Counting into
// tables needs no branch; the one branch, taken only around bytes 0x00 and
// 0xFF, follows the runs that could be long.
void QualityReport::TakeFipsRun(const uint8_t* bytes, std::size_t n) noexcept {
    auto& c0 = blockCounts_[0];
    auto& c1 = blockCounts_[1];
    auto& c2 = blockCounts_[2];
    auto& c3 = blockCounts_[3];
    auto& p0 = pairCounts_[0];
    auto& p1 = pairCounts_[1];
    uint32_t previous = previousCode_;
    int32_t uniformRun = uniformRun_;
    int32_t longest = longestRun_;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint8_t b0 = bytes[i];
        const uint8_t b1 = bytes[i + 1];
        const uint8_t b2 = bytes[i + 2];
        const uint8_t b3 = bytes[i + 3];
        const uint32_t e0 = kEdgeCode[b0];
        const uint32_t e1 = kEdgeCode[b1];
        const uint32_t e2 = kEdgeCode[b2];
        const uint32_t e3 = kEdgeCode[b3];
        ++c0[b0];
        ++c1[b1];
        ++c2[b2];
        ++c3[b3];
        ++p0[(previous & 0xF0) | (e0 & 0x0F)];
        ++p1[(e0 & 0xF0) | (e1 & 0x0F)];
        ++p0[(e1 & 0xF0) | (e2 & 0x0F)];
        ++p1[(e2 & 0xF0) | (e3 & 0x0F)];
        uint32_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (HasUniformByte(word) || ((previous >> 4) & 7) == kUniformLength) [[unlikely]] {
            FollowUniform(e0, previous, uniformRun, longest);
            FollowUniform(e1, e0, uniformRun, longest);
            FollowUniform(e2, e1, uniformRun, longest);
            FollowUniform(e3, e2, uniformRun, longest);
        }
        previous = e3;
    }
    for (; i < n; ++i) {
        const uint8_t b = bytes[i];
        const uint32_t e = kEdgeCode[b];
        ++c0[b];
        ++p0[(previous & 0xF0) | (e & 0x0F)];
        FollowUniform(e, previous, uniformRun, longest);
        previous = e;
    }
    previousCode_ = previous;
    uniformRun_ = uniformRun;
    longestRun_ = longest;
}

// FIPS 140-2 on consecutive blocks; a trailing partial block stays open.
void QualityReport::TakeFips(const uint8_t* bytes, std::size_t n) noexcept {
    while (n > 0) {
        if (blockBytes_ == 0) {
            // The block's first run begins with it.
            const uint32_t e = kEdgeCode[bytes[0]];
            ++blockCounts_[0][bytes[0]];
            if ((e & 7) == kUniformLength) {
                uniformRun_ = 8;
                longestRun_ = 8;
            } else {
                ++edgeRuns_[static_cast<std::size_t>(
                    RunField(static_cast<int>(e >> 3) & 1, static_cast<int>(e & 7) + 1))];
            }
            previousCode_ = e;
            blockBytes_ = 1;
            ++bytes;
            --n;
        }
        const std::size_t take =
            std::min(n, static_cast<std::size_t>(kFipsBlockBytes - blockBytes_));
        TakeFipsRun(bytes, take);
        bytes += take;
        n -= take;
        blockBytes_ += static_cast<int64_t>(take);
        if (blockBytes_ == kFipsBlockBytes) {
            FinishFipsBlock();
        }
    }
}

void QualityReport::Add(std::span<const uint8_t> bytes) noexcept {
    if (bytes.empty()) {
        return;
    }
    const uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();

    // Serial correlation: products of neighbours, also across the pieces. A
    // stretch of 65,536 products of bytes fits 32 bits, which lets the
    // compiler multiply and add many at once.
    std::size_t start = 0;
    if (length_ == 0) {
        first_ = data[0];
        last_ = data[0];
        start = 1;
    }
    if (start < size) {
        neighbourProducts_ += uint64_t{last_} * data[start];
        ++start;
    }
    constexpr std::size_t kStretch = 65536;
    for (std::size_t from = start; from < size; from += kStretch) {
        const std::size_t to = std::min(size, from + kStretch);
        uint32_t products = 0;
        for (std::size_t i = from; i < to; ++i) {
            products += uint32_t{data[i - 1]} * data[i];
        }
        neighbourProducts_ += products;
    }
    last_ = data[size - 1];
    length_ += static_cast<int64_t>(size);

    // Monte Carlo: successive 6-byte groups, three bytes of x then three of y.
    constexpr uint64_t kRadius = (uint64_t{1} << 24) - 1;
    constexpr uint64_t kInCircle = kRadius * kRadius;
    std::size_t i = 0;
    auto inCircle = [](const uint8_t* g) -> int64_t {
        const uint64_t x = (uint64_t{g[0]} << 16) | (uint64_t{g[1]} << 8) | g[2];
        const uint64_t y = (uint64_t{g[3]} << 16) | (uint64_t{g[4]} << 8) | g[5];
        return x * x + y * y <= kInCircle ? 1 : 0;
    };
    while (groupFill_ > 0 && i < size) {
        group_[static_cast<std::size_t>(groupFill_++)] = data[i++];
        if (groupFill_ == 6) {
            ++groups_;
            inside_ += inCircle(group_.data());
            groupFill_ = 0;
        }
    }
    int64_t groups = 0;
    int64_t inside = 0;
    for (; i + 6 <= size; i += 6) {
        ++groups;
        inside += inCircle(data + i);
    }
    groups_ += groups;
    inside_ += inside;
    for (; i < size; ++i) {
        group_[static_cast<std::size_t>(groupFill_++)] = data[i];
    }

    TakeFips(data, size);
}

QualityFigures QualityReport::Figures() const noexcept {
    QualityFigures f;
    f.length = length_;
    f.counts = counts_;
    // The open block's bytes are still in its tables.
    for (const auto& partial : blockCounts_) {
        for (std::size_t v = 0; v < 256; ++v) {
            f.counts[v] += partial[v];
        }
    }
    f.serialCorrelation = std::numeric_limits<double>::quiet_NaN();
    f.fips140Blocks = fipsBlocks_;
    f.fips140MonobitFailed = monobitFailed_;
    f.fips140PokerFailed = pokerFailed_;
    f.fips140RunsFailed = runsFailed_;
    f.fips140LongRunFailed = longRunFailed_;
    f.fips140Failed = anyFailed_;
    if (length_ == 0) {
        return f;
    }
    const double n = static_cast<double>(length_);
    const double expected = n / 256.0;
    long double sum = 0.0L;
    long double squares = 0.0L;
    int64_t most = 0;
    for (int v = 0; v < 256; ++v) {
        const int64_t c = f.counts[static_cast<std::size_t>(v)];
        if (c > 0) {
            const double p = static_cast<double>(c) / n;
            f.entropyBitsPerByte -= p * std::log2(p);
        }
        const double d = static_cast<double>(c) - expected;
        f.chiSquare += d * d / expected;
        sum += static_cast<long double>(c) * v;
        squares += static_cast<long double>(c) * v * v;
        most = std::max(most, c);
    }
    f.chiSquarePercent = 100.0 * ChiSquareUpperTail(f.chiSquare, 255);
    f.arithmeticMean = static_cast<double>(sum / static_cast<long double>(n));

    if (groups_ > 0) {
        f.monteCarloPi = 4.0 * static_cast<double>(inside_) / static_cast<double>(groups_);
    }
    f.monteCarloErrorPercent =
        100.0 * std::fabs(f.monteCarloPi - std::numbers::pi) / std::numbers::pi;

    // The last byte is paired with the first, closing the ring.
    const long double ln = static_cast<long double>(length_);
    const long double ring = static_cast<long double>(neighbourProducts_) +
                             static_cast<long double>(last_) * static_cast<long double>(first_);
    const long double spread = ln * squares - sum * sum;
    if (spread != 0.0L) {
        f.serialCorrelation = static_cast<double>((ln * ring - sum * sum) / spread);
    }

    // Upper bound of the 99 % confidence interval of the most common value's
    // probability; a single byte says nothing.
    double upper = 1.0;
    if (length_ > 1) {
        const double p = static_cast<double>(most) / n;
        upper = std::min(1.0, p + 2.576 * std::sqrt(p * (1.0 - p) / (n - 1.0)));
    }
    f.minEntropyBitsPerByte = upper >= 1.0 ? 0.0 : -std::log2(upper);
    return f;
}

QualityFigures ReportOf(std::span<const uint8_t> bytes) noexcept {
    QualityReport report;
    report.Add(bytes);
    return report.Figures();
}

Status ReportOfFile(const std::filesystem::path& path, QualityFigures& figures) {
    File file;
    if (Status s = file.Open(path, FileMode::kRead); s != err::kOk) {
        return s;
    }
    QualityReport report;
    // Key material passes through this buffer: it is wiped before it goes.
    std::array<uint8_t, 1 << 16> chunk;
    Status status = err::kOk;
    for (;;) {
        std::size_t got = 0;
        status = file.Read(chunk, got);
        if (status != err::kOk || got == 0) {
            break;
        }
        report.Add(std::span<const uint8_t>(chunk.data(), got));
    }
    Wipe(chunk.data(), chunk.size());
    const Status closed = file.Close();
    if (status == err::kOk) {
        status = closed;
    }
    if (status == err::kOk) {
        figures = report.Figures();
    }
    return status;
}

}  // namespace keymill
