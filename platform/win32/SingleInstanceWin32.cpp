#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/SingleInstance.h"
#include "platform/Utf8Path.h"
#include "platform/win32/Win32Handle.h"
#include "platform/win32/WizardSearch.h"

namespace keymill {

namespace {

// Named objects live in the session's own namespace, so another user's
// instance is another instance. Backslashes are not allowed in the name.
std::wstring ObjectName(const std::string& name, const wchar_t* suffix) {
    std::wstring wide = PathFromUtf8(name).native();
    for (wchar_t& c : wide) {
        if (c == L'\\') {
            c = L'_';
        }
    }
    return wide + suffix;
}

// Room for the holder's record; longer records are cut.
constexpr DWORD kRecordSize = 4096;

}  // namespace

bool SingleInstance::Acquire(const std::string& name, const std::string& record) {
    Release();
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, ObjectName(name, L"").c_str());
    if (mutex == nullptr) {
        // Without a mutex nothing proves another instance runs; refusing here
        // would keep the program from ever starting.
        return true;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return false;
    }
    lock_ = reinterpret_cast<NativeHandle>(mutex);
    // Who holds the mutex, for a later start to name, in named shared memory
    // that lives as long as this holder; the mutex itself is what counts, so a
    // record that cannot be kept changes nothing.
    if (!record.empty()) {
        HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              kRecordSize, ObjectName(name, L".record").c_str());
        if (mapping != nullptr) {
            if (void* view = ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kRecordSize)) {
                const std::size_t n = std::min<std::size_t>(record.size(), kRecordSize - 1);
                std::memcpy(view, record.data(), n);
                static_cast<char*>(view)[n] = '\0';
                ::UnmapViewOfFile(view);
                record_ = reinterpret_cast<NativeHandle>(mapping);
            } else {
                ::CloseHandle(mapping);
            }
        }
    }
    // A later instance signals this event to have the first one shown.
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, ObjectName(name, L".show").c_str());
    if (event != nullptr) {
        listener_ = reinterpret_cast<NativeHandle>(event);
    }
    return true;
}

std::string SingleInstance::HolderRecord(const std::string& name) {
    HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, ObjectName(name, L".record").c_str());
    if (mapping == nullptr) {
        return {};
    }
    std::string record;
    if (const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kRecordSize)) {
        const char* text = static_cast<const char*>(view);
        record.assign(text, ::strnlen(text, kRecordSize));
        ::UnmapViewOfFile(view);
    }
    ::CloseHandle(mapping);
    return record;
}

bool SingleInstance::AskFirstToShow(const std::string& name) {
    // The first start's wizard is found by its marker and brought to the front
    // from here: this process is the one the user just started, so the system
    // lets it hand the foreground over.
    if (win32::RaiseWizardWindow(win32::FindWizardWindow(PathFromUtf8(name).native()))) {
        return true;
    }
    // Otherwise the first start is asked through its event, which it polls;
    // it may take the foreground then.
    (void)::AllowSetForegroundWindow(ASFW_ANY);
    HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, ObjectName(name, L".show").c_str());
    if (event == nullptr) {
        return false;
    }
    const bool sent = ::SetEvent(event) != 0;
    ::CloseHandle(event);
    return sent;
}

bool SingleInstance::ShowRequested() {
    if (listener_ == kNoNativeHandle) {
        return false;
    }
    return ::WaitForSingleObject(H(listener_), 0) == WAIT_OBJECT_0;
}

void SingleInstance::Release() {
    if (record_ != kNoNativeHandle) {
        ::CloseHandle(H(record_));
        record_ = kNoNativeHandle;
    }
    if (listener_ != kNoNativeHandle) {
        ::CloseHandle(H(listener_));
        listener_ = kNoNativeHandle;
    }
    if (lock_ != kNoNativeHandle) {
        ::CloseHandle(H(lock_));
        lock_ = kNoNativeHandle;
    }
}

}  // namespace keymill
