// Our SHA-256 routines against OpenSSL's on the same data in the same run.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "keymaterial/BufferSha256.h"
#include "keymaterial/FileSha256.h"
#include "platform/File.h"

namespace {

using keymill::C_BUFFER_SHA256;
using keymill::Sha256Routine;

// 1 << 20 = 1,048,576 bytes. Each buffer benchmark hashes this block once per iteration, and the
// file worker hashes it 16 times over.
constexpr std::size_t kBlockBytes = 1 << 20;

// Made once, on the first call, from mt19937 seeded with 1. Each byte is the low 8 bits of one
// draw, so every routine and OpenSSL hash identical input, in this run and in every other.
const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(kBlockBytes);
        std::mt19937 gen(1);
        for (auto& b : v) {
            b = static_cast<uint8_t>(gen());
        }
        return v;
    }();
    return data;
}

// Selecting the routine first lets a processor that lacks it skip this benchmark with a message.
// Reset is called before every HashBuffer, so each iteration starts over instead of carrying on
// from the last.
void Ours(benchmark::State& state, Sha256Routine routine) {
    C_BUFFER_SHA256 hasher;
    if (hasher.SelectRoutine(routine) != keymill::err::kOk) {
        state.SkipWithError("routine not available on this processor");
        return;
    }
    const auto& data = Data();
    std::array<uint8_t, keymill::kSha256DigestSize> digest{};
    for (auto _ : state) {
        hasher.Reset();
        if (hasher.HashBuffer(data, digest) != keymill::err::kOk) {
            state.SkipWithError("hash failed");
            return;
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
// BENCHMARK_CAPTURE registers Ours twice, as Ours/portable and Ours/sha_ni, each with its routine
// passed as the extra argument.
BENCHMARK_CAPTURE(Ours, portable, Sha256Routine::kPortable)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Ours, sha_ni, Sha256Routine::kShaNi)->Unit(benchmark::kMicrosecond);

// EVP_Digest hashes the whole block in one call and returns 1 on success. The digest array is
// EVP_MAX_MD_SIZE long, enough for any digest, and size receives the number of bytes written.
void OpenSsl(benchmark::State& state) {
    const auto& data = Data();
    std::array<uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    for (auto _ : state) {
        if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
            state.SkipWithError("EVP_Digest failed");
            return;
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(OpenSsl)->Unit(benchmark::kMicrosecond);

// The file worker over a file in the page cache: reading, chunking and the
// thread hand-off on top of the compression; the work runs on the worker
// thread, so only the wall clock tells.
void FileWorker(benchmark::State& state) {
    // The random suffix keeps separate runs from writing to the same file name.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("keymill-sha256-bench-" + std::to_string(std::random_device{}()));
    // Sixteen copies of the 1 MiB block make a 16 MiB file.
    std::vector<uint8_t> content;
    for (int i = 0; i < 16; ++i) {
        content.insert(content.end(), Data().begin(), Data().end());
    }
    if (keymill::WriteFileAtomically(path, content) != keymill::err::kOk) {
        state.SkipWithError("cannot write the test file");
        return;
    }
    // A job list of one: one path, one checksum slot and one status slot, attached once. The
    // worker is started and joined again in each iteration, over the same list.
    std::vector<std::filesystem::path> paths{path};
    std::vector<std::string> checksums(1);
    std::vector<int32_t> statuses(1);
    keymill::C_FILE_SHA256_DATA jobs;
    if (jobs.Attach(paths, checksums, statuses, 0, 0) != keymill::err::kOk) {
        state.SkipWithError("attach failed");
        return;
    }
    keymill::C_FILE_SHA256_MAIN worker;
    worker.SetJobList(jobs);
    for (auto _ : state) {
        // The status is cleared before each start, so every run begins from the same state.
        statuses[0] = 0;
        if (worker.Start() != keymill::err::kOk) {
            state.SkipWithError("no thread");
            break;
        }
        // Joined rather than polled: the 1 ms polling step is the dialog's
        // concern, not the hasher's.
        worker.Join();
        benchmark::DoNotOptimize(checksums[0]);
    }
    (void)keymill::RemoveFile(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(FileWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
