#include "keymaterial/QualityReport.h"

#include <algorithm>
#include <cmath>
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

// What one byte does to the runs, its bits read most significant first: the
// run it continues (leading bits), the runs that lie wholly inside it and the
// run it leaves open (trailing bits). Inner runs are at most six bits long;
// their counts are packed four to a 64-bit word, 16 bits each, so that a byte
// adds them with three additions.
struct ByteRuns {
    uint8_t leadBit = 0;
    uint8_t leadLength = 0;  // 8: the whole byte is one run
    uint8_t trailBit = 0;
    uint8_t trailLength = 0;
    uint8_t ones = 0;
    std::array<uint64_t, 3> inner{};
};

constexpr int InnerField(int bit, int length) {
    return bit * 6 + (length - 1);
}

constexpr std::array<ByteRuns, 256> MakeRunTable() {
    std::array<ByteRuns, 256> table{};
    for (int b = 0; b < 256; ++b) {
        ByteRuns& e = table[static_cast<std::size_t>(b)];
        int bits[8] = {};
        for (int k = 0; k < 8; ++k) {
            bits[k] = (b >> (7 - k)) & 1;
            e.ones = static_cast<uint8_t>(e.ones + bits[k]);
        }
        int start = 0;
        bool firstRun = true;
        for (int k = 1; k <= 8; ++k) {
            if (k == 8 || bits[k] != bits[start]) {
                const int length = k - start;
                if (firstRun) {
                    e.leadBit = static_cast<uint8_t>(bits[start]);
                    e.leadLength = static_cast<uint8_t>(length);
                    firstRun = false;
                } else if (k == 8) {
                    e.trailBit = static_cast<uint8_t>(bits[start]);
                    e.trailLength = static_cast<uint8_t>(length);
                } else {
                    const int field = InnerField(bits[start], length);
                    e.inner[static_cast<std::size_t>(field / 4)] += uint64_t{1}
                                                                    << (16 * (field % 4));
                }
                start = k;
            }
        }
    }
    return table;
}

constexpr std::array<ByteRuns, 256> kRunTable = MakeRunTable();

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
    blockBytes_ = 0;
    ones_ = 0;
    nibbles_.fill(0);
    for (auto& r : runs_) {
        r.fill(0);
    }
    runBit_ = kNoRun;
    runLength_ = 0;
    longestRun_ = 0;
    fipsBlocks_ = 0;
    monobitFailed_ = 0;
    pokerFailed_ = 0;
    runsFailed_ = 0;
    longRunFailed_ = 0;
    anyFailed_ = 0;
}

void QualityReport::CloseRun() noexcept {
    if (runBit_ == kNoRun) {
        return;
    }
    ++runs_[static_cast<std::size_t>(runBit_)][static_cast<std::size_t>(std::min(runLength_, 6))];
    longestRun_ = std::max(longestRun_, runLength_);
}

void QualityReport::FinishFipsBlock() noexcept {
    CloseRun();
    runBit_ = kNoRun;
    runLength_ = 0;
    ++fipsBlocks_;
    const bool monobit = ones_ > kMonobitLow && ones_ < kMonobitHigh;
    int64_t squares = 0;
    for (int32_t f : nibbles_) {
        squares += int64_t{f} * f;
    }
    const int64_t poker = 16 * squares - int64_t{5000} * 5000;
    const bool pokerOk = poker > kPokerLow && poker < kPokerHigh;
    bool runsOk = true;
    for (std::size_t bit = 0; bit < 2; ++bit) {
        const auto& byBit = runs_[bit];
        for (std::size_t length = 1; length <= 6; ++length) {
            runsOk = runsOk && byBit[length] >= kRunBounds[length][0] &&
                     byBit[length] <= kRunBounds[length][1];
        }
    }
    const bool longRunOk = longestRun_ < kLongRun;
    monobitFailed_ += monobit ? 0 : 1;
    pokerFailed_ += pokerOk ? 0 : 1;
    runsFailed_ += runsOk ? 0 : 1;
    longRunFailed_ += longRunOk ? 0 : 1;
    anyFailed_ += (monobit && pokerOk && runsOk && longRunOk) ? 0 : 1;
    blockBytes_ = 0;
    ones_ = 0;
    nibbles_.fill(0);
    for (auto& r : runs_) {
        r.fill(0);
    }
    longestRun_ = 0;
}

