/*
 * Builds a sample host installation by writing generated files into one folder: MakeSandbox
 * creates the folder, then writes vel.exe from a PE image carrying the requested version, vel.ini
 * from SandboxIniBytes and PAD from SandboxPadBytes, and finally calls WritePhrFileFor, which
 * loads that PAD into the engine and writes vel.phr from the passphrase. The order matters because
 * vel.phr is derived from the PAD as it lies on disk. The first failing step stops the sequence,
 * and files written before it stay in place. MakeWineSandbox runs MakeSandbox on the user's data
 * folder and then moves vel.exe into the program folder.
 */
#include "tools/Sandbox.h"

#include <random>
#include <system_error>

#include "host/PassphraseInstall.h"
#include "host/TextEncoding.h"
#include "host/VelPhrFile.h"
#include "keymaterial/VelScEngine.h"
#include "platform/File.h"
#include "tools/pe/PeWriter.h"

namespace keymill::tools {

namespace fs = std::filesystem;

// Each 64-bit word yields up to eight bytes, low byte first. The i < size bound stops in mid-word:
// size 10 uses two words and drops the last six bytes of the second. mt19937_64 is fully specified
// by the standard, so a given seed gives the same bytes everywhere.
std::vector<uint8_t> SandboxPadBytes(uint64_t seed, std::size_t size) {
    std::mt19937_64 gen(seed);
    std::vector<uint8_t> bytes(size);
    std::size_t i = 0;
    while (i < size) {
        uint64_t word = gen();
        for (int k = 0; k < 8 && i < size; ++k, ++i) {
            bytes[i] = static_cast<uint8_t>(word >> (8 * k));
        }
    }
    return bytes;
}

std::vector<uint8_t> SandboxIniBytes(int32_t language, int32_t phraseMinLen) {
    // The numbers are written in decimal, so language -1 becomes "Language=-1".
    const std::string text = "; Tessarin settings\r\n"
                             "EncryptKeyLen=16\r\n"
                             "ViewSplash=0\r\n"
                             "LinkLabel=Tessarin\r\n"
                             "PhraseMinLen=" + std::to_string(phraseMinLen) + "\r\n"
                             "Language=" + std::to_string(language) + "\r\n"
                             "[Favorites]\r\n";
    // FF FE is the UTF-16LE byte-order mark, placed ahead of the converted text.
    std::vector<uint8_t> bytes{0xFF, 0xFE};
    std::vector<uint8_t> body = Utf8ToUtf16Le(text);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

Status WritePhrFileFor(const fs::path& padPath, const fs::path& phrPath,
                       std::string_view passphrase, std::string& error,
                       const PhrSeedTiming& seedTiming) {
    // The engine steps must run in this order: working memory, loading the PAD, handing over the
    // passphrase, and only then the check value. Each failure sets error and returns its own
    // status.
    C_VEL_SC_ENGINE engine;
    if (engine.AllocateWorkingMemory() != 1) {
        error = "the engine's working memory could not be allocated";
        return err::kOutOfMemory;
    }
    PadRecord pad;
    if (engine.LoadPad(padPath, pad.id) != C_VEL_SC_ENGINE::kLoaded) {
        error = "the PAD could not be loaded: " + padPath.string();
        return err::kDeviceIo;
    }
    FirstPassphrase first;
    if (Status s = first.Set(passphrase); s != err::kOk) {
        error = "the passphrase could not be kept";
        return s;
    }
    if (Status s = HandPassphraseToEngine(engine, first); s != err::kOk) {
        error = "the passphrase cannot be used (it must be Windows-1252 text)";
        return s;
    }
    C_VEL_PHRFILE phr;
    phr.SetPath(phrPath);
    phr.SetSeedTiming(seedTiming);
    // The check value depends on both the loaded PAD and the passphrase, so it can only be taken
    // after both steps above have succeeded.
    if (engine.CheckValue(phr.PendingCheckValue()) != 1) {
        error = "no check value came about";
        return err::kInternal;
    }
    if (Status s = phr.ResetToOneEntry(pad, C_VEL_PHRFILE::FirstPassphraseLetter()); s != err::kOk) {
        error = "cannot write " + phrPath.string();
        return s;
    }
    return err::kOk;
}

Status MakeSandbox(const SandboxSpec& setup, std::string& error) {
    std::error_code ec;
    fs::create_directories(setup.folder, ec);
    if (ec || !FolderExists(setup.folder)) {
        error = "cannot create the folder " + setup.folder.string();
        return err::kPathNotFound;
    }
    // The lambda sets error to the failing file's full path only on failure, and returns the
    // status so each step below can stop early.
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        Status s = WriteFileAtomically(setup.folder / name, bytes);
        if (s != err::kOk) {
            error = "cannot write " + (setup.folder / name).string();
        }
        return s;
    };
    const std::vector<uint8_t> exe = pe::ImageWithVersion(pe::HostRecord(setup.major, setup.minor));
    if (Status s = write("vel.exe", exe); s != err::kOk) {
        return s;
    }
    if (Status s = write("vel.ini", SandboxIniBytes(setup.language, setup.phraseMinLen));
        s != err::kOk) {
        return s;
    }
    if (Status s = write("PAD", SandboxPadBytes(setup.seed, kSandboxPadSize)); s != err::kOk) {
        return s;
    }
    // The PAD has been written by this point, which WritePhrFileFor needs because it loads the PAD
    // from that path.
    return WritePhrFileFor(setup.folder / "PAD", setup.folder / "vel.phr", setup.passphrase, error,
                           setup.phrSeedTiming);
}

Status MakeWineSandbox(const SandboxSpec& setup, const fs::path& prefix, std::string_view user,
                       std::string_view programFiles, WineSandboxPlaces& places,
                       std::string& error) {
    // The user name becomes one path component under drive_c/users. It must therefore be non-empty
    // and free of '/', since a name like "a/b" would nest folders.
    if (user.empty() || user.find('/') != std::string_view::npos) {
        error = "no usable user name for the prefix's users folder";
        return err::kPathNotFound;
    }
    const fs::path driveC = prefix / "drive_c";
    places.programFolder = driveC / programFiles / "Tessarin";
    places.hostFolder = driveC / "users" / user / "AppData" / "Roaming" / "Tessarin";
    // The data goes into a copy of setup whose folder is replaced, so setup.folder itself is never
    // used here.
    SandboxSpec data = setup;
    data.folder = places.hostFolder;
    if (Status s = MakeSandbox(data, error); s != err::kOk) {
        return s;
    }
    // The installer puts the program under program files, apart from the data.
    std::error_code ec;
    // If creating the folder fails, the rename is skipped and the same ec reports the failure. If
    // the rename fails, vel.exe stays in the host folder beside the data.
    fs::create_directories(places.programFolder, ec);
    if (!ec) {
        fs::rename(places.hostFolder / "vel.exe", places.programFolder / "vel.exe", ec);
    }
    if (ec) {
        error = "cannot place vel.exe in " + places.programFolder.string();
        return err::kPathNotFound;
    }
    return err::kOk;
}

}  // namespace keymill::tools
