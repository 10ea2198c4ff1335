#pragma once
// The one crossing between the program's UTF-8 text and file-system paths.
// A narrow std::string given to std::filesystem::path is taken in the system's
// code page on Windows (not UTF-8), and path::string() gives that code page
// back, so every conversion between text and path goes through these two.

#include <filesystem>
#include <string>
#include <string_view>

namespace keymill {

// UTF-8 text as a path. Text that is not valid UTF-8 (which the system cannot
// name a file with) gives an empty path, never an exception.
[[nodiscard]] inline std::filesystem::path PathFromUtf8(std::string_view text) noexcept {
    try {
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    } catch (...) {
        return {};
    }
}

// A path as UTF-8 text for messages, logs and files; a name the system cannot
// express in UTF-8 gives an empty string, never an exception.
[[nodiscard]] inline std::string Utf8FromPath(const std::filesystem::path& path) noexcept {
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (...) {
        return {};
    }
}

}  // namespace keymill
