#include "app/StartUp.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "app/InstallationChoice.h"
#include "host/FileVersionInfo.h"
#include "host/InstallationSearch.h"
#include "host/PadInstallation.h"
#include "host/VelIniFile.h"
#include "host/WindowsInfo.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"

namespace keymill {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWarning = MB_OK | MB_ICONWARNING;
constexpr uint32_t kError = MB_OK | MB_ICONERROR;
constexpr std::string_view kBreak2 = "\r\r";
constexpr std::string_view kBreak3 = "\r\r\r";

std::string Upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Seconds since midnight as a plain decimal number: at most three decimals,
// trailing zeros and a bare point dropped ("86399.5", "0").
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string out = text;
    while (!out.empty() && out.back() == '0') {
        out.pop_back();
    }
    if (!out.empty() && out.back() == '.') {
        out.pop_back();
    }
    return out;
}

class StartUpRun {
public:
    StartUpRun(Program& program, Dialog& dialog, const StartUpOptions& options)
        : p_(program), dialog_(dialog), options_(options) {}

    int32_t Run();

private:
    std::string T(int index) const { return p_.catalogue.Text(index); }
    std::string Path(const fs::path& path) const { return Utf8FromPath(path); }
    void Box(const std::string& text, uint32_t flags) {
        (void)dialog_.ShowMessage(text, startup::kCaption, flags);
    }
    std::string SystemError(Status status) const {
        return T(Index(Msg::kSystemError)) + std::string(ErrorText(status));
    }

    int32_t Settings(int32_t versionVerdict);
    int32_t CreateObjects();
    void MendInterruptedInstall();
    int32_t CheckInstallation();

    Program& p_;
    Dialog& dialog_;
    const StartUpOptions& options_;
};

int32_t StartUpRun::Run() {
    HostRecord& host = p_.host;
    SystemFolderSettings settings;
    settings.environment = options_.environment;
    settings.programFolder = options_.programFolder;
    settings.systemLocaleFiles = options_.systemLocaleFiles;
    C_WINDOWS_INFO info(settings);

    // The catalogue first, so that every later refusal speaks the user's language.
    p_.catalogue.Prepare(info.UserInterfaceLanguage());
    p_.catalogue.Fill();
    p_.catalogue.Complete();

    // An installed Keymill does not sit beside vel.exe; the host rules below
    // then apply to the Tessarin found in a Wine prefix. None found: the rules
    // run on the program's own folder and say what is missing.
    if (options_.searchWinePrefixes &&
        !FileExists(info.ProgramFolder() / startup::kHostExecutable)) {
        const std::vector<fs::path> found = FindTessarinInWinePrefixes(options_.environment);
        std::optional<fs::path> chosen;
        if (found.size() == 1) {
            chosen = found.front();
        } else if (found.size() > 1) {
            chosen = ChooseInstallation(dialog_, found, p_.catalogue.Language());
            if (!chosen) {
                return startup::kNoInstallationChosen;
            }
        }
        if (chosen) {
            settings.programFolder = *chosen;
            info = C_WINDOWS_INFO(settings);
        }
    }

    p_.padBuffer.Release();
    p_.fileBuffer.Release();

    p_.windowsVersionIndicator = info.VistaOrLater();
    host.programFolder = info.ProgramFolder();
    host.roamingAppData = info.StandardFolder(shell_folder::kRoamingAppData);
    host.programFiles = ProgramFilesHolding(host.programFolder,
                                            {info.StandardFolder(shell_folder::kProgramFiles),
                                             info.StandardFolder(shell_folder::kProgramFilesX86)});
    host.desktop = info.StandardFolder(shell_folder::kDesktop);
    host.documents = info.StandardFolder(shell_folder::kDocuments);
    host.pictures = info.StandardFolder(shell_folder::kPictures);
    host.home = info.StandardFolder(shell_folder::kProfile);

    const bool inProgramFiles = FolderLiesInside(host.programFolder, host.programFiles);
    host.hostFolder = HostFolderFor(host.programFolder, host.programFiles, host.roamingAppData);
    host.hostExecutable = host.programFolder / startup::kHostExecutable;

    int32_t verdict = CheckHostVersion(host.hostExecutable, host.edition, host.variant1Size,
                                       host.variant2Size);
    if (verdict == 0 && host.edition == 1) {
        if (inProgramFiles) {
            verdict = Index(Msg::kProgramFilesHost);
        }
        // Edition 1 keeps its data beside the program and offers no user
        // folders of its own.
        host.hostFolder = WithOneTrailingSeparator(host.programFolder);
        host.desktop = host.hostFolder;
        host.documents = host.hostFolder;
        host.pictures = host.hostFolder;
    }

    // An empty host folder means a host under program files without an
    // application-data folder; its paths stay empty so that nothing relative to
    // the working folder is ever read, and step "not used" refuses it below.
    if (!host.hostFolder.empty()) {
        host.archiveFolder = host.hostFolder / "archive" / "";
        host.padPath = host.hostFolder / "PAD";
        host.phrPath = host.hostFolder / "vel.phr";
        host.iniPath = host.hostFolder / "vel.ini";
    }

    if (int32_t refused = Settings(verdict); refused != 0) {
        return refused;
    }
    if (int32_t refused = CreateObjects(); refused != 0) {
        return refused;
    }
    MendInterruptedInstall();
    if (int32_t refused = CheckInstallation(); refused != 0) {
        return refused;
    }

    cCOMrecording& generator = *p_.generator;
    generator.SetPort("");
    generator.SetBaud(256000);
    generator.SetDataBits(8);
    generator.SetParityEnabled(0);
    generator.SetParityType(0);
    generator.SetStopBits(0);
    return 0;
}

