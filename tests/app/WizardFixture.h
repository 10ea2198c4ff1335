#pragma once
// A Tessarin host folder made by code, and the program record for it built
// the way start-up builds it, so the wizard and the generation driver can be
// run headless against real files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Program.h"
#include "keymaterial/BufferSha256.h"
#include "tests/support/HostFixtures.h"
#include "tests/support/QuickTiming.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixtures.h"

namespace keymill::test {

inline constexpr int64_t kVariant1Size = 0x10C000;  // 1,097,728
inline constexpr int64_t kVariant2Size = 0x324000;  // 3,293,184
inline constexpr uint64_t kOldPadSeed = 4242;

// The check values standing in the host's passphrase file before a generation.
inline PhrContent OldPhrContent(const PadId& id) {
    PhrContent content;
    content.padId = id;
    content.entries[0] = {true, {1, 2, 3, 4, 5, 6, 7, 8}};
    content.entries[2] = {true, {9, 10, 11, 12, 13, 14, 15, 16}};
    return content;
}

inline std::string Sha256Text(const std::vector<uint8_t>& bytes) {
    C_BUFFER_SHA256 hasher;
    hasher.Reset();
    std::array<uint8_t, kSha256DigestSize> digest{};
    EXPECT_EQ(hasher.HashBuffer(bytes, digest), 0);
    return C_BUFFER_SHA256::DigestText(digest);
}

// The identifier the engine gives a PAD file, from an engine of its own.
inline PadId PadIdOf(const std::filesystem::path& pad) {
    C_VEL_SC_ENGINE engine;
    EXPECT_EQ(engine.AllocateWorkingMemory(), 1);
    PadId id{};
    EXPECT_EQ(engine.LoadPad(pad, id), 1);
    return id;
}

class HostProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostFolder_ = dir_.path() / "host" / "";
        std::filesystem::create_directories(hostFolder_);
        std::filesystem::create_directories(dir_.path() / "Pictures");
        std::filesystem::create_directories(dir_.path() / "Documents");
        WriteSeededPad(hostFolder_ / "PAD", kOldPadSeed);
        oldPad_ = ReadBytes(hostFolder_ / "PAD");

        program_ = std::make_unique<Program>();
        Program& p = *program_;
        p.catalogue.Prepare(0x0409);
        p.catalogue.Fill();
        p.catalogue.Complete();
        HostRecord& h = p.host;
        h.programFolder = hostFolder_;
        h.hostFolder = hostFolder_;
        h.archiveFolder = hostFolder_ / "archive" / "";
        h.padPath = hostFolder_ / "PAD";
        h.phrPath = hostFolder_ / "vel.phr";
        h.iniPath = hostFolder_ / "vel.ini";
        h.hostExecutable = hostFolder_ / "vel.exe";
        h.pictures = dir_.path() / "Pictures" / "";
        h.documents = dir_.path() / "Documents" / "";
        h.edition = 2;
        h.variant1Size = kVariant1Size;
        h.variant2Size = kVariant2Size;

        p.engine = std::make_unique<C_VEL_SC_ENGINE>();
        ASSERT_EQ(p.engine->AllocateWorkingMemory(), 1);
        ASSERT_EQ(p.engine->LoadPad(h.padPath, p.padRecord.id), 1);
        oldPhr_ = OldPhrContent(p.padRecord.id);
        WritePhrFile(h.phrPath, oldPhr_);
        p.phrFile = std::make_unique<C_VEL_PHRFILE>();
        p.phrFile->SetPath(h.phrPath);
        p.phrFile->SetSeedTiming(test::kQuickPhrSeed);
        ASSERT_EQ(p.phrFile->LoadForPad(p.padRecord), 0);

        p.generator = std::make_unique<cCOMrecording>();
        // No serial port unless a test offers one.
        p.generator->SetPortCandidates({(dir_.path() / "no-such-port").string()});
        p.generator->SetBaud(256000);
        p.generator->SetTiming(test::kQuickGenerator);
        p.recorder = std::make_unique<cBITrecorder>();
        p.scrawler = std::make_unique<cPADscrawler>();
        p.scrawler->SetTiming(test::kQuickScrawler);
        p.timing = test::kQuickGeneration;
        p.analyzer = std::make_unique<cPADanalyzer>();
        p.hash = std::make_unique<cVelHash>();
    }

    [[nodiscard]] Program& program() { return *program_; }
    [[nodiscard]] std::filesystem::path ArchiveCopy(const std::vector<uint8_t>& pad) const {
        return hostFolder_ / "archive" / Sha256Text(pad) / "PAD";
    }
    [[nodiscard]] std::vector<uint8_t> CurrentPad() const { return ReadBytes(hostFolder_ / "PAD"); }
    [[nodiscard]] PhrContent CurrentPhr() const {
        return ParsePhrFileBytes(ReadBytes(hostFolder_ / "vel.phr"));
    }
    // A file of seeded bytes outside the host folder.
    std::filesystem::path WriteSourceFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir_.path() / "Documents" / name;
        WriteBytes(path, bytes);
        return path;
    }

    // The host is untouched: the old PAD and the old passphrase file.
    void ExpectHostUnchanged() const {
        EXPECT_TRUE(CurrentPad() == oldPad_);
        const PhrContent phr = CurrentPhr();
        EXPECT_EQ(phr.padId, oldPhr_.padId);
        for (std::size_t i = 0; i < phr.entries.size(); ++i) {
            EXPECT_EQ(phr.entries[i].used, oldPhr_.entries[i].used) << i;
            EXPECT_EQ(phr.entries[i].value, oldPhr_.entries[i].value) << i;
        }
    }

    // A run that replaced the whole PAD by `pad`: a passphrase file for it
    // with only the second entry in use, and the new and the old PAD archived.
    void ExpectWholePadReplacedBy(const std::vector<uint8_t>& pad) const {
        EXPECT_TRUE(CurrentPad() == pad);
        const PhrContent phr = CurrentPhr();
        EXPECT_EQ(phr.padId, PadIdOf(hostFolder_ / "PAD"));
        for (std::size_t i = 0; i < phr.entries.size(); ++i) {
            EXPECT_EQ(phr.entries[i].used, i == 1) << i;
        }
        EXPECT_TRUE(ReadBytes(ArchiveCopy(pad)) == pad);
        EXPECT_TRUE(ReadBytes(ArchiveCopy(oldPad_)) == oldPad_);
    }

    TempDir dir_;
    std::filesystem::path hostFolder_;
    std::vector<uint8_t> oldPad_;
    PhrContent oldPhr_;
    std::unique_ptr<Program> program_;
};

}  // namespace keymill::test
