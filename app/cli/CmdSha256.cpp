/*
 * Implements the sha256 subcommand. RunSha256 refuses an empty list and reports an allocation
 * failure as out of memory. HashAll converts the names to paths, attaches them together with
 * checksum and status vectors of the same length to one job list, and runs the hashing worker to
 * completion. Only then does it print one line per file in the given order. Names get sha256sum's
 * escaping, and the worker's system error codes are shown as runtime texts.
 */
#include "app/cli/CmdSha256.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>

#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "keymaterial/FileSha256.h"
#include "platform/SystemError.h"
#include "platform/Utf8Path.h"

namespace keymill::cli {

namespace {

// Where the backslash separates folders (Windows) it is in nearly every path
// and cannot be part of a name: it stays as it is there.
constexpr bool kBackslashSeparates = std::filesystem::path::preferred_separator == '\\';

// sha256sum's escaping, so a name cannot break the one-line-per-file format.
bool NeedsEscape(const std::string& name) {
    // On Windows only a line feed or carriage return forces escaping; elsewhere a backslash does
    // too, so "a\b" is escaped there but printed as it is on Windows.
    return name.find_first_of(kBackslashSeparates ? "\n\r" : "\\\n\r") != std::string::npos;
}

std::string Escaped(const std::string& name) {
    std::string text;
    for (char c : name) {
        switch (c) {
            case '\\':
                // Elsewhere a single backslash is doubled; on Windows it is copied unchanged,
                // matching NeedsEscape.
                text += kBackslashSeparates ? "\\" : "\\\\";
                break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            default: text += c; break;
        }
    }
    return text;
}

// The worker reports the system's own codes; users read the runtime texts.
std::string FailureText(int systemError) {
    const Status status = StatusFromSystemError(systemError);
    const std::string_view text = ErrorText(status);
    // A status with no runtime text falls back to the raw system code, as in "Error 5".
    if (text.empty()) {
        return "Error " + std::to_string(systemError);
    }
    return std::string(text);
}

int HashAll(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    std::vector<std::filesystem::path> paths;
    for (const std::string& file : files) {
        paths.push_back(PathFromUtf8(file));
    }
    std::vector<std::string> checksums(files.size());
    std::vector<int32_t> statuses(files.size(), 0);

    C_FILE_SHA256_DATA jobs;
    // The job range is inclusive, 0 .. size - 1, so three files give 0 .. 2. Any failure of Attach
    // is reported as too many files.
    if (jobs.Attach(paths, checksums, statuses, 0, static_cast<int32_t>(files.size()) - 1) !=
        err::kOk) {
        return ReportFailure(err, err::kOutOfRange, "Too many files.");
    }
    C_FILE_SHA256_MAIN worker;
    worker.SetJobList(jobs);
    if (const Status s = worker.Start(); s != err::kOk) {
        return ReportFailure(err, s);
    }
    // Blocks until the worker has finished, so every checksum and status is filled in before the
    // loop below reads them.
    worker.WaitWhileRunning(nullptr);

    int exitCode = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A non-zero status is the system code for that file. The file gets a message and the exit
        // code becomes 1, but the remaining files are still printed.
        if (statuses[i] != 0) {
            err << kErrorPrefix << FailureText(statuses[i]) << ": " << files[i] << '\n';
            exitCode = 1;
        } else if (NeedsEscape(files[i])) {
            // An escaped name's line starts with a backslash before the checksum, as sha256sum
            // does.
            out << '\\' << checksums[i] << "  " << Escaped(files[i]) << '\n';
        } else {
            out << checksums[i] << "  " << files[i] << '\n';
        }
    }
    out.flush();
    return exitCode;
}

}  // namespace

int RunSha256(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    if (files.empty()) {
        return ReportFailure(err, err::kIllegalCall, "No file given.");
    }
    try {
        // Catches a bad_alloc from the vectors and strings that HashAll builds.
        return HashAll(files, out, err);
    } catch (const std::bad_alloc&) {
        return ReportFailure(err, err::kOutOfMemory);
    }
}

void AddSha256Command(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("sha256", "SHA-256 checksums of files, as sha256sum prints them");
    auto files = std::make_shared<std::vector<std::string>>();
    cmd->add_option("FILE", *files, "Files to hash")->required();
    cmd->callback([files, &exitCode] { exitCode = RunSha256(*files, std::cout, std::cerr); });
}

}  // namespace keymill::cli
