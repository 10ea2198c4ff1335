#!/usr/bin/env python3
"""Independent reference figures for the quality report.

Computes the report's figures straight from their definitions, bit by bit and
with exact fractions where it matters, so that the C++ code (which works
byte-wise with tables) is checked against a second, plain reading of the same
definitions. Needs python3-mpmath for the chi-square tail.

  quality_reference.py FILE        the figures of a file, as key=value lines
  quality_reference.py --fixtures  the figures of the test fixtures
"""

import math
import sys
from fractions import Fraction

import mpmath

mpmath.mp.dps = 40


def splitmix64_bytes(seed, n):
    """The fixed pseudo-random stream of the tests: SplitMix64, low byte first."""
    mask = (1 << 64) - 1
    state = seed & mask
    out = bytearray()
    while len(out) < n:
        state = (state + 0x9E3779B97F4A7C15) & mask
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & mask
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & mask
        z = z ^ (z >> 31)
        out += z.to_bytes(8, "little")
    return bytes(out[:n])


def fips_block(bits):
    ones = sum(bits)
    monobit = 9725 < ones < 10275
    f = [0] * 16
    for i in range(0, 20000, 4):
        f[bits[i] * 8 + bits[i + 1] * 4 + bits[i + 2] * 2 + bits[i + 3]] += 1
    x = Fraction(16, 5000) * sum(c * c for c in f) - 5000
    poker = Fraction(216, 100) < x < Fraction(4617, 100)
    runs = {0: [0] * 7, 1: [0] * 7}
    longest = 0
    i = 0
    while i < 20000:
        j = i
        while j < 20000 and bits[j] == bits[i]:
            j += 1
        length = j - i
        runs[bits[i]][min(length, 6)] += 1
        longest = max(longest, length)
        i = j
    bounds = [None, (2315, 2685), (1114, 1386), (527, 723), (240, 384), (103, 209), (103, 209)]
    runs_ok = all(bounds[k][0] <= runs[b][k] <= bounds[k][1] for b in (0, 1) for k in range(1, 7))
    long_ok = longest < 26
    return monobit, poker, runs_ok, long_ok


def figures(data):
    n = len(data)
    counts = [0] * 256
    for b in data:
        counts[b] += 1
    entropy = -sum((c / n) * math.log2(c / n) for c in counts if c)
    expected = Fraction(n, 256)
    chi = sum((Fraction(c) - expected) ** 2 / expected for c in counts)
    chi_percent = 100 * mpmath.gammainc(mpmath.mpf(255) / 2, mpmath.mpf(chi.numerator) / chi.denominator / 2,
                                        mpmath.inf, regularized=True)
    mean = Fraction(sum(i * c for i, c in enumerate(counts)), n)
    inside = groups = 0
    r = 256 ** 3 - 1
    for g in range(0, n - n % 6, 6):
        x = data[g] * 65536 + data[g + 1] * 256 + data[g + 2]
        y = data[g + 3] * 65536 + data[g + 4] * 256 + data[g + 5]
        groups += 1
        inside += 1 if x * x + y * y <= r * r else 0
    pi = Fraction(4 * inside, groups) if groups else Fraction(0)
    pi_error = 100 * abs(mpmath.mpf(pi.numerator) / pi.denominator - mpmath.pi) / mpmath.pi
    t1 = sum(data[i] * data[(i + 1) % n] for i in range(n))
    t2 = sum(data) ** 2
    t3 = sum(b * b for b in data)
    den = n * t3 - t2
    scc = Fraction(n * t1 - t2, den) if den else None
    blocks = failed = 0
    per_test = [0, 0, 0, 0]
    for start in range(0, n - 2499, 2500):
        bits = [(b >> (7 - k)) & 1 for b in data[start:start + 2500] for k in range(8)]
        results = fips_block(bits)
        blocks += 1
        failed += 0 if all(results) else 1
        for k in range(4):
            per_test[k] += 0 if results[k] else 1
    p = Fraction(max(counts), n)
    if n > 1:
        pu = min(mpmath.mpf(1), mpmath.mpf(p.numerator) / p.denominator +
                 mpmath.mpf("2.576") * mpmath.sqrt(mpmath.mpf(p.numerator) / p.denominator *
                                                   (1 - mpmath.mpf(p.numerator) / p.denominator) / (n - 1)))
    else:
        pu = mpmath.mpf(1)
    min_entropy = -mpmath.log(pu, 2) if pu < 1 else 0
    return [
        ("length", n),
        ("entropyBitsPerByte", entropy),
        ("chiSquare", float(chi)),
        ("chiSquarePercent", float(chi_percent)),
        ("arithmeticMean", float(mean)),
        ("monteCarloPi", float(pi)),
        ("monteCarloErrorPercent", float(pi_error)),
        ("serialCorrelation", "undefined" if scc is None else float(scc)),
        ("fips140Blocks", blocks),
        ("fips140Failed", failed),
        ("fips140MonobitPokerRunsLongRunFailed", per_test),
        ("minEntropyBitsPerByte", float(min_entropy)),
    ]


def fixtures():
    random = splitmix64_bytes(0x4B45594D494C4C, 100000)
    planted = bytearray(random)
    # Block 3 (bytes 5000..7499): a run of exactly 26 zeros; block 4: 25 zeros.
    planted[5099:5103] = bytes([0xE0, 0x00, 0x00, 0x07])
    planted[7599:7603] = bytes([0xF0, 0x00, 0x00, 0x07])
    return {
        "zeros": bytes(60000),
        "counter": bytes(i % 256 for i in range(51200)),
        "random": random,
        "planted": bytes(planted),
    }


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--fixtures":
        for name, data in fixtures().items():
            print(f"[{name}]")
            for key, value in figures(data):
                print(f"{key}={value!r}")
        return
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    for key, value in figures(data):
        print(f"{key}={value!r}")


if __name__ == "__main__":
    main()
