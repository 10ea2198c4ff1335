// The consistency check over an archive of 100 Variant-2 copies, against
// hashing the same files with OpenSSL (32 KiB reads) in the same run. The check
// should stay within 1.25 times OpenSSL's time.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/ArchiveCheck.h"
#include "keymaterial/BufferSha256.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// 100 × 3,293,184 = 329,318,400 bytes are written to the temporary folder.
constexpr std::size_t kCopies = 100;
constexpr std::size_t kPadSize = 3'293'184;

struct Fixture {
    keymill::test::TempDir dir;
    fs::path root;
    fs::path archive;
    std::vector<fs::path> files;
};

// A function-local static lets main and both benchmarks share one archive. It is built once,
// before any benchmark runs, and removed with its TempDir at exit.
Fixture& TheArchive() {
    static Fixture fixture;
    return fixture;
}

bool MakeArchive(Fixture& f) {
    f.root = f.dir.path();
    f.archive = f.root / "archive";
    fs::create_directory(f.archive);
    // A fixed seed makes the archive's contents the same on every run.
    std::mt19937_64 gen(20260327);
    std::vector<uint8_t> pad(kPadSize);
    keymill::C_BUFFER_SHA256 hasher;
    std::array<uint8_t, keymill::kSha256DigestSize> digest{};
    for (std::size_t i = 0; i < kCopies; ++i) {
        // 3,293,184 is a multiple of 8, so each 64-bit word fills exactly eight bytes, low byte
        // first, and k + b never passes the end.
        for (std::size_t k = 0; k < kPadSize; k += 8) {
            const uint64_t word = gen();
            for (std::size_t b = 0; b < 8; ++b) {
                pad[k + b] = static_cast<uint8_t>(word >> (8 * b));
            }
        }
        hasher.Reset();
        if (hasher.HashBuffer(pad, digest) != 0) {
            return false;
        }
        // Each copy lives in a folder named by the text of its own SHA-256 digest.
        const fs::path folder = f.archive / keymill::C_BUFFER_SHA256::DigestText(digest);
        fs::create_directory(folder);
        std::ofstream out(folder / "PAD", std::ios::binary);
        out.write(reinterpret_cast<const char*>(pad.data()),
                  static_cast<std::streamsize>(pad.size()));
        // A failed write ends the setup, and main then reports that the archive could not be
        // created.
        if (!out) {
            return false;
        }
        f.files.push_back(folder / "PAD");
    }
    return true;
}

void BM_CheckArchive(benchmark::State& state) {
    const Fixture& f = TheArchive();
    for (auto _ : state) {
        std::string detail;
        const keymill::ArchiveResult s = keymill::CheckArchive({}, 0.0f, f.archive, detail);
        if (s.Failed()) {
            // The message carries the result's number and detail text; break ends the timing loop.
            state.SkipWithError(
                ("check failed: " + std::to_string(s.Number()) + " " + detail).c_str());
            break;
        }
    }
    // Each iteration counts every copy, so throughput compares directly with the OpenSSL run.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCopies * kPadSize));
}

void BM_OpenSslSha256(benchmark::State& state) {
    const Fixture& f = TheArchive();
    std::vector<char> chunk(32 * 1024);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        for (const fs::path& file : f.files) {
            std::FILE* in = std::fopen(file.c_str(), "rb");
            if (in == nullptr) {
                state.SkipWithError("cannot open a copy");
                break;
            }
            // Unbuffered reads let each fread of 32 KiB go straight to the file without a second
            // stdio copy.
            std::setvbuf(in, nullptr, _IONBF, 0);
            // One digest context is reused for every file and freed after the loop.
            EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
            std::size_t got = 0;
            while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
                EVP_DigestUpdate(ctx, chunk.data(), got);
            }
            unsigned int length = 0;
            EVP_DigestFinal_ex(ctx, digest, &length);
            std::fclose(in);
            benchmark::DoNotOptimize(digest);
        }
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCopies * kPadSize));
}

// The check hashes on worker threads: CPU time is the whole process's.
BENCHMARK(BM_OpenSslSha256)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
// Same settings as the OpenSSL benchmark, so their real and process CPU times can be compared side
// by side.
BENCHMARK(BM_CheckArchive)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Fixture& f = TheArchive();
    // The archive is written before any benchmark runs, so its creation is never timed. Without
    // it, no benchmark runs and the exit code stays 1.
    const bool made = MakeArchive(f);
    int rc = 1;
    if (made) {
        benchmark::RunSpecifiedBenchmarks();
        rc = 0;
    } else {
        std::fprintf(stderr, "cannot create the archive under %s\n", f.root.c_str());
    }
    benchmark::Shutdown();
    return rc;
}
