#pragma once
// Fixtures shared by the archive tests: a fixed log clock, the log read back
// as lines, checksum texts of test contents, and a way to make root subject to
// file permissions for a while.

#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "host/ArchiveLog.h"
#include "host/TextEncoding.h"
#include "keymaterial/BufferSha256.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

namespace keymill::test {

inline LocalTime FixedTime() {
    return LocalTime{2026, 3, 7, 9, 5, 4, 321};
}

inline LocalClock FixedClock() {
    return [] { return FixedTime(); };
}

// The prefix FixedClock gives every log line.
inline const std::string kStamp = "03-07-2026, 09:05:04; KEYMILL";

// The log's lines decoded from UTF-16LE; the CR LF line ends are split off, so
// the empty line after each run shows up as "".
inline std::vector<std::string> LogLines(const std::filesystem::path& log) {
    std::vector<uint8_t> bytes = ReadBytes(log);
    std::string text = Utf16LeToUtf8(bytes.data(), bytes.size());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start != text.size()) {
        lines.push_back(text.substr(start));  // an unterminated tail would be a fault
    }
    return lines;
}

inline std::string Sha256Text(std::span<const uint8_t> content) {
    C_BUFFER_SHA256 hasher;
    hasher.Reset();
    std::array<uint8_t, kSha256DigestSize> digest{};
    if (hasher.HashBuffer(content, digest) != 0) {
        return {};
    }
    return C_BUFFER_SHA256::DigestText(digest);
}

inline std::string Q(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// Takes the permission override away from the calling thread (and from the
// threads it starts), so a folder or file with mode 000 is really unreadable
// even when the tests run as root. Without root nothing changes.
class WithoutAccessOverride {
public:
    WithoutAccessOverride() {
        if (syscall(SYS_capget, &header_, saved_) != 0) {
            return;  // without the saved set nothing could be given back
        }
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutAccessOverride() {
        if (lowered_) {
            syscall(SYS_capset, &header_, saved_);
        }
    }
    WithoutAccessOverride(const WithoutAccessOverride&) = delete;
    WithoutAccessOverride& operator=(const WithoutAccessOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// ASCII text as UTF-16LE bytes, written out by hand so the expectation does
// not come from the converter under test.
inline std::vector<uint8_t> Widened(const std::string& ascii) {
    std::vector<uint8_t> out;
    for (char c : ascii) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

}  // namespace keymill::test
