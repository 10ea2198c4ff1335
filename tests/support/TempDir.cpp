#include "tests/support/TempDir.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace keymill::test {

namespace {

// Where the test folders go. TMPDIR, when set, is obeyed; otherwise, on a
// system with a memory file system that has room to spare, they go there: the
// suite's files are small and short-lived, and on a disk every flush the
// program makes for safety waits for the disk.
std::filesystem::path TestFolderBase() {
    static const std::filesystem::path base = [] {
        const std::filesystem::path memory = "/dev/shm";
        std::error_code ec;
        if (std::filesystem::path::preferred_separator == '/' && std::getenv("TMPDIR") == nullptr &&
            std::filesystem::is_directory(memory, ec)) {
            const std::filesystem::space_info space = std::filesystem::space(memory, ec);
            if (!ec && space.available >= (std::uintmax_t{1} << 30)) {
                return memory;
            }
        }
        return std::filesystem::temp_directory_path();
    }();
    return base;
}

}  // namespace

TempDir::TempDir() {
    // A random name that create_directory refuses when it exists, so two tests
    // running at once never share a folder (the portable form of mkdtemp).
    std::random_device device;
    std::mt19937_64 pick(
        device() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::path base = TestFolderBase();
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt == 50) {
            // A memory file system that will not take a folder: the usual place.
            base = std::filesystem::temp_directory_path();
        }
        char name[40];
        std::snprintf(name, sizeof name, "keymill-test-%012llx",
                      static_cast<unsigned long long>(pick() & 0xFFFFFFFFFFFFull));
        std::error_code ec;
        if (std::filesystem::create_directory(base / name, ec)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may take write permission away; give it back so the folder can go.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    WriteBytes(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Read straight into the result at the size the file has: byte-wise
    // iteration costs seconds over a suite that reads many PADs. A file that
    // changes size meanwhile is still read to its end.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::vector<uint8_t> bytes(ec ? 0 : static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    std::array<char, 1 << 16> block{};
    while (in && (in.read(block.data(), block.size()) || in.gcount() > 0)) {
        bytes.insert(bytes.end(), block.begin(), block.begin() + in.gcount());
    }
    return bytes;
}

std::vector<std::string> ListNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace keymill::test
