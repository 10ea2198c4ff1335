/*
 * Implements the archive command's backup, check and log subcommands. backup and check first
 * refuse inputs that the shared tasks would pass over without a word, then make the paths absolute
 * and call BackupPadFile or CheckArchive. Each outcome is printed by PrintArchiveResult as
 * result=, message= and detail= lines, and Finish maps it to exit code 0 or 1. log reads the
 * archive log file, converts it from UTF-16LE to UTF-8 and prints it with LF line ends.
 */
#include "app/cli/CmdArchive.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "host/ArchiveBackup.h"
#include "host/ArchiveCheck.h"
#include "host/TextEncoding.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"

namespace keymill::cli {

namespace {

// The log grows by a few hundred bytes per run; anything near this is not a log.
constexpr int64_t kLogLimit = 256 * 1024 * 1024;

// The log outlives the shell's working folder: it names every path in full.
std::filesystem::path Absolute(const std::filesystem::path& path) {
    if (path.empty()) {
        return path;  // no archive folder: the tasks do nothing
    }
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    // If the absolute path cannot be formed, the given path is kept rather than failing the
    // command.
    return ec ? path : full;
}

// Prints the result first, then returns 0 only when the result reports Ok.
int Finish(std::ostream& out, ArchiveResult code, const std::string& detail) {
    PrintArchiveResult(out, code, detail);
    return code.Ok() ? 0 : 1;
}

}  // namespace

std::string_view ArchiveMessage(ArchiveResult code) {
    // Archive messages get their fixed English texts; any other code, including a message number
    // outside the switch, falls back to the runtime error text.
    if (!code.IsMessage()) {
        return ErrorText(code.Number());
    }
    switch (static_cast<Msg>(code.Number())) {
        case Msg::kChecksumFailed:
            return "Can't generate checksum.";
        case Msg::kFolderFailed:
            return "Can't create folder.";
        case Msg::kBackupFailed:
            return "Can't backup file.";
        case Msg::kListingFailed:
            return "Can't list directory.";
        case Msg::kInconsistent:
            return "Inconsistent folder storage.";
        case Msg::kComparisonFailed:
            return "File comparison failed.";
        case Msg::kCantSave:
            return "Can't save file.";
        default:
            return ErrorText(code.Number());
    }
}

void PrintArchiveResult(std::ostream& out, ArchiveResult code, std::string_view detail) {
    out << "result=" << code.Number() << '\n';
    out << "message=" << ArchiveMessage(code) << '\n';
    // Splits `detail` at each archive::kBreak: "a" + kBreak + "b" prints detail=a and then
    // detail=b. An empty detail prints one empty detail= line, and a trailing break adds an empty
    // last line. The npos from the final find makes substr take the rest.
    std::size_t start = 0;
    for (;;) {
        std::size_t end = detail.find(archive::kBreak, start);
        out << "detail=" << detail.substr(start, end - start) << '\n';
        if (end == std::string_view::npos) {
            break;
        }
        start = end + std::string_view(archive::kBreak).size();
    }
}

int RunArchiveBackup(const std::filesystem::path& file, const std::filesystem::path& archive,
                     std::ostream& out, const LocalClock& clock) {
    // The backup task passes over a missing file without a word, as the wizard
    // needs; a command asked to back up a file must say that nothing was done.
    std::error_code ec;
    // The error_code overload does not throw; a status that cannot be read counts as not existing
    // and is reported as kFileNotFound.
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) {
        return Finish(out, ArchiveResult::Error(err::kFileNotFound), Utf8FromPath(Absolute(file)));
    }
    // A directory or any other non-regular path is refused as kPathFileAccess before the backup
    // task sees it.
    if (!std::filesystem::is_regular_file(status)) {
        return Finish(out, ArchiveResult::Error(err::kPathFileAccess),
                      Utf8FromPath(Absolute(file)));
    }
    std::string detail;
    const ArchiveResult code =
        BackupPadFile({}, 0.0f, Absolute(file), Absolute(archive), detail, clock);
    return Finish(out, code, detail);
}

int RunArchiveCheck(const std::filesystem::path& archive, std::ostream& out,
                    const LocalClock& clock) {
    // Likewise a missing archive folder is nothing to check for the wizard,
    // but no archive that a command could vouch for.
    if (!FolderExists(archive)) {
        // A plain file standing where the folder should be gives kPathFileAccess; nothing at the
        // path gives kPathNotFound.
        return Finish(
            out,
            ArchiveResult::Error(FileExists(archive) ? err::kPathFileAccess : err::kPathNotFound),
            Utf8FromPath(Absolute(archive)));
    }
    std::string detail;
    const ArchiveResult code = CheckArchive({}, 0.0f, Absolute(archive), detail, clock);
    return Finish(out, code, detail);
}

int RunArchiveLog(const std::filesystem::path& archive, std::ostream& out, std::ostream& err) {
    const std::filesystem::path log = ArchiveLogPath(archive);
    std::vector<uint8_t> bytes;
    // The log is read whole, up to kLogLimit bytes, and a failure is reported together with the
    // log's path.
    if (Status s = ReadWholeFile(log, bytes, kLogLimit); s != err::kOk) {
        return ReportFailure(err, s, Utf8FromPath(log) + ": " + std::string(ErrorText(s)));
    }
    const std::string text = Utf16LeToUtf8(bytes.data(), bytes.size());
    std::string lines;
    lines.reserve(text.size());
    // Drops each CR that directly precedes an LF, so CR LF becomes LF; a lone CR is kept.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        lines += text[i];
    }
    out << lines;
    return 0;
}

void AddArchiveCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand("archive", "Back up a PAD file into the archive, check "
                                                  "the archive, or show its log");
    // Exactly one of backup, check or log must follow.
    cmd->require_subcommand(1);
    static constexpr const char* kOutputHelp =
        "backup and check print key=value lines: result=<code> (0 is success), "
        "message=<text>, and one detail=<line> per line of the detail text. "
        "Exit code 0 on success, 1 otherwise. The log lies beside DIR as DIR.log.";
    cmd->footer(kOutputHelp);
    // These strings are bound by all three subcommands; only one subcommand runs per invocation,
    // so the bindings do not clash.
    auto archive = std::make_shared<std::string>();
    auto file = std::make_shared<std::string>();

    CLI::App* backup =
        cmd->add_subcommand("backup", "Copy FILE into DIR/<sha-256>/ and verify the copy");
    backup->footer(kOutputHelp);
    backup->add_option("FILE", *file, "File to back up (normally the PAD file)")
        ->type_name("FILE")
        ->required();
    backup->add_option("--archive", *archive, "Archive folder")->type_name("DIR")->required();
    backup->callback([archive, file, &exitCode] {
        exitCode = RunArchiveBackup(PathFromUtf8(*file), PathFromUtf8(*archive), std::cout);
    });

    CLI::App* check = cmd->add_subcommand(
        "check", "Verify that every archived PAD matches the name of its folder");
    check->footer(kOutputHelp);
    check->add_option("--archive", *archive, "Archive folder")->type_name("DIR")->required();
    check->callback(
        [archive, &exitCode] { exitCode = RunArchiveCheck(PathFromUtf8(*archive), std::cout); });

    CLI::App* log = cmd->add_subcommand("log", "Print the archive log as UTF-8 text");
    log->add_option("--archive", *archive, "Archive folder")->type_name("DIR")->required();
    log->callback([archive, &exitCode] {
        exitCode = RunArchiveLog(PathFromUtf8(*archive), std::cout, std::cerr);
    });
}

}  // namespace keymill::cli
