// A file activated as random numbers: any content, any PAD size up to the
// file's own, through the check the generation runs on it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/ScratchFile.h"
#include "keymaterial/PadAnalyzer.h"
#include "sources/RandomFile.h"

using namespace keymill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first two bytes give the PAD size, which may exceed the file.
    const std::size_t padSize = static_cast<std::size_t>(data[0] | data[1] << 8);
    const auto path = fuzz::WriteScratch("random.bin", data + 2, size - 2);

    std::vector<uint8_t> pad(padSize, 0xA5);
    cPADanalyzer analyzer;
    const Status status = CheckRandomFile(path, pad, analyzer);
    if (padSize > size - 2) {
        if (status != randomfile::kTooSmall) {
            fuzz::Fail("a file shorter than the PAD was not refused as too small");
        }
    } else if (status == randomfile::kTooSmall || status > 0) {
        fuzz::Fail("a long enough file was refused");
    }
    if (status == randomfile::kTooSmall || status > 0) {
        for (uint8_t b : pad) {
            if (b != 0) {
                fuzz::Fail("a refused file left bytes in the PAD buffer");
            }
        }
    } else if (!pad.empty() && !std::equal(pad.begin(), pad.end(), data + 2)) {
        fuzz::Fail("the PAD is not the file's first bytes");
    }
    return 0;
}
