#pragma once
// A fresh folder under the system's temporary folder (or the memory file
// system, see TempDir.cpp), removed with its contents when the object goes away.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace keymill::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

// The current directory changed for the lifetime of the object.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir);
    ~ScopedCurrentDir();
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::filesystem::path previous_;
};

void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
[[nodiscard]] std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
// Files in a folder (names only, sorted), to prove nothing stray was left behind.
[[nodiscard]] std::vector<std::string> ListNames(const std::filesystem::path& folder);

}  // namespace keymill::test
