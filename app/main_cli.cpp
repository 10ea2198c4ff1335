#include <iostream>
#include <string>
#include <vector>

#include "app/cli/CliMain.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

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
    for (int i = 1; i < count; ++i) {
        const int bytes =
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(bytes > 0 ? static_cast<std::size_t>(bytes) : 1, '\0');
        (void)::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
        arg.resize(arg.size() - 1);
        args.push_back(std::move(arg));
    }
    ::LocalFree(wide);
    return keymill::cli::RunCli(args, std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return keymill::cli::RunCli(args, std::cout, std::cerr);
}
#endif
