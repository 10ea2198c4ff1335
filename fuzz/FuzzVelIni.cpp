// The settings file as a hostile user or a damaged disk may leave it: any
// bytes, read in each of the three decoding modes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/ScratchFile.h"
#include "host/VelIniFile.h"

using namespace keymill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte picks the mode; 3 lets an unknown mode through as well.
    const auto mode = static_cast<int32_t>(data[0] % 4);
    const auto path = fuzz::WriteScratch("vel.ini", data + 1, size - 1);

    C_VEL_INI_DATA settings;
    settings.Initialize("Tessarin", 0, -1, 6, 64, 0);
    C_VEL_INIFILE file;
    file.Connect(&settings);
    file.SetFile(path, mode);
    const Status status = file.Load();

    if (status == err::kOk) {
        // Whatever the file says, the passphrase bounds the program relies on hold.
        if (settings.PhraseMinLen() < settings.PhraseLengthLowerBound() ||
            settings.PhraseMinLen() > settings.PhraseLengthUpperBound() ||
            settings.PhraseMaxLen() < settings.PhraseMinLen() ||
            settings.PhraseMaxLen() > settings.PhraseLengthUpperBound()) {
            fuzz::Fail("passphrase length settings outside their bounds");
        }
        if (settings.LinkLabel().empty() ||
            settings.LinkLabel().size() >
                4 * static_cast<std::size_t>(C_VEL_INI_DATA::kLinkLabelLimit)) {
            fuzz::Fail("link label empty or too long");
        }
        if (settings.LinkLabel().find_first_of("\\/:*?<>|\"") != std::string::npos) {
            fuzz::Fail("link label holds a character a file name may not hold");
        }
    } else if (mode != 3 && status == err::kBadFileMode) {
        fuzz::Fail("a known mode was refused");
    }
    (void)LooksLikeUtf16Le(data, size);
    return 0;
}
