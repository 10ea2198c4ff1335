/*
 * Answers the program's questions about the Windows environment: where the running program, the
 * shell folders and the temporary, system and Windows folders are; which languages the user and
 * the system use; what the environment variables hold; and which OS version is running. Each
 * folder answer goes through WithOneTrailingSeparator and comes back as an empty path when the
 * system call fails or the path does not fit, so callers test for an empty path rather than for an
 * error. Text crosses between UTF-8 and the wide calls through PathFromUtf8 and Utf8FromPath.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "platform/SystemFolderCalls.h"
#include "platform/SystemFolders.h"
#include "platform/Utf8Path.h"

namespace keymill {

namespace fs = std::filesystem;

namespace {

// A folder from a call that fills a MAX_PATH buffer and returns its length.
template <typename Call>
fs::path FolderFrom(Call call) {
    // The extra slot lets a result of exactly MAX_PATH characters fit. A return value above
    // MAX_PATH is the size the call would have needed, so it is treated as a failure, like zero.
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT n = call(buffer, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) {
        return {};
    }
    return WithOneTrailingSeparator(fs::path(std::wstring(buffer, n)));
}

}  // namespace

fs::path RunningProgramFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    // GetModuleFileNameW truncates the path and returns the full buffer size when the path does
    // not fit. The loop therefore doubles the buffer (260, 520, 1040 and so on) until the returned
    // length is below the size.
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return WithOneTrailingSeparator(fs::path(buffer).parent_path());
}

std::vector<fs::path> DefaultSystemLocaleFiles() {
    // The system locale comes from GetSystemDefaultLangID, not from files.
    return {};
}

EnvironmentLookup ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const std::wstring wide = PathFromUtf8(name).native();
        // A first call without a buffer returns the needed size including the terminating NUL.
        // Zero means the variable is not set or the call failed.
        const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
        if (size == 0) {
            return std::nullopt;
        }
        std::wstring value(size, L'\0');
        const DWORD n = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
        // On success n is the length without the NUL, so it is below size. If the value grew
        // between the two calls, n is the new needed size instead, and the value is emptied.
        value.resize(n < size ? n : 0);
        return Utf8FromPath(fs::path(value));
    };
}

fs::path SystemFolders::ShellFolder(int id) const {
    // The identifiers are the shell's own CSIDL values.
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
        return {};
    }
    return WithOneTrailingSeparator(fs::path(buffer));
}

fs::path SystemFolders::TemporaryFolder() const {
    return FolderFrom([](wchar_t* b, UINT n) { return ::GetTempPathW(n, b); });
}

fs::path SystemFolders::SystemFolder() const {
    return FolderFrom([](wchar_t* b, UINT n) { return ::GetSystemDirectoryW(b, n); });
}

fs::path SystemFolders::WindowsFolder() const {
    return FolderFrom([](wchar_t* b, UINT n) { return ::GetWindowsDirectoryW(b, n); });
}

uint16_t SystemFolders::UserInterfaceLanguage() const {
    return ::GetUserDefaultUILanguage();
}
uint16_t SystemFolders::UserLocaleLanguage() const {
    return ::GetUserDefaultLangID();
}
uint16_t SystemFolders::SystemLocaleLanguage() const {
    return ::GetSystemDefaultLangID();
}

OsVersion SystemFolders::Version() const {
    // GetVersionEx reports what the manifest claims to support; the kernel's
    // own answer is the real version.
    struct VersionInfo {
        ULONG size;
        ULONG major;
        ULONG minor;
        ULONG build;
        ULONG platform;
        WCHAR servicePack[128];
    };
    using RtlGetVersion = LONG(WINAPI*)(VersionInfo*);
    OsVersion version;
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto get = ntdll == nullptr ? nullptr
                                : reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(
                                      ::GetProcAddress(ntdll, "RtlGetVersion")));
    // The size field has to be set before the call. If the kernel function is missing or fails,
    // the default OsVersion is returned as it is.
    VersionInfo info{};
    info.size = sizeof info;
    if (get != nullptr && get(&info) == 0) {
        version.major = info.major;
        version.minor = info.minor;
        version.platformId = info.platform;
    }
    return version;
}

}  // namespace keymill
