// The generator link's receive loop against the simulator on a pseudo-terminal:
// paced like a 256000-baud line (25,600 bytes a second), where the loop must
// lose nothing and stay light on the processor (goal: under 5 % of one core),
// and unpaced, where a Variant 2 PAD (3,293,184 bytes) should take under 2 s.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/ConsoleDialog.h"
#include "sources/ComRecording.h"
#include "tools/GeneratorSim.h"

namespace {

using keymill::cCOMrecording;
using keymill::tools::GeneratorSim;
using keymill::tools::GeneratorSimConfig;

// Adds the user and system CPU time of the calling thread only, in seconds. For example, 1 s and
// 250000 µs gives 1.25. ReceiveLoop runs on this thread, so the difference taken around it is the
// loop's own CPU cost.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Setup and teardown run with the timer paused, so the benchmark time covers only ReceiveLoop.
// Setup is the simulator, buffer, handshake and "#rnd go#". Wall and CPU seconds are added up
// separately over the iterations to give cpu_percent.
void RunReceive(benchmark::State& state, uint64_t bytesPerSecond, int64_t count) {
    double cpu = 0.0;
    double wall = 0.0;
    int64_t lost = 0;
    int64_t mismatched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GeneratorSimConfig config;
        config.bytesPerSecond = bytesPerSecond;
        GeneratorSim sim(config);
        std::string error;
        if (!sim.Open(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        sim.Start();
        std::vector<uint8_t> buffer(static_cast<std::size_t>(count));
        std::ostringstream sink;
        keymill::cli::ConsoleDialog dialog(sink);
        {
            cCOMrecording gen;
            gen.SetPort(sim.SlavePath());
            gen.SetBaud(256000);
            gen.SetTarget(buffer);
            gen.SetRequestedCount(count);
            if (GeneratorHandshake(gen, dialog, 1304) != keymill::err::kOk) {
                state.SkipWithError("handshake failed");
                break;
            }
            gen.SendLine("#rnd go#");
            state.ResumeTiming();
            auto start = std::chrono::steady_clock::now();
            double cpuStart = ThreadCpuSeconds();
            keymill::ReceiveLoop(gen, dialog);
            cpu += ThreadCpuSeconds() - cpuStart;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
            // Bytes not received are the requested count minus the received count, added up over
            // the iterations.
            lost += count - gen.ReceivedCount();
            gen.SendLine("#rnd stop#");
            (void)gen.Close();
        }
        // What the simulator sent is cut to the buffer's length first, so bytes sent past the
        // requested count are not a mismatch. A shorter stream still differs, because vector
        // equality also compares sizes.
        std::vector<uint8_t> sent = sim.Stream();
        sent.resize(std::min(sent.size(), buffer.size()));
        mismatched += sent == buffer ? 0 : 1;
        sim.Stop();
        state.ResumeTiming();
    }
    state.counters["bytes_lost"] = static_cast<double>(lost);
    state.counters["mismatched_runs"] = static_cast<double>(mismatched);
    // Example: 0.3 s of CPU over 6 s of wall time gives 5 percent. A wall time of zero gives 0
    // rather than a division by zero.
    state.counters["cpu_percent"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
    state.counters["bytes_per_second"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// 25,600 bytes a second for 25600 * 6 = 153,600 bytes, about six seconds of line time in the
// single iteration.
void BM_ReceivePaced256000(benchmark::State& state) { RunReceive(state, 25600, 25600 * 6); }
BENCHMARK(BM_ReceivePaced256000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A rate of 0 leaves the simulator unpaced, and the count is one Variant-2 PAD.
void BM_ReceiveUnpacedVariant2(benchmark::State& state) { RunReceive(state, 0, 3293184); }
BENCHMARK(BM_ReceiveUnpacedVariant2)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
