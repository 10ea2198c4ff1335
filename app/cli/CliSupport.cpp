#include "app/cli/CliSupport.h"

#include "platform/File.h"

namespace keymill::cli {

int ReportFailure(std::ostream& err, Status status, std::string_view what) {
    err << kErrorPrefix;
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

int ReportFileFailure(std::ostream& err, Status status, const std::filesystem::path& file) {
    if (status == err::kFileExists) {
        err << kErrorPrefix << file.string() << " exists; use --force\n";
        return 1;
    }
    std::string_view text = ErrorText(status);
    err << kErrorPrefix;
    if (text.empty()) {
        err << "Error " << status;
    } else {
        err << text;
    }
    err << ": " << file.string() << '\n';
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
