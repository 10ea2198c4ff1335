/*
 * Recognizes leftover files by their names (staged installs, write probes and atomic-write
 * temporaries) and removes them from a folder. RemoveLeftovers first gathers the matches, skipping
 * kept paths, links and anything not a regular file, and then deletes them. Write probes are
 * removed directly, while the other kinds are overwritten with zeros, synced and closed before
 * removal. A file that fails is left in place, and only files actually removed are reported.
 */
#include "host/LeftoverFiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "platform/File.h"
#include "platform/OpenSized.h"
#include "platform/Utf8Path.h"

namespace keymill {

namespace {

constexpr std::string_view kTmp = ".tmp";
constexpr std::string_view kStaged = ".keymill-new";

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool AllOf(std::string_view text, int (*test)(int)) {
    return std::all_of(text.begin(), text.end(),
                       [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

bool IsLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "_YYYYMMDD_HHMMSS_<seconds>" at the end of a probe name's stem.
bool IsProbeStamp(std::string_view stem) {
    const std::size_t last = stem.rfind('_');
    // The last underscore needs the sixteen characters "_YYYYMMDD_HHMMSS" before it: an underscore
    // at last-16, eight digits, an underscore at last-7 and six digits.
    if (last == std::string_view::npos || last < 16) {
        return false;
    }
    const std::string_view seconds = stem.substr(last + 1);
    const std::string_view time = stem.substr(last - 6, 6);
    const std::string_view date = stem.substr(last - 15, 8);
    // The seconds part must be non-empty, made of digits and dots, and must not start with a dot.
    return !seconds.empty() && seconds.front() != '.' &&
           std::all_of(seconds.begin(), seconds.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
           stem[last - 7] == '_' && AllOf(time, std::isdigit) && stem[last - 16] == '_' &&
           AllOf(date, std::isdigit);
}

}  // namespace

LeftoverKind ClassifyLeftoverName(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') {
        return LeftoverKind::kNone;
    }
    // ".keymill-new" is twelve characters, so at least fourteen are needed, as in
    // ".a.keymill-new", leaving at least one name character after the leading dot.
    if (EndsWith(name, kStaged) && name.size() > kStaged.size() + 1) {
        return LeftoverKind::kStagedInstall;
    }
    if (!EndsWith(name, kTmp)) {
        return LeftoverKind::kNone;
    }
    const std::string_view stem = name.substr(0, name.size() - kTmp.size());
    if (stem.rfind(".~", 0) == 0 && IsProbeStamp(stem)) {
        return LeftoverKind::kWriteProbe;
    }
    // ".<name>.<16 hex>": a name of at least one character before the digits.
    if (stem.size() >= 19 && stem[stem.size() - 17] == '.' &&
        IsLowerHex(stem.substr(stem.size() - 16))) {
        return LeftoverKind::kAtomicWrite;
    }
    return LeftoverKind::kNone;
}

Status WipeAndRemoveFile(const std::filesystem::path& path) {
    File file;
    int64_t size = 0;
    if (Status s = OpenSized(file, path, FileMode::kReadWrite, size); s != err::kOk) {
        return s;
    }
    // The size is taken at open, so the loop writes exactly that many zero bytes in chunks of at
    // most 64 KiB: 100000 bytes go as 65536, then 34464.
    static constexpr std::array<uint8_t, 64 * 1024> kZeros{};
    while (size > 0) {
        const auto n =
            static_cast<std::size_t>(std::min<int64_t>(size, static_cast<int64_t>(kZeros.size())));
        if (Status s = file.Write(std::span<const uint8_t>(kZeros.data(), n)); s != err::kOk) {
            return s;
        }
        size -= static_cast<int64_t>(n);
    }
    // Sync and close must both succeed before removal; any error returns early and leaves the
    // zeroed file in place.
    if (Status s = file.Sync(); s != err::kOk) {
        return s;
    }
    if (Status s = file.Close(); s != err::kOk) {
        return s;
    }
    return RemoveFile(path);
}

void RemoveLeftovers(const std::filesystem::path& folder,
                     const std::vector<std::filesystem::path>& keep,
                     std::vector<std::filesystem::path>& removed) {
    std::error_code ec;
    // A missing or unreadable folder sets ec, so nothing is iterated, and an increment error ends
    // the loop early.
    std::filesystem::directory_iterator it(folder, ec);
    std::vector<std::pair<std::filesystem::path, LeftoverKind>> found;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const LeftoverKind kind = ClassifyLeftoverName(Utf8FromPath(it->path().filename()));
        std::error_code statusError;
        // symlink_status: a link is never followed, whatever it is named.
        if (kind == LeftoverKind::kNone ||
            std::find(keep.begin(), keep.end(), it->path()) != keep.end() ||
            !std::filesystem::is_regular_file(
                std::filesystem::symlink_status(it->path(), statusError))) {
            continue;
        }
        found.emplace_back(it->path(), kind);
    }
    // Deletion happens only after iteration ends, so the directory is not changed while it is
    // being read.
    for (const auto& [path, kind] : found) {
        const Status s =
            kind == LeftoverKind::kWriteProbe ? RemoveFile(path) : WipeAndRemoveFile(path);
        if (s == err::kOk) {
            removed.push_back(path);
        }
    }
}

}  // namespace keymill
