#pragma once
// The archive log: a UTF-16LE text file (no byte-order mark, CR LF line ends)
// beside the archive folder. Each backup or check run collects its lines in
// memory and appends them in one write, followed by an empty line, so a run is
// either recorded whole or not at all and older entries are never rewritten.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Status.h"

namespace keymill {

// Where log stamps come from; an empty clock means the local time of day.
using LocalClock = std::function<LocalTime()>;

// "MM-DD-YYYY, HH:MM:SS; KEYMILL", the start of every log line.
[[nodiscard]] std::string ArchiveLogPrefix(const LocalTime& t);

// `text` between double quotes, as paths and names stand in the log.
[[nodiscard]] std::string Quoted(std::string_view text);

// A path without any trailing separators ("/a/archive//" -> "/a/archive").
[[nodiscard]] std::filesystem::path WithoutTrailingSeparators(const std::filesystem::path& path);

// The log of an archive folder: its path without trailing separators + ".log".
[[nodiscard]] std::filesystem::path ArchiveLogPath(const std::filesystem::path& archivePath);

// The lines of one run, each stamped when it is added.
class ArchiveLogText {
public:
    explicit ArchiveLogText(LocalClock clock = {});

    // `event` is everything after "KEYMILL", starting with "; ".
    void Add(std::string_view event);

    [[nodiscard]] const std::string& Text() const noexcept { return text_; }

private:
    LocalClock clock_;
    std::string text_;  // UTF-8, every line ending with CR LF
};

// Appends `text` (UTF-8, lines ending in CR LF) and one more CR LF to the log,
// as UTF-16LE; the file is created when missing. Returns 0 or the error number
// of the failed open or write. A failed write takes back whatever part of this
// block reached the file, so the log never holds half a run.
[[nodiscard]] Status AppendLog(const std::filesystem::path& logPath, std::string_view text);

}  // namespace keymill
