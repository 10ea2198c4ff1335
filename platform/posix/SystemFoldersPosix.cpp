#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/SystemFolderCalls.h"
#include "platform/SystemFolders.h"

namespace keymill {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char keeps tolower and toupper defined for bytes above 127.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// getpwuid_r writes into a buffer the caller supplies. sysconf gives a size hint, or -1 when there
// is none, in which case 16384 bytes are used. A failed lookup, a missing entry or an empty field
// all give nullopt.
std::optional<std::string> PasswordEntry(bool wantHome) {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    const char* value = wantHome ? found->pw_dir : found->pw_name;
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// ---- Language identifiers ------------------------------------------------

struct Territory {
    std::string_view code;  // upper case; "" is the language's default
    uint16_t id;
};

struct Language {
    std::string_view code;  // lower case, ISO 639
    // Ten slots per language; unused slots are zero-filled with an empty code and id 0, and
    // LanguageIdOf skips them.
    std::array<Territory, 10> territories;
};

// The first territory of each language is used when the locale names none or
// one the host has no identifier for.
constexpr Language kLanguages[] = {
    {"de", {{{"", 0x0407}, {"DE", 0x0407}, {"CH", 0x0807}, {"AT", 0x0C07}, {"LU", 0x1007},
             {"LI", 0x1407}}}},
    {"en", {{{"", 0x0409}, {"US", 0x0409}, {"GB", 0x0809}, {"AU", 0x0C09}, {"CA", 0x1009},
             {"NZ", 0x1409}, {"IE", 0x1809}, {"ZA", 0x1C09}, {"IN", 0x4009}, {"SG", 0x4809}}}},
    {"fr", {{{"", 0x040C}, {"FR", 0x040C}, {"BE", 0x080C}, {"CA", 0x0C0C}, {"CH", 0x100C},
             {"LU", 0x140C}, {"MC", 0x180C}}}},
    {"it", {{{"", 0x0410}, {"IT", 0x0410}, {"CH", 0x0810}}}},
    {"es", {{{"", 0x0C0A}, {"ES", 0x0C0A}, {"MX", 0x080A}, {"AR", 0x2C0A}, {"CO", 0x240A},
             {"CL", 0x340A}, {"US", 0x540A}}}},
    {"pt", {{{"", 0x0416}, {"BR", 0x0416}, {"PT", 0x0816}}}},
    {"nl", {{{"", 0x0413}, {"NL", 0x0413}, {"BE", 0x0813}}}},
    {"zh", {{{"", 0x0804}, {"CN", 0x0804}, {"TW", 0x0404}, {"HK", 0x0C04}, {"SG", 0x1004},
             {"MO", 0x1404}}}},
    {"sv", {{{"", 0x041D}, {"SE", 0x041D}, {"FI", 0x081D}}}},
    {"hu", {{{"", 0x040E}}}},
    {"tr", {{{"", 0x041F}}}},
    {"ko", {{{"", 0x0412}}}},
    {"ja", {{{"", 0x0411}}}},
    {"pl", {{{"", 0x0415}}}},
    {"ru", {{{"", 0x0419}}}},
    {"uk", {{{"", 0x0422}}}},
    {"cs", {{{"", 0x0405}}}},
    {"sk", {{{"", 0x041B}}}},
    {"sl", {{{"", 0x0424}}}},
    {"hr", {{{"", 0x041A}}}},
    {"ro", {{{"", 0x0418}}}},
    {"bg", {{{"", 0x0402}}}},
    {"el", {{{"", 0x0408}}}},
    {"da", {{{"", 0x0406}}}},
    {"fi", {{{"", 0x040B}}}},
    {"nb", {{{"", 0x0414}}}},
    {"no", {{{"", 0x0414}}}},
    {"nn", {{{"", 0x0814}}}},
    {"is", {{{"", 0x040F}}}},
    {"et", {{{"", 0x0425}}}},
    {"lv", {{{"", 0x0426}}}},
    {"lt", {{{"", 0x0427}}}},
    {"he", {{{"", 0x040D}}}},
    {"ar", {{{"", 0x0401}}}},
    {"ca", {{{"", 0x0403}}}},
};

// A locale name such as "de_CH.UTF-8@euro" as a language identifier; 0 for
// the C and POSIX locales and for languages the host has no identifier for.
uint16_t LanguageIdOf(std::string_view locale) {
    // Example: "de_CH.UTF-8@euro" is cut to "de_CH", split into language "de" and territory "CH",
    // and gives 0x0807. "C" becomes language "c", which is not in the table, so the result is 0.
    std::size_t end = locale.find_first_of(".@");
    if (end != std::string_view::npos) {
        locale = locale.substr(0, end);
    }
    std::size_t split = locale.find_first_of("_-");
    std::string language = Lower(locale.substr(0, split));
    std::string territory =
        split == std::string_view::npos ? std::string() : Upper(locale.substr(split + 1));
    for (const Language& entry : kLanguages) {
        if (entry.code != language) {
            continue;
        }
        for (const Territory& t : entry.territories) {
            // Both padding slots and the default slot are skipped here. A locale with no
            // territory, or with one not listed, gets territories[0], so "de_XX" gives the same id
            // as "de".
            if (t.id != 0 && !t.code.empty() && t.code == territory) {
                return t.id;
            }
        }
        return entry.territories[0].id;
    }
    return 0;
}

// The first of `names` that is set and not empty; LANGUAGE is a colon list of
// which the first entry counts.
std::optional<std::string> FirstLocale(const std::function<std::optional<std::string>(
                                           const std::string&)>& env,
                                       std::initializer_list<const char*> names) {
    // Names are tried in the given order, and a variable that is unset or empty passes on to the
    // next. For example, LANGUAGE "::fr:de" yields "fr", while LANGUAGE ":" is skipped entirely.
    for (const char* name : names) {
        std::optional<std::string> value = env(name);
        if (!value) {
            continue;
        }
        std::string_view text = *value;
        if (std::string_view(name) == "LANGUAGE") {
            // Skip empty entries such as the one in ":de".
            std::size_t start = text.find_first_not_of(':');
            if (start == std::string_view::npos) {
                continue;
            }
            text = text.substr(start);
            text = text.substr(0, text.find(':'));
        }
        if (!text.empty()) {
            return std::string(text);
        }
    }
    return std::nullopt;
}

// ---- XDG user folders ------------------------------------------------------

// One entry of user-dirs.dirs such as XDG_DOCUMENTS_DIR="$HOME/Dokumente";
// only "$HOME/…" and absolute paths are valid there.
std::optional<fs::path> UserDirEntry(const fs::path& file, std::string_view key,
                                     const fs::path& home) {
    // An unreadable file gives nullopt, the same as a file without the key.
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::optional<fs::path> result;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = line;
        std::size_t first = text.find_first_not_of(" \t");
        // Blank and comment lines are skipped. The key must start the line after any indentation
        // and run straight to '=', with no spaces allowed around it.
        if (first == std::string_view::npos || text[first] == '#') {
            continue;
        }
        text = text.substr(first);
        std::size_t eq = text.find('=');
        if (eq == std::string_view::npos || text.substr(0, eq) != key) {
            continue;
        }
        std::string_view raw = text.substr(eq + 1);
        std::string value;
        // A quoted value ends at the next quote, and an unquoted one at whitespace or '#'. In both
        // forms a backslash takes the following character literally.
        bool quoted = !raw.empty() && raw.front() == '"';
        if (quoted) {
            raw.remove_prefix(1);
        }
        for (std::size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (quoted && c == '"') {
                break;
            }
            if (!quoted && (c == ' ' || c == '\t' || c == '#')) {
                break;
            }
            if (c == '\\' && i + 1 < raw.size()) {
                value += raw[++i];
                continue;
            }
            value += c;
        }
        // A later line for the same key wins, as when the file is sourced.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
            // With no home folder, a $HOME value clears any earlier result for the key rather than
            // keeping it.
            if (home.empty()) {
                result.reset();
                continue;
            }
            // Skipping the six characters of "$HOME/" turns "$HOME/Dokumente" into home/Dokumente.
            // Plain "$HOME" leaves an empty tail, giving the home folder itself.
            result = home / fs::path(value.substr(std::min<std::size_t>(value.size(), 6)));
        } else if (!value.empty() && value.front() == '/') {
            result = fs::path(value);
        } else {
            // A relative value, or one starting with any other variable, clears the result.
            result.reset();
        }
    }
    return result;
}

