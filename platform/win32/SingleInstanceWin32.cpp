#include <windows.h>

#include "platform/SingleInstance.h"
#include "platform/Utf8Path.h"

namespace keymill {

namespace {

HANDLE H(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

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

}  // namespace

bool SingleInstance::Acquire(const std::string& name) {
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
    // A later instance signals this event to have the first one shown.
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, ObjectName(name, L".show").c_str());
    if (event != nullptr) {
        listener_ = reinterpret_cast<NativeHandle>(event);
    }
    return true;
}

bool SingleInstance::AskFirstToShow(const std::string& name) {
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