// Loads the host's settings, then reports the version verdict, which takes
// precedence over a settings error but is shown in the language the settings
// choose.
int32_t StartUpRun::Settings(int32_t versionVerdict) {
    // Without a host folder there is no settings file to read; the missing
    // folder is reported for what it is further on, not as an unreadable file.
    Status code = 0;
    if (!p_.host.iniPath.empty() && FolderExists(p_.host.hostFolder)) {
        C_VEL_INIFILE reader;
        C_VEL_INI_DATA data;
        reader.Connect(&data);
        reader.SetFile(p_.host.iniPath, C_VEL_INIFILE::kModeDetect);
        data.Initialize("Tessarin", 0, -1, 6, 64, 0);
        code = reader.Load();
        if (code == 0) {
            p_.catalogue.SetLanguage(data.Language());
            p_.phraseMinLen = data.PhraseMinLen();
            p_.phraseMaxLen = data.PhraseMaxLen();
        }
    }

    switch (versionVerdict) {
        case 0: break;
        case Index(Msg::kCopyIntoHostFolder):
        case Index(Msg::kNotCompatible):
        case Index(Msg::kProgramFilesHost): Box(T(versionVerdict), kWarning); return versionVerdict;
        default: Box(T(Index(Msg::kNotCompatible)), kWarning); return Index(Msg::kNotCompatible);
    }
    if (code != 0) {
        Status shown = code < 0 ? -code : code;
        Box(Path(p_.host.iniPath) + std::string(kBreak2) + T(Index(Msg::kCantLoad)) +
                std::string(kBreak3) + SystemError(shown),
            kWarning);
        return Index(Msg::kCantLoad);
    }
    return 0;
}

int32_t StartUpRun::CreateObjects() {
    p_.engine = std::make_unique<C_VEL_SC_ENGINE>();
    if (p_.engine->AllocateWorkingMemory() != 1) {
        Box(std::string(startup::kInitializationError), MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
        return startup::kInitializationFailed;
    }
    p_.phrFile = std::make_unique<C_VEL_PHRFILE>();
    p_.generator = std::make_unique<cCOMrecording>();
    p_.recorder = std::make_unique<cBITrecorder>();
    p_.scrawler = std::make_unique<cPADscrawler>();
    p_.analyzer = std::make_unique<cPADanalyzer>();
    p_.hash = std::make_unique<cVelHash>();
    return 0;
}

// A generation that was killed may have left an install half done and hidden
// temporary files behind; both are dealt with before the installation is
// checked, so the check sees a whole pair again (see PadInstallation.h).
void StartUpRun::MendInterruptedInstall() {
    const HostRecord& host = p_.host;
    if (host.hostFolder.empty() || !FolderExists(host.hostFolder)) {
        return;
    }
    switch (RecoverInterruptedInstall(host.hostFolder, host.padPath, host.phrPath,
                                      host.archiveFolder)) {
        case InstallRecovery::kCompleted:
            Box(T(Index(Msg::kInstallCompleted)), MB_OK | MB_ICONINFORMATION);
            break;
        case InstallRecovery::kUndone:
            Box(T(Index(Msg::kInstallUndone)), MB_OK | MB_ICONINFORMATION);
            break;
        default:
            break;  // a record that could not be acted on stays for the next start
    }
}

int32_t StartUpRun::CheckInstallation() {
    const HostRecord& host = p_.host;
    if (host.hostFolder.empty() || !FolderExists(host.hostFolder)) {
        Box(T(Index(Msg::kNotUsedByUser)), kWarning);
        return Index(Msg::kNotUsedByUser);
    }

    const std::string padText = Path(host.padPath) + std::string(kBreak2);
    // Only a name with nothing behind it is "not found"; a folder or a loop of
    // links in the PAD's place is a PAD that cannot be loaded.
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(host.padPath, ec))) {
        Box(padText + T(Index(Msg::kFileNotFound)), kError);
        return Index(Msg::kFileNotFound);
    }
    if (p_.engine->LoadPad(host.padPath, p_.padRecord.id) != C_VEL_SC_ENGINE::kLoaded) {
        Box(padText + T(Index(Msg::kCantLoad)), kError);
        return Index(Msg::kCantLoad);
    }

    p_.phrFile->SetPath(host.phrPath);
    Status phr = p_.phrFile->LoadForPad(p_.padRecord);
    if (phr != 0) {
        std::string text = Path(host.phrPath) + std::string(kBreak2);
        int32_t shown = Index(Msg::kCantLoad);
        if (phr < 0) {
            shown = Index(Msg::kIncorrectEntries);
            text += T(shown);
        } else if (phr == err::kFileNotFound) {
            shown = Index(Msg::kFileNotFound);
            text += T(shown);
        } else {
            text += T(shown) + std::string(kBreak3) + SystemError(phr);
        }
        Box(text, kError);
        return shown;
    }

    for (const fs::path& path : {host.phrPath, host.padPath}) {
        Status code = err::kFileNotFound;
        if (FileExists(path)) {
            File file;
            code = file.Open(path, FileMode::kRead);
        }
        if (code != 0) {
            Box(Path(path) + std::string(kBreak2) + T(Index(Msg::kCantOpen)) +
                    std::string(kBreak2) + SystemError(code),
                kError);
            return Index(Msg::kCantOpen);
        }
    }

    // The folder named is the one that refused, so the user knows where to look.
    fs::path refused;
    if (WriteTest(host.hostFolder, options_.programName) == 0) {
        refused = host.hostFolder;
    } else if (FolderExists(host.archiveFolder) &&
               WriteTest(host.archiveFolder, options_.programName) == 0) {
        refused = host.archiveFolder;
    }
    if (!refused.empty()) {
        Box(Path(refused) + std::string(kBreak2) + T(Index(Msg::kWriteAccess)), kWarning);
        return Index(Msg::kWriteAccess);
    }
    return 0;
}

}  // namespace