// ---- Wine prefixes -----------------------------------------------------------

struct WinePlace {
    fs::path driveC;        // …/drive_c
    fs::path programFiles;  // the Program Files folder the program lies in
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// When the program lies in a Wine prefix (…/drive_c/…), the host it serves was
// installed by a Windows installer there, so its folders are the prefix's.
std::optional<WinePlace> WinePlaceOf(const fs::path& programFolder) {
    // lexically_normal resolves "." and "..". A trailing separator shows up as an empty final
    // element, which is dropped here.
    std::vector<fs::path> parts;
    for (const fs::path& part : programFolder.lexically_normal()) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    std::size_t driveIndex = parts.size();
    // The search runs from the end, so the last "drive_c" counts. For example,
    // "/home/u/.wine/drive_c/Program Files (x86)/App" gives driveC "/home/u/.wine/drive_c".
    for (std::size_t i = parts.size(); i-- > 0;) {
        if (parts[i] == "drive_c") {
            driveIndex = i;
            break;
        }
    }
    if (driveIndex == parts.size()) {
        return std::nullopt;
    }
    WinePlace place;
    // The root "/" is the first element, so the rebuilt path stays absolute.
    for (std::size_t i = 0; i <= driveIndex; ++i) {
        place.driveC /= parts[i];
    }
    // When the element after drive_c is not a Program Files folder, the default spelling is used.
    std::string programFiles = "Program Files";
    if (driveIndex + 1 < parts.size()) {
        std::string next = parts[driveIndex + 1].string();
        // Keep the spelling found on disk, so a prefix comparison with the
        // program folder still holds.
        if (EqualsIgnoringCase(next, "Program Files (x86)") ||
            EqualsIgnoringCase(next, "Program Files")) {
            programFiles = next;
        }
    }
    place.programFiles = place.driveC / programFiles;
    return place;
}

uint16_t LocaleFromFiles(const std::vector<fs::path>& files) {
    // Files are tried in order, and an unreadable file or one with no LANG= line passes on to the
    // next. The first LANG= line found decides, even when its locale maps to 0; for example
    // LANG="de_DE.UTF-8" gives the "de"/"DE" id.
    for (const fs::path& file : files) {
        std::ifstream in(file);
        if (!in) {
            continue;
        }
        std::string line;
        while (std::getline(in, line)) {
            std::string_view text = line;
            std::size_t first = text.find_first_not_of(" \t");
            if (first == std::string_view::npos) {
                continue;
            }
            text = text.substr(first);
            if (text.rfind("LANG=", 0) != 0) {
                continue;
            }
            text.remove_prefix(5);
            if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
                char quote = text.front();
                text.remove_prefix(1);
                text = text.substr(0, text.find(quote));
            }
            return LanguageIdOf(text);
        }
    }
    return 0;
}

}  // namespace