void QualityReport::Add(std::span<const uint8_t> bytes) noexcept {
    if (bytes.empty()) {
        return;
    }
    for (uint8_t b : bytes) {
        ++counts_[b];
    }

    // Serial correlation: products of neighbours, also across the pieces.
    std::size_t start = 0;
    if (length_ == 0) {
        first_ = bytes[0];
        last_ = bytes[0];
        start = 1;
    }
    uint64_t products = 0;
    uint32_t previous = last_;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        products += previous * bytes[i];
        previous = bytes[i];
    }
    neighbourProducts_ += products;
    last_ = static_cast<uint8_t>(previous);
    length_ += static_cast<int64_t>(bytes.size());

    // Monte Carlo: successive 6-byte groups, three bytes of x then three of y.
    constexpr uint64_t kRadius = (uint64_t{1} << 24) - 1;
    constexpr uint64_t kInCircle = kRadius * kRadius;
    std::size_t i = 0;
    auto score = [this](const uint8_t* g) {
        const uint64_t x = (uint64_t{g[0]} << 16) | (uint64_t{g[1]} << 8) | g[2];
        const uint64_t y = (uint64_t{g[3]} << 16) | (uint64_t{g[4]} << 8) | g[5];
        ++groups_;
        inside_ += (x * x + y * y <= kInCircle) ? 1 : 0;
    };
    while (groupFill_ > 0 && i < bytes.size()) {
        group_[static_cast<std::size_t>(groupFill_++)] = bytes[i++];
        if (groupFill_ == 6) {
            score(group_.data());
            groupFill_ = 0;
        }
    }
    for (; i + 6 <= bytes.size(); i += 6) {
        score(bytes.data() + i);
    }
    for (; i < bytes.size(); ++i) {
        group_[static_cast<std::size_t>(groupFill_++)] = bytes[i];
    }

    // FIPS 140-2 on consecutive blocks; a trailing partial block stays open.
    std::array<uint64_t, 3> inner{};
    auto unpackInner = [this, &inner] {
        for (std::size_t field = 0; field < 12; ++field) {
            runs_[field / 6][field % 6 + 1] +=
                static_cast<int32_t>((inner[field / 4] >> (16 * (field % 4))) & 0xFFFF);
        }
        inner = {};
    };
    // Random bytes continue or end the open run at random, so the run
    // bookkeeping is written to compile without branches: a count that must
    // not count goes to slot 0. The state lives in locals while the loop
    // runs: the counters' stores could otherwise alias it.
    int runBit = runBit_;
    int32_t runLength = runLength_;
    int32_t longest = longestRun_;
    int64_t ones = ones_;
    int64_t blockBytes = blockBytes_;
    for (uint8_t b : bytes) {
        const ByteRuns& e = kRunTable[b];
        ones += e.ones;
        ++nibbles_[b >> 4];
        ++nibbles_[b & 15];
        const bool same = runBit == e.leadBit;
        ++runs_[static_cast<std::size_t>(runBit)][same ? 0 : std::min(runLength, 6)];
        longest = std::max(longest, same ? 0 : runLength);
        runLength = (same ? runLength : 0) + e.leadLength;
        runBit = e.leadBit;
        const bool mixed = e.leadLength != 8;
        ++runs_[static_cast<std::size_t>(runBit)][mixed ? std::min(runLength, 6) : 0];
        longest = std::max(longest, mixed ? runLength : 0);
        runLength = mixed ? e.trailLength : runLength;
        runBit = mixed ? e.trailBit : runBit;
        inner[0] += e.inner[0];
        inner[1] += e.inner[1];
        inner[2] += e.inner[2];
        if (++blockBytes == kFipsBlockBytes) {
            unpackInner();
            runBit_ = runBit;
            runLength_ = runLength;
            longestRun_ = longest;
            ones_ = ones;
            FinishFipsBlock();
            runBit = runBit_;
            runLength = runLength_;
            longest = longestRun_;
            ones = ones_;
            blockBytes = 0;
        }
    }
    unpackInner();
    runBit_ = runBit;
    runLength_ = runLength;
    longestRun_ = longest;
    ones_ = ones;
    blockBytes_ = blockBytes;
}

QualityFigures QualityReport::Figures() const noexcept {
    QualityFigures f;
    f.length = length_;
    f.counts = counts_;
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
        const int64_t c = counts_[static_cast<std::size_t>(v)];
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
