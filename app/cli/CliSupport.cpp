/*
 * Holds the error reporting and output-file writing that the subcommands share. Each failure
 * becomes one prefixed line on err and exit code 1, and an output path is checked before it is
 * written atomically.
 */
#include "app/cli/CliSupport.h"

#include <system_error>

#include "platform/File.h"
#include "platform/Utf8Path.h"

namespace keymill::cli {

int ReportFailure(std::ostream& err, Status status, std::string_view what) {
    err << kErrorPrefix;
    if (!what.empty()) {
        err << what << '\n';
    } else {
        // Without a message the status's own text is used, or "Error <n>" when it has none, as in
        // "keymill-cli: Error 42".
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
        err << kErrorPrefix << Utf8FromPath(file) << " exists; use --force\n";
        return 1;
    }
    std::string_view text = ErrorText(status);
    err << kErrorPrefix;
    if (text.empty()) {
        err << "Error " << status;
    } else {
        err << text;
    }
    err << ": " << Utf8FromPath(file) << '\n';
    return 1;
}

Status CheckOutputPath(const std::filesystem::path& path, bool force) {
    std::error_code ec;
    // symlink_status does not follow links, so a link counts as a link, not a regular file, and is
    // refused even with force.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (!std::filesystem::exists(status)) {
        return err::kOk;
    }
    if (!std::filesystem::is_regular_file(status)) {
        return err::kPathFileAccess;
    }
    return force ? err::kOk : err::kFileExists;
}

int RefuseOutputPath(std::ostream& err, const std::filesystem::path& path, Status status) {
    // Only a target that is not a regular file gets this sentence; other refusals use the
    // file-failure line, such as "<path> exists; use --force".
    if (status == err::kPathFileAccess) {
        return ReportFailure(
            err, status,
            Utf8FromPath(path) + ": not a regular file; --force replaces regular files only.");
    }
    return ReportFileFailure(err, status, path);
}

Status WriteOutputFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                       bool force) {
    // The check runs first, so a refusal leaves the path untouched; force is also passed on to the
    // atomic write.
    if (Status s = CheckOutputPath(path, force); s != err::kOk) {
        return s;
    }
    return WriteFileAtomically(path, bytes, force);
}

}  // namespace keymill::cli