// The /proc/self/exe link names the running executable; if it cannot be read, the result is an
// empty path.
fs::path RunningProgramFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return {};
    }
    return WithOneTrailingSeparator(exe.parent_path());
}

std::vector<fs::path> DefaultSystemLocaleFiles() {
    return {"/etc/default/locale", "/etc/locale.conf"};
}

// A variable that is set but empty is returned as an empty string. HOME and USER fall back to the
// password database only when they are unset.
EnvironmentLookup ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name.c_str()); value != nullptr) {
            return std::string(value);
        }
        if (name == "HOME") {
            return PasswordEntry(true);
        }
        if (name == "USER") {
            return PasswordEntry(false);
        }
        return std::nullopt;
    };
}

fs::path SystemFolders::ShellFolder(int id) const {
    fs::path home;
    // HOME is used only when it is an absolute path.
    if (std::optional<std::string> h = Env("HOME"); h && h->front() == '/') {
        home = *h;
    }
    // XDG variables must hold absolute paths; anything else is ignored.
    auto xdg = [&](const char* name, const char* fallback) -> fs::path {
        if (std::optional<std::string> v = Env(name); v && v->front() == '/') {
            return *v;
        }
        // For example, with XDG_CONFIG_HOME unset and HOME "/home/u", the config folder is
        // "/home/u/.config".
        return home.empty() ? fs::path() : home / fallback;
    };
    fs::path config = xdg("XDG_CONFIG_HOME", ".config");
    auto userDir = [&](const char* key) -> fs::path {
        if (config.empty()) {
            return {};
        }
        // A user-dirs entry counts only if it names an existing directory. Otherwise the folder is
        // empty, with no default name used instead.
        std::optional<fs::path> dir = UserDirEntry(config / "user-dirs.dirs", key, home);
        std::error_code ec;
        if (!dir || !fs::is_directory(*dir, ec)) {
            return {};
        }
        return *dir;
    };
    std::optional<WinePlace> wine = WinePlaceOf(programFolder_);

    fs::path folder;
    switch (id) {
        case shell_folder::kDesktop:
        case shell_folder::kDesktopDirectory: folder = userDir("XDG_DESKTOP_DIR"); break;
        case shell_folder::kDocuments: folder = userDir("XDG_DOCUMENTS_DIR"); break;
        case shell_folder::kMusic: folder = userDir("XDG_MUSIC_DIR"); break;
        case shell_folder::kVideos: folder = userDir("XDG_VIDEOS_DIR"); break;
        case shell_folder::kPictures: folder = userDir("XDG_PICTURES_DIR"); break;
        case shell_folder::kProfile: folder = home; break;
        case shell_folder::kLocalAppData: folder = xdg("XDG_DATA_HOME", ".local/share"); break;
        case shell_folder::kRoamingAppData:
            if (wine) {
                // USER is tried first, then LOGNAME. A name containing '/' is refused so that the
                // path stays one folder below users, and with no usable name the folder stays
                // empty.
                std::optional<std::string> user = Env("USER");
                if (!user) {
                    user = Env("LOGNAME");
                }
                if (user && user->find('/') == std::string::npos) {
                    folder = wine->driveC / "users" / *user / "AppData" / "Roaming";
                }
            } else {
                folder = config;
            }
            break;
        case shell_folder::kProgramFiles:
            // Outside a Wine prefix, programs are taken to live under /opt.
            folder = wine ? wine->programFiles : fs::path("/opt");
            break;
        case shell_folder::kProgramFilesX86:
            // Only a Wine prefix has a separate folder for 32-bit programs.
            if (wine) {
                folder = wine->driveC / "Program Files (x86)";
            }
            break;
        default: break;
    }
    return WithOneTrailingSeparator(folder);
}

