#include "app/cli/CliSupport.h"

#include "platform/File.h"

namespace keymill::cli {

int ReportFailure(std::ostream& err, Status status, std::string_view what) {
    if (!what.empty()) {
        err << what << '\n';
    } else {
        std::string_view text = ErrorText(status);
        if (text.empty()) {
            err << "Error " << status << '\n';
        } else {
            err << text << '\n';
        }
    }
    return 1;
}

Status WriteOutputFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                       bool force) {
    if (!force && FileExists(path)) {
        return err::kFileExists;
    }
    return WriteFileAtomically(path, bytes, force);
}

}  // namespace keymill::cli
