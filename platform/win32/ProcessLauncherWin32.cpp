#include <windows.h>

#include <string>
#include <utility>

#include "platform/ProcessLauncher.h"
#include "platform/Utf8Path.h"
#include "platform/win32/ProcessLine.h"

namespace keymill {

namespace {

// One argument quoted the way CommandLineToArgvW splits it again.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace

bool StartDetachedProcess(const CommandLine& command) {
    if (command.empty() || command.front().empty()) {
        return false;
    }
    std::wstring line;
    for (const std::string& arg : command) {
        if (!line.empty()) {
            line += L' ';
        }
        line += Quoted(PathFromUtf8(arg).native());
    }
    return StartProcessLine(std::move(line));
}

bool StartProcessLine(std::wstring line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    // No handles are inherited: the started program holds none of our files.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

std::vector<CommandLine> SoundSettingsCommands(int32_t newerSystem) {
    // The control panel's sound page: recording tab on newer systems, the
    // audio tab of the older dialog otherwise.
    return {{"rundll32.exe", "shell32.dll,Control_RunDLL",
             newerSystem != 0 ? "mmsys.cpl,,1" : "mmsys.cpl,,2"}};
}

}  // namespace keymill