fs::path SystemFolders::TemporaryFolder() const {
    // The first of these variables that holds an absolute path wins; otherwise the result is
    // /tmp/.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        if (std::optional<std::string> v = Env(name); v && v->front() == '/') {
            return WithOneTrailingSeparator(*v);
        }
    }
    return "/tmp/";
}

fs::path SystemFolders::SystemFolder() const {
    // Inside a prefix this is drive_c/windows/system32; otherwise it is the fixed /usr/lib/.
    if (std::optional<WinePlace> wine = WinePlaceOf(programFolder_)) {
        return WithOneTrailingSeparator(wine->driveC / "windows" / "system32");
    }
    return "/usr/lib/";
}

fs::path SystemFolders::WindowsFolder() const {
    if (std::optional<WinePlace> wine = WinePlaceOf(programFolder_)) {
        return WithOneTrailingSeparator(wine->driveC / "windows");
    }
    return "/usr/";
}

// LANGUAGE is consulted first, then LC_ALL, LC_MESSAGES and LANG. An absent locale, or one such as
// "C", gives 0.
uint16_t SystemFolders::UserInterfaceLanguage() const {
    std::optional<std::string> locale =
        FirstLocale(environment_, {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"});
    return locale ? LanguageIdOf(*locale) : 0;
}

uint16_t SystemFolders::UserLocaleLanguage() const {
    // The user's locale reads LC_CTYPE in place of LC_MESSAGES and ignores LANGUAGE.
    std::optional<std::string> locale = FirstLocale(environment_, {"LC_ALL", "LC_CTYPE", "LANG"});
    return locale ? LanguageIdOf(*locale) : 0;
}

// Comes only from the files in systemLocaleFiles_, such as the two given by
// DefaultSystemLocaleFiles, and never from the environment.
uint16_t SystemFolders::SystemLocaleLanguage() const { return LocaleFromFiles(systemLocaleFiles_); }

OsVersion SystemFolders::Version() const {
    // A current Linux desktop offers everything the host's newest Windows
    // release does; report it as such.
    return OsVersion{10, 0, 2};
}

}  // namespace keymill
