#pragma once
// Everything one run of Keymill keeps from start-up to exit: the catalogue, the
// Tessarin installation it works for, and the long-lived working objects.
// Start-up fills it; the generation driver and the wizard use it; the exit
// steps release it in a fixed order.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/GenerationTiming.h"
#include "app/Language.h"
#include "host/PassphraseInstall.h"
#include "host/VelPhrFile.h"
#include "keymaterial/PadAnalyzer.h"
#include "keymaterial/PadScrawler.h"
#include "keymaterial/VelHash.h"
#include "keymaterial/VelScEngine.h"
#include "platform/SecureBuffer.h"
#include "sources/BitRecorder.h"
#include "sources/ComRecording.h"

namespace keymill {

// The Tessarin installation: where it lives and what it offers.
struct HostRecord {
    std::filesystem::path programFolder;   // folder of the running program, one trailing separator
    std::filesystem::path hostFolder;      // where PAD, vel.phr and vel.ini lie, one trailing separator
    std::filesystem::path archiveFolder;   // host folder + "archive" + separator
    std::filesystem::path padPath;         // host folder + "PAD"
    std::filesystem::path phrPath;         // host folder + "vel.phr"
    std::filesystem::path iniPath;         // host folder + "vel.ini"
    std::filesystem::path hostExecutable;  // program folder + "vel.exe"
    // Standard folders of the user (each with one trailing separator, or empty).
    std::filesystem::path roamingAppData;
    std::filesystem::path programFiles;
    std::filesystem::path desktop;
    std::filesystem::path documents;
    std::filesystem::path pictures;
    std::filesystem::path home;
    int32_t edition = 0;  // 1 for host version 2.3, 2 for 2.4 and later
    int64_t variant1Size = 0;
    int64_t variant2Size = 0;
};

struct Program {
    C_LANGUAGE catalogue;
    HostRecord host;
    // 1 when the system is of the newer generation (decides how the sound
    // settings are opened), else 0.
    int32_t windowsVersionIndicator = 0;
    // Shortest first passphrase the host accepts (its settings file says so).
    int32_t phraseMinLen = 6;
    int32_t phraseMaxLen = 64;
    // The generation's visible waits (the generator's and the scrawler's own
    // limits are kept by those objects).
    GenerationTiming timing;

    std::unique_ptr<C_VEL_SC_ENGINE> engine;
    PadRecord padRecord;  // identifier of the PAD the engine loaded last
    std::unique_ptr<C_VEL_PHRFILE> phrFile;
    std::unique_ptr<cCOMrecording> generator;
    std::unique_ptr<cBITrecorder> recorder;
    std::unique_ptr<cPADscrawler> scrawler;
    std::unique_ptr<cPADanalyzer> analyzer;
    std::unique_ptr<cVelHash> hash;
    FirstPassphrase firstPassphrase;

    // The new key material while a generation runs, and a WAV file's bytes while
    // they are checked; both are wiped when released.
    SecureBuffer padBuffer;
    SecureBuffer fileBuffer;

    [[nodiscard]] std::string Text(int index) const { return catalogue.Text(index); }
    [[nodiscard]] std::string Text(Msg message) const { return catalogue.Text(message); }
};

}  // namespace keymill
