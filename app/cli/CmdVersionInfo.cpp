/*
 * Implements the version-info subcommand. RunVersionInfo validates the optional --language text,
 * then Print loads the file's version record through C_FILE_VERSION_INFO. It uses the chosen
 * language's table, or LoadWithGermanRetry when none is given. The record is written as Name=value
 * lines: translations, string-table keys, the non-empty string values and the two fixed version
 * numbers. Allocation failures during printing are reported as out of memory instead of escaping
 * the command.
 */
#include "app/cli/CmdVersionInfo.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "host/FileVersionInfo.h"
#include "platform/Utf8Path.h"

namespace keymill::cli {

namespace {

std::string Dotted(const std::array<uint16_t, 4>& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

// Values are single lines in practice; a line break inside one must not start
// a line of its own.
std::string OneLine(const std::string& text) {
    // The backslash itself is doubled, so an escaped line break "\n" cannot be confused with a
    // value that literally holds a backslash followed by n.
    std::string line;
    for (char c : text) {
        switch (c) {
            case '\\': line += "\\\\"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            default: line += c; break;
        }
    }
    return line;
}

std::optional<uint16_t> LanguageOption(const std::string& text) {
    return ParseLanguageId(text);
}

int Print(const std::string& file, std::optional<uint16_t> language, std::ostream& out,
          std::ostream& err) {
    C_FILE_VERSION_INFO info;
    info.SetFileName(PathFromUtf8(file));
    int32_t loaded = 0;
    if (language) {
        info.SetLanguage(*language);
        loaded = info.Load();
    } else {
        loaded = info.LoadWithGermanRetry();
    }
    // A result of 0 means the load failed. LastStatus supplies both the exit report's status and
    // the text placed before the file name.
    if (loaded == 0) {
        return ReportFailure(err, info.LastStatus(),
                             VersionErrorText(info.LastStatus()) + ": " + file);
    }
    for (const VersionTranslation& t : info.Translations()) {
        char text[16];
        // Both fields print as four lowercase hex digits, e.g. language 0x0407 with code page
        // 0x04e4 gives "0407 04e4". The nine characters and the terminator fit the 16-byte buffer.
        std::snprintf(text, sizeof text, "%04x %04x", t.language, t.codePage);
        out << "Translation=" << text << '\n';
    }
    // The tables that exist, since the translation table may name another.
    for (const auto& table : info.Resource().stringTables) {
        out << "StringTable=" << OneLine(table.key) << '\n';
    }
    // Walks each string kind by index and skips those whose value is empty in the loaded
    // translation.
    for (int i = 0; i < kVersionStringCount; ++i) {
        auto which = static_cast<VersionString>(i);
        if (!info.Value(which).empty()) {
            out << VersionStringName(which) << '=' << OneLine(info.Value(which)) << '\n';
        }
    }
    // The fixed versions are always printed, even when they are all zero.
    out << "FixedFileVersion=" << Dotted(info.FileVersionNumbers()) << '\n';
    out << "FixedProductVersion=" << Dotted(info.ProductVersionNumbers()) << '\n';
    out.flush();
    return 0;
}

}  // namespace

int RunVersionInfo(const std::string& file, const std::string& language, std::ostream& out,
                   std::ostream& err) {
    std::optional<uint16_t> chosen;
    // An empty --language means none was given, so the start-up choice of translation applies.
    if (!language.empty()) {
        std::optional<uint16_t> parsed = LanguageOption(language);
        // Text that ParseLanguageId cannot turn into an id is refused before the file is opened.
        if (!parsed) {
            return ReportFailure(err, err::kIllegalCall,
                                 "--language takes four hexadecimal digits, e.g. 0407.");
        }
        chosen = parsed;
    }
    try {
        return Print(file, chosen, out, err);
    } catch (const std::bad_alloc&) {
        return ReportFailure(err, err::kOutOfMemory);
    }
}

void AddVersionInfoCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand(
        "version-info", "The version record of an executable, one Name=value per line");
    auto file = std::make_shared<std::string>();
    auto language = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "Executable to read")->required();
    cmd->add_option("--language", *language,
                    "Language of the string table to show, four hexadecimal digits (e.g. 0407)");
    cmd->callback([file, language, &exitCode] {
        exitCode = RunVersionInfo(*file, *language, std::cout, std::cerr);
    });
}

}  // namespace keymill::cli
