// The Windows implementations of the platform interfaces where their behaviour
// differs from the POSIX ones: wide file names, the atomic replace, locked
// pages, the shell folders, the named mutex across two processes and the port list.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/WindowsInfo.h"
#include "platform/File.h"
#include "platform/LockedMemory.h"
#include "platform/SerialPort.h"
#include "platform/SingleInstance.h"
#include "platform/SystemError.h"
#include "platform/SystemFolders.h"
#include "platform/Utf8Path.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

namespace fs = std::filesystem;

// Raw bytes of the text with no terminating zero, the form the file functions write and the
// helpers compare.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(Win32Path, Utf8NamesReachTheFileSystemAsTheirCharacters) {
    test::TempDir dir;
    // "Ä€.txt": Latin-1 and a character outside every ANSI code page.
    const fs::path file = dir.path() / PathFromUtf8("\xC3\x84\xE2\x82\xAC.txt");
    ASSERT_EQ(WriteFileAtomically(file, Bytes("x")), err::kOk);
    std::vector<std::wstring> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
        // native() is the UTF-16 name as the system stored it, so comparing it with a wide literal
        // checks the characters themselves rather than a conversion back through UTF-8.
        names.push_back(entry.path().filename().native());
    }
    EXPECT_EQ(names, std::vector<std::wstring>{L"\u00C4\u20AC.txt"});
    // The conversion back must give exactly the UTF-8 bytes that went in.
    EXPECT_EQ(Utf8FromPath(file.filename()), "\xC3\x84\xE2\x82\xAC.txt");
    EXPECT_TRUE(FileExists(file));
}

