/*
 * Builds archive log lines, each stamped through an optional clock, and appends a finished block
 * to the log file in UTF-16LE. A write that fails part-way is cut back to the old file size.
 */
#include "host/ArchiveLog.h"

#include <cstdio>
#include <new>
#include <vector>

#include "host/TextEncoding.h"
#include "platform/File.h"
#include "platform/OpenSized.h"

namespace keymill {

std::string ArchiveLogPrefix(const LocalTime& t) {
    // The 64 bytes hold the 29-character stamp; for fields out of range, snprintf cuts the text
    // rather than running past the buffer.
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d, %02d:%02d:%02d; KEYMILL", t.month, t.day,
                  t.year, t.hour, t.minute, t.second);
    return stamp;
}

std::string Quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// Both the native separator and '/' are removed, so a bare root such as "/" becomes empty.
std::filesystem::path WithoutTrailingSeparators(const std::filesystem::path& path) {
    std::filesystem::path::string_type text = path.native();
    while (!text.empty() && (text.back() == std::filesystem::path::preferred_separator ||
                             text.back() == '/')) {
        text.pop_back();
    }
    return std::filesystem::path(std::move(text));
}

std::filesystem::path ArchiveLogPath(const std::filesystem::path& archivePath) {
    std::filesystem::path log = WithoutTrailingSeparators(archivePath);
    // ".log" is appended to the name, not added as a new component: "/a/archive/" gives
    // "/a/archive.log".
    log += ".log";
    return log;
}

ArchiveLogText::ArchiveLogText(LocalClock clock) : clock_(std::move(clock)) {}

void ArchiveLogText::Add(std::string_view event) {
    // The clock is asked once per line, so the lines of one run may carry different times.
    text_ += ArchiveLogPrefix(clock_ ? clock_() : LocalTimeNow());
    text_ += event;
    text_ += "\r\n";
}

Status AppendLog(const std::filesystem::path& logPath, std::string_view text) {
    std::vector<uint8_t> bytes;
    try {
        // The text is converted before the file is opened, so running out of memory leaves the log
        // untouched.
        bytes = Utf8ToUtf16Le(text);
        // This extra line end, in UTF-16LE, closes the run with an empty line.
        bytes.insert(bytes.end(), {'\r', 0, '\n', 0});
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    }
    File log;
    int64_t end = 0;
    if (Status s = OpenSized(log, logPath, FileMode::kOpenOrCreate, end); s != err::kOk) {
        return s;
    }
    // Writing starts at the size found when the file was opened, so earlier entries are never
    // overwritten.
    if (Status s = log.Seek(end); s != err::kOk) {
        return s;
    }
    if (Status s = log.Write(bytes); s != err::kOk) {
        (void)log.Truncate(end);
        return s;
    }
    return log.Close();
}

}  // namespace keymill
