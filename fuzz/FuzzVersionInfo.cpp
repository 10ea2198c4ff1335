// The version record of the host's executable: any bytes as a PE image (read
// through the file, with and without a chosen language), or as a bare
// VS_VERSIONINFO block.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/ScratchFile.h"
#include "host/FileVersionInfo.h"
#include "host/TextEncoding.h"

using namespace keymill;

namespace {

void CheckText(const std::string& text, std::size_t limit) {
    // Values reach labels and the command line as UTF-8 of bounded length.
    if (EncodeUtf8(DecodeUtf8(text)) != text) {
        fuzz::Fail("a value is not valid UTF-8");
    }
    if (DecodeUtf8(text).size() > limit) {
        fuzz::Fail("a value is longer than the limit");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t how = data[0];
    const std::span<const uint8_t> rest(data + 1, size - 1);

    if (how % 4 == 3) {
        VersionResource block;
        (void)ParseVersionInfoBlock(rest, block);
        return 0;
    }

    C_FILE_VERSION_INFO info;
    info.SetFileName(fuzz::WriteScratch("vel.exe", rest.data(), rest.size()));
    if (how % 4 == 1) {
        info.SetLanguage(C_FILE_VERSION_INFO::kGermanLanguage);
    }
    const int32_t loaded = how % 4 == 2 ? info.LoadWithGermanRetry() : info.Load();
    if (loaded == 0) {
        if (info.LastStatus() == err::kOk || !info.Translation().empty() ||
            !info.FileDescription().empty()) {
            fuzz::Fail("a failed load left a result behind");
        }
        (void)VersionErrorText(info.LastStatus());
        return 0;
    }
    for (int i = 0; i < kVersionStringCount; ++i) {
        CheckText(info.Value(static_cast<VersionString>(i)), C_FILE_VERSION_INFO::kMaxValueLength);
    }
    return 0;
}
