/*
 * Loads the leading bytes of a file into a caller's PAD buffer and, through CheckRandomFile, hands
 * them to the analyzer for its final verdict. ReadRawFile leaves the buffer either fully filled or
 * all zero.
 */
#include "sources/RandomFile.h"

#include "keymaterial/PadAnalyzer.h"
#include "platform/File.h"
#include "platform/OpenSized.h"
#include "platform/Wipe.h"

namespace keymill {

Status ReadRawFile(const std::filesystem::path& path, std::span<uint8_t> bytes) {
    // Wiped before anything can fail, so every early return leaves zeros behind.
    Wipe(bytes);
    File file;
    int64_t size = 0;
    if (Status s = OpenSized(file, path, FileMode::kRead, size); s != err::kOk) {
        return s;
    }
    if (size < static_cast<int64_t>(bytes.size())) {
        return randomfile::kTooSmall;
    }
    std::size_t got = 0;
    Status status = file.Read(bytes, got);
    if (status == err::kOk && got != bytes.size()) {
        status = err::kInputPastEnd;  // the file shrank while being read
    }
    if (status == err::kOk) {
        status = file.Close();
    }
    // Only a complete read followed by a successful Close keeps its bytes.
    if (status != err::kOk) {
        Wipe(bytes);
    }
    return status;
}

Status CheckRandomFile(const std::filesystem::path& path, std::span<uint8_t> pad,
                       cPADanalyzer& analyzer) {
    if (Status s = ReadRawFile(path, pad); s != err::kOk) {
        return s;
    }
    // An empty PAD cannot be rated: the analyzer would keep its old figures.
    if (pad.empty() || analyzer.Analyze(pad) != err::kOk) {
        return randomfile::kAnalysisFailed;
    }
    return analyzer.CheckFinal();
}

}  // namespace keymill