TEST(Win32File, AtomicReplaceAndRefusal) {
    test::TempDir dir;
    const fs::path target = dir / "PAD";
    ASSERT_EQ(WriteFileAtomically(target, Bytes("old")), err::kOk);
    // While another handle holds the target open the system refuses the
    // replace (70); the old content stays whole and no temporary file is left.
    File reader;
    // This open handle is what makes the next replace fail, so it stays open until after the old
    // content has been checked.
    ASSERT_EQ(reader.Open(target, FileMode::kRead), err::kOk);
    EXPECT_EQ(WriteFileAtomically(target, Bytes("new content")), err::kPermissionDenied);
    EXPECT_EQ(test::ReadBytes(target), Bytes("old"));
    ASSERT_EQ(reader.Close(), err::kOk);
    EXPECT_EQ(WriteFileAtomically(target, Bytes("new content")), err::kOk);
    EXPECT_EQ(test::ReadBytes(target), Bytes("new content"));
    // Without replace an existing target is refused with 58 and left alone.
    EXPECT_EQ(WriteFileAtomically(target, Bytes("other"), false), err::kFileExists);
    EXPECT_EQ(test::ReadBytes(target), Bytes("new content"));
    // No temporary file outlives the writer, and the result is not hidden.
    EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"PAD"});
    // The temporary file is created hidden (see AbortedWriterLeavesNothing), and the renamed
    // result must not keep that attribute.
    EXPECT_EQ(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(Win32File, AbortedWriterLeavesNothing) {
    test::TempDir dir;
    {
        AtomicFileWriter writer;
        ASSERT_EQ(writer.Begin(dir / "vel.phr"), err::kOk);
        ASSERT_EQ(writer.Write(Bytes("secret")), err::kOk);
        EXPECT_TRUE(FileExists(writer.TemporaryPath()));
        // Hidden beside the target, named as on Linux: ".vel.phr." 16 hex digits ".tmp".
        EXPECT_EQ(writer.TemporaryPath().parent_path(), dir.path());
        const std::string name = Utf8FromPath(writer.TemporaryPath().filename());
        ASSERT_EQ(name.size(), std::string_view(".vel.phr.").size() + 16 + 4) << name;
        EXPECT_EQ(name.rfind(".vel.phr.", 0), 0u) << name;
        // Offsets: the ".vel.phr." prefix is 9 characters, so characters 9 to 24 are the 16
        // lowercase hex digits and everything from 25 on is the suffix.
        EXPECT_EQ(name.substr(9, 16).find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(name.substr(25), ".tmp");
        EXPECT_NE(::GetFileAttributesW(writer.TemporaryPath().c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    }
    EXPECT_TRUE(test::ListNames(dir.path()).empty());
}

TEST(Win32File, ErrorsMapOntoRuntimeNumbers) {
    test::TempDir dir;
    File file;
    EXPECT_EQ(file.Open(dir / "missing", FileMode::kRead), err::kFileNotFound);
    EXPECT_EQ(file.Open(dir / "no" / "such", FileMode::kRead), err::kPathNotFound);
    // Opening a folder that exists is an access error, kept apart from the not-found cases above
    // it.
    EXPECT_EQ(file.Open(dir.path(), FileMode::kRead), err::kPathFileAccess);
    ASSERT_EQ(WriteFileAtomically(dir / "a", Bytes("1")), err::kOk);
    EXPECT_EQ(file.Open(dir / "a", FileMode::kCreateNew), err::kFileExists);
    ASSERT_EQ(file.Open(dir / "a", FileMode::kReadWrite), err::kOk);
    // Seeking to 5 in a 1-byte file and writing leaves 6 bytes, so a Size of 3 proves Truncate
    // shrank the file.
    ASSERT_EQ(file.Seek(5), err::kOk);
    ASSERT_EQ(file.Write(Bytes("z")), err::kOk);
    ASSERT_EQ(file.Truncate(3), err::kOk);
    int64_t size = 0;
    ASSERT_EQ(file.Size(size), err::kOk);
    EXPECT_EQ(size, 3);
    ASSERT_EQ(file.Close(), err::kOk);
    EXPECT_EQ(RemoveFile(dir / "a"), err::kOk);
    // The second removal finds nothing and reports that instead of succeeding.
    EXPECT_EQ(RemoveFile(dir / "a"), err::kFileNotFound);
}

TEST(Win32File, RenameReplacingMovesOverTheTarget) {
    test::TempDir dir;
    ASSERT_EQ(WriteFileAtomically(dir / "staged", Bytes("new"), false), err::kOk);
    ASSERT_EQ(WriteFileAtomically(dir / "PAD", Bytes("old"), false), err::kOk);
    // Unlike WriteFileAtomically with false, this replaces an existing PAD; the repeat fails
    // because the first call consumed staged.
    EXPECT_EQ(RenameReplacing(dir / "staged", dir / "PAD"), err::kOk);
    std::vector<uint8_t> got;
    ASSERT_EQ(ReadWholeFile(dir / "PAD", got, 100), err::kOk);
    EXPECT_EQ(got, Bytes("new"));
    EXPECT_FALSE(FileExists(dir / "staged"));
    EXPECT_EQ(RenameReplacing(dir / "staged", dir / "PAD"), err::kFileNotFound);
}

TEST(Win32File, OnlyRegularFilesOpen) {
    test::TempDir dir;
    fs::create_directory(dir / "folder");
    File file;
    // Every mode, including one that may create, refuses folders and devices, and a refused open
    // leaves the File closed.
    for (FileMode mode : {FileMode::kRead, FileMode::kReadWrite, FileMode::kOpenOrCreate}) {
        EXPECT_EQ(file.Open(dir / "folder", mode), err::kPathFileAccess);
        // A device holds nothing a caller expects.
        EXPECT_EQ(file.Open("NUL", mode), err::kPathFileAccess);
        EXPECT_FALSE(file.IsOpen());
    }
}

// Global so that a plain function can be handed to SetFileChangeHook; it outlives each test, which
// is why the test clears it first.
std::vector<std::string> g_changes;
void RecordChange(std::string_view operation, const fs::path&) {
    g_changes.emplace_back(operation);
}

TEST(Win32File, EveryChangeIsAnnouncedFirst) {
    test::TempDir dir;
    g_changes.clear();
    // The hook is removed again before any check, so a failing check cannot leave it installed for
    // later tests.
    SetFileChangeHook(RecordChange);
    const Status written = WriteFileAtomically(dir / "PAD", Bytes("pad"), false);
    const Status removed = RemoveFile(dir / "PAD");
    SetFileChangeHook(nullptr);
    EXPECT_EQ(written, err::kOk);
    EXPECT_EQ(removed, err::kOk);
    // Order as recorded: the atomic write's four steps, then the removal.
    EXPECT_EQ(g_changes, (std::vector<std::string>{"open", "write", "sync", "rename", "remove"}));
}

// Several system codes share one status: both "exists" codes give 58, and access denied and a
// sharing violation both give 70.
TEST(Win32SystemError, TableOfCodes) {
    struct Case {
        DWORD code;
        Status status;
    } cases[] = {
        {ERROR_SUCCESS, 0},           {ERROR_FILE_NOT_FOUND, 53},
        {ERROR_PATH_NOT_FOUND, 76},   {ERROR_FILE_EXISTS, 58},
        {ERROR_ALREADY_EXISTS, 58},   {ERROR_DISK_FULL, 61},
        {ERROR_ACCESS_DENIED, 70},    {ERROR_SHARING_VIOLATION, 70},
        {ERROR_NOT_ENOUGH_MEMORY, 7}, {ERROR_TOO_MANY_OPEN_FILES, 67},
        {ERROR_WRITE_PROTECT, 75},    {ERROR_NOT_SAME_DEVICE, 74},
        {ERROR_GEN_FAILURE, 57},      {ERROR_CANT_RESOLVE_FILENAME, 75},
    };
    for (const Case& c : cases) {
        // DWORD codes go through the same int parameter the errno mapping takes.
        EXPECT_EQ(StatusFromSystemError(static_cast<int>(c.code)), c.status) << c.code;
    }
}

TEST(Win32LockedMemory, PagesAreZeroedLockedAndGivenBack) {
    // Larger than the default minimum working set leaves room for, so the
    // working-set growth is exercised on real Windows.
    constexpr std::size_t kSize = 2u << 20;
    uint8_t* pages = nullptr;
    ASSERT_EQ(MapPrivatePages(kSize, pages), 0);
    ASSERT_NE(pages, nullptr);
    // Only the first and the last byte are sampled for the zero fill.
    EXPECT_EQ(pages[0], 0);
    EXPECT_EQ(pages[kSize - 1], 0);
    EXPECT_EQ(LockPages(pages, kSize), 0);
    pages[100] = 7;
    EXPECT_EQ(UnlockPages(pages, kSize), 0);
    EXPECT_EQ(UnmapPages(pages, kSize), 0);
    // Arms a LockPages failure with ERROR_WORKING_SET_QUOTA. The next LockPages must return that
    // code unchanged as its int result.
    FailLockPagesForTesting(1, ERROR_WORKING_SET_QUOTA);
    ASSERT_EQ(MapPrivatePages(4096, pages), 0);
    EXPECT_EQ(LockPages(pages, 4096), static_cast<int>(ERROR_WORKING_SET_QUOTA));
    EXPECT_EQ(UnmapPages(pages, 4096), 0);
}

bool EndsWithOneBackslash(const fs::path& folder) {
    const std::wstring& text = folder.native();
    return text.size() >= 2 && text.back() == L'\\' && text[text.size() - 2] != L'\\';
}

TEST(Win32SystemFolders, ShellFoldersAndTheProgramFolder) {
    SystemFolders system;
    for (int id : {shell_folder::kRoamingAppData, shell_folder::kProgramFiles,
                   shell_folder::kProgramFilesX86, shell_folder::kDocuments}) {
        const fs::path folder = system.ShellFolder(id);
        EXPECT_TRUE(EndsWithOneBackslash(folder)) << id << ": " << Utf8FromPath(folder);
        EXPECT_TRUE(FolderExists(folder)) << id << ": " << Utf8FromPath(folder);
    }
    EXPECT_TRUE(EndsWithOneBackslash(system.TemporaryFolder()));
    EXPECT_TRUE(EndsWithOneBackslash(system.SystemFolder()));
    EXPECT_TRUE(EndsWithOneBackslash(system.WindowsFolder()));
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    // The program folder is the running executable's folder, normalised the same way with one
    // trailing separator.
    EXPECT_EQ(system.ProgramFolder(), WithOneTrailingSeparator(fs::path(self).parent_path()));
    const OsVersion version = system.Version();
    EXPECT_GE(version.major, 5u);
    EXPECT_EQ(version.platformId, 2u);
    // Doubled separators collapse to one and a missing one is added, while an empty path stays
    // empty rather than becoming a lone separator.
    EXPECT_EQ(WithOneTrailingSeparator(L"C:\\Keymill\\\\"), fs::path(L"C:\\Keymill\\"));
    EXPECT_EQ(WithOneTrailingSeparator(L"C:\\Keymill"), fs::path(L"C:\\Keymill\\"));
    EXPECT_EQ(WithOneTrailingSeparator(fs::path()), fs::path());
}

TEST(Win32SystemFolders, A32BitHostUnderProgramFilesX86IsUnderProgramFiles) {
    SystemFolders system;
    const fs::path native = system.ShellFolder(shell_folder::kProgramFiles);
    const fs::path x86 = system.ShellFolder(shell_folder::kProgramFilesX86);
    // Only 64-bit builds check that the two folders differ; the rest of the test holds for both
    // widths.
    if (sizeof(void*) == 8) {
        // A 64-bit program is told the 64-bit folder for CSIDL 38.
        EXPECT_NE(native, x86);
    }
    const fs::path host = x86 / "Tessarin" / "";
    // A host installed under the x86 folder is matched to that folder, not to the native one
    // listed first.
    const fs::path programFiles = ProgramFilesHolding(host, {native, x86});
    EXPECT_EQ(programFiles, x86);
    const fs::path appData = system.ShellFolder(shell_folder::kRoamingAppData);
    // The host's subfolder under Program Files is moved to the same relative place under roaming
    // AppData, keeping the trailing separator.
    EXPECT_EQ(HostFolderFor(host, programFiles, appData), appData / "Tessarin" / "");
}

// The second instance: started by the test below as a separate process.
TEST(Win32SingleInstance, SecondProcessSide) {
    // With a null buffer the call returns 0 when the variable is absent, so this body runs only in
    // the child started by SecondProcessIsRefused.
    if (::GetEnvironmentVariableW(L"KEYMILL_SECOND_INSTANCE", nullptr, 0) == 0) {
        GTEST_SKIP() << "runs only as the second process of SecondProcessIsRefused";
    }
    SingleInstance second;
    // A refused process's record is not stored: HolderRecord still gives the record the first
    // process passed.
    EXPECT_FALSE(second.Acquire("Keymill test instance", "second\n"));
    EXPECT_EQ(SingleInstance::HolderRecord("Keymill test instance"), "first\nC:\\Tessarin\n");
    EXPECT_TRUE(second.AskFirstToShow("Keymill test instance"));
}

TEST(Win32SingleInstance, SecondProcessIsRefused) {
    SingleInstance first;
    // The record stored with the lock is what the child reads back through HolderRecord.
    ASSERT_TRUE(first.Acquire("Keymill test instance", "first\nC:\\Tessarin\n"));
    EXPECT_FALSE(first.ShowRequested());
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring line =
        L"\"" + std::wstring(self) + L"\" --gtest_filter=Win32SingleInstance.SecondProcessSide";
    // Set just before CreateProcessW so the child inherits it, and cleared straight after so later
    // tests in this process do not see it.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KEYMILL_SECOND_INSTANCE", L"1"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                          nullptr, &startup, &process);
    ::SetEnvironmentVariableW(L"KEYMILL_SECOND_INSTANCE", nullptr);
    ASSERT_TRUE(started);
    // Waits at most 60 s; the child's exit code carries the outcome of its own checks.
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(first.ShowRequested());
    EXPECT_FALSE(first.ShowRequested());  // once per request
    // After Release the holder record reads empty, and a fresh object in the same process can take
    // the name again.
    first.Release();
    EXPECT_EQ(SingleInstance::HolderRecord("Keymill test instance"), "");
    SingleInstance again;
    EXPECT_TRUE(again.Acquire("Keymill test instance"));
}

TEST(Win32SerialPort, TwentyClassicNames) {
    const std::vector<std::string> names = SerialPortCandidates();
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front(), "COM1");
    EXPECT_EQ(names.back(), "COM20");
    // Ports named in KEYMILL_PORTS come first, each once; a name with a comma
    // cannot be listed.
    const std::vector<std::string> named = SerialPortCandidatesIn("COM5:COM21::a,b:COM5", {}, {});
    // Empty fields are skipped, "a,b" is dropped for its comma, and the repeated COM5 counts once.
    // The two named ports lead, and COM5 is not repeated among the classic twenty, so 2 + 19 = 21
    // and COM1 comes third.
    ASSERT_EQ(named.size(), 21u);
    EXPECT_EQ(named[0], "COM5");
    EXPECT_EQ(named[1], "COM21");
    EXPECT_EQ(named[2], "COM1");
    EXPECT_EQ(named.back(), "COM20");
    SerialPort port;
    EXPECT_EQ(port.Open(""), err::kFileNotFound);
    EXPECT_EQ(ProbeSerialPort(""), PortPresence::kAbsent);
}

// A line that opens but cannot answer the modem-status query (NUL stands in
// for a simulator's pseudo-terminal that Wine maps to COM5) is offered only
// when the user named it.
TEST(Win32SerialPort, ANamedLineWithoutModemStatusIsPresent) {
    // With no variable set, a line that cannot answer the modem-status query is absent.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KEYMILL_PORTS", nullptr));
    EXPECT_EQ(ProbeSerialPort("NUL"), PortPresence::kAbsent);
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KEYMILL_PORTS", L"COM7:NUL"));
    EXPECT_EQ(ProbeSerialPort("NUL"), PortPresence::kPresent);
    EXPECT_EQ(ProbeSerialPort("COM7"), PortPresence::kAbsent);  // named, but not there
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KEYMILL_PORTS", L"NULL"));
    EXPECT_EQ(ProbeSerialPort("NUL"), PortPresence::kAbsent);  // a name is matched whole
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KEYMILL_PORTS", nullptr));
}

}  // namespace
}  // namespace keymill
