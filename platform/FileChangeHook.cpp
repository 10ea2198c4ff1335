// The test seam of File.h; the same for every OS.
#include <atomic>

#include "platform/File.h"

namespace keymill {

namespace {
std::atomic<FileChangeHook> g_hook{nullptr};
}  // namespace

void SetFileChangeHook(FileChangeHook hook) noexcept {
    g_hook.store(hook);
}

void NotifyFileChange(std::string_view operation, const std::filesystem::path& path) {
    if (FileChangeHook hook = g_hook.load(); hook != nullptr) {
        hook(operation, path);
    }
}

}  // namespace keymill
