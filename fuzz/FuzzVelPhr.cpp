// The passphrase file: any bytes. What loads must survive being written back
// in the scrambled form and read again, entry for entry.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/ScratchFile.h"
#include "host/VelPhrFile.h"

using namespace keymill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    C_VEL_PHRFILE file;
    file.SetPath(fuzz::WriteScratch("vel.phr", data, size));
    const Status status = file.Load();
    if (status != err::kOk) {
        if (status > 0) {
            fuzz::Fail("a readable file gave a runtime error");
        }
        return 0;
    }
    if (size != C_VEL_PHRFILE::kFileSize) {
        fuzz::Fail("a file of the wrong length was taken");
    }

    std::array<uint8_t, C_VEL_PHRFILE::kEntryCount> states{};
    std::array<CheckValueBytes, C_VEL_PHRFILE::kEntryCount> values{};
    for (int e = 0; e < C_VEL_PHRFILE::kEntryCount; ++e) {
        states[e] = file.EntryUsed(e) ? C_VEL_PHRFILE::kUsed : C_VEL_PHRFILE::kFree;
        values[e] = file.EntryValue(e);
    }
    // Seed bytes are 1..255 in a written file; take the input's where they fit.
    std::array<uint8_t, 3> seed{};
    for (std::size_t i = 0; i < seed.size(); ++i) {
        seed[i] = data[1 + i] == 0 ? static_cast<uint8_t>(i + 1) : data[1 + i];
    }
    const auto bytes = C_VEL_PHRFILE::Compose(seed, file.StoredPadId(), states, values);

    C_VEL_PHRFILE again;
    again.SetPath(fuzz::WriteScratch("vel2.phr", bytes.data(), bytes.size()));
    if (again.Load() != err::kOk || again.Format() != 1 ||
        again.StoredPadId() != file.StoredPadId()) {
        fuzz::Fail("a composed file does not load as written");
    }
    for (int e = 0; e < C_VEL_PHRFILE::kEntryCount; ++e) {
        if (again.EntryUsed(e) != file.EntryUsed(e) || again.EntryValue(e) != file.EntryValue(e)) {
            fuzz::Fail("an entry changed on the way through a composed file");
        }
    }

    // The identifier check of the generation's start-up.
    PadRecord pad;
    pad.id = file.StoredPadId();
    const Status forPad = again.LoadForPad(pad);
    if ((forPad == err::kOk) != (file.UsedEntryCount() > 0)) {
        fuzz::Fail("LoadForPad disagrees with the entries");
    }
    return 0;
}