int32_t CheckHostVersion(const fs::path& hostExecutable, int32_t& edition, int64_t& variant1Size,
                         int64_t& variant2Size) {
    edition = 0;
    variant1Size = 0;
    variant2Size = 0;
    if (!FileExists(hostExecutable)) {
        return Index(Msg::kCopyIntoHostFolder);
    }
    C_FILE_VERSION_INFO record;
    record.SetFileName(hostExecutable);
    if (record.LoadWithGermanRetry() == 0) {
        return Index(Msg::kNotCompatible);
    }
    const auto& version = record.FileVersionNumbers();
    const bool recognised = record.FileDescription().rfind("Tessarin-Encryption", 0) == 0 &&
                            Upper(record.InternalName()) == "TESSARIN" &&
                            record.OriginalFilename() == "vel.exe" &&
                            record.ProductName() == "Tessarin" && version[0] == 2;
    if (!recognised || version[1] < 3) {
        return Index(Msg::kNotCompatible);
    }
    edition = version[1] == 3 ? 1 : 2;
    variant1Size = startup::kVariant1Size;
    variant2Size = startup::kVariant2Size;
    return 0;
}

std::string WriteTestFileName(std::string_view programName, const LocalTime& t) {
    std::string stem(programName);
    if (std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot != 0) {
        stem.erase(dot);
    }
    if (!stem.empty()) {
        stem.erase(0, 1);
    }
    std::string stamp = std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) +
                        "_" + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" +
                        TwoDigits(t.second) + "_" + SecondsText(SecondsSinceMidnight(t));
    std::erase(stamp, ':');
    std::erase(stamp, '-');
    // The leading dot hides the probe as the host's hidden attribute would.
    return ".~" + stem + "_" + stamp + ".tmp";
}

int32_t WriteTest(const fs::path& folder, std::string_view programName) {
    if (folder.empty()) {
        return 0;
    }
    // Trailing separators of the folder are absorbed by the append.
    const fs::path probe = folder / PathFromUtf8(WriteTestFileName(programName, LocalTimeNow()));
    File file;
    if (file.Open(probe, FileMode::kCreateNew) != err::kOk) {
        return 0;
    }
    (void)file.Close();
    (void)RemoveFile(probe);
    return 1;
}

int32_t StartUp(Program& program, Dialog& dialog, const StartUpOptions& options) {
    StartUpRun run(program, dialog, options);
    try {
        return run.Run();
    } catch (const std::bad_alloc&) {
        (void)dialog.ShowMessage(startup::kInitializationError, startup::kCaption,
                                 MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
        return startup::kInitializationFailed;
    }
}

void ExitSteps(Program& program) {
    if (program.engine) {
        (void)program.engine->ReleaseWorkingMemory();
    }
    program.fileBuffer.Release();
    program.padBuffer.Release();
    program.firstPassphrase.Clear();
    program.generator.reset();
    program.recorder.reset();
    program.scrawler.reset();
    program.analyzer.reset();
    program.hash.reset();
    program.phrFile.reset();
    program.engine.reset();
    program.catalogue = C_LANGUAGE{};
}

}  // namespace keymill
