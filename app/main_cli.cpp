#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "app/cli/Commands.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {

int RunCli(int argc, char** argv) {
    CLI::App app{"keymill-cli: key material for Tessarin, without a window"};
    app.require_subcommand(1);
    int exitCode = 0;
    keymill::cli::AddAnalyzeCommand(app, exitCode);
    keymill::cli::AddMixCommand(app, exitCode);
    keymill::cli::AddScrawlCommand(app, exitCode);
    keymill::cli::AddSha256Command(app, exitCode);
    keymill::cli::AddArchiveCommand(app, exitCode);
    keymill::cli::AddRecordCommand(app, exitCode);
    keymill::cli::AddCheckFileCommand(app, exitCode);
    keymill::cli::AddPadIdCommand(app, exitCode);
    keymill::cli::AddCheckValueCommand(app, exitCode);
    keymill::cli::AddPhrCommand(app, exitCode);
    keymill::cli::AddGenerateCommand(app, exitCode);
    keymill::cli::AddPortsCommand(app, exitCode);
    keymill::cli::AddAcquireCommand(app, exitCode);
    keymill::cli::AddVersionInfoCommand(app, exitCode);
    CLI11_PARSE(app, argc, argv);
    return exitCode;
}

}  // namespace

#ifdef _WIN32
// The program's text is UTF-8 inside: the arguments come from the wide command
// line (argv would be in the ANSI code page) and the console shows UTF-8.
int wmain(int, wchar_t**) {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return 1;
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        const int bytes =
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(bytes > 0 ? static_cast<std::size_t>(bytes) : 1, '\0');
        (void)::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
        arg.resize(arg.size() - 1);
        args.push_back(std::move(arg));
    }
    ::LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return RunCli(count, argv.data());
}
#else
int main(int argc, char** argv) {
    return RunCli(argc, argv);
}
#endif
