// keymill.exe: the desktop wizard on Windows, a native dialog. Its one option,
// --program-dir, names the Tessarin installation (started from the menu it has
// none: the installation is the program's own folder).

#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/KeymillMain.h"
#include "app/WizardArguments.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Dialog.h"

namespace {

// The arguments as UTF-8, from the wide command line.
std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return args;
    }
    for (int i = 0; i < count; ++i) {
        args.push_back(keymill::win32::Utf8(wide[i]));
    }
    ::LocalFree(wide);
    return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::vector<std::string> args = Arguments();
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const keymill::WizardArguments arguments =
        keymill::ParseWizardArguments(static_cast<int>(argv.size()), argv.data(), false, out, err);
    if (arguments.exitCode) {
        // A program without a console answers --help, --version and wrong
        // arguments in a box.
        const std::string text = out.str() + err.str();
        if (!text.empty()) {
            ::MessageBoxW(nullptr, keymill::win32::Wide(text).c_str(), L"Keymill",
                          *arguments.exitCode == 0 ? MB_ICONINFORMATION : MB_ICONWARNING);
        }
        return *arguments.exitCode;
    }
    keymill::win32::Win32Dialog dialog;
    const int32_t result = keymill::RunKeymill(dialog, keymill::StartUpOptionsFor(arguments));
    return result == keymill::kStartUpRefused || result == keymill::kAnotherInstanceBusy ? 1 : 0;
}
