// The generation driver's checks and texts, one operation at a time, on a
// headless dialog and a host folder made by code.

#include "app/GenerationDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/WizardLayout.h"
#include "tests/app/WizardFixture.h"
#include "tests/support/ScriptedDialog.h"

namespace keymill {
namespace {

using test::kVariant1Size;
using test::kVariant2Size;
using test::ScriptedDialog;
using test::SeededBytes;

using test::CanonicalWav;
using test::Levelled;

// One second of lead-in, then `count` samples with seeded random low bytes.
std::vector<uint8_t> SampleData(std::size_t count, const std::function<uint8_t(std::size_t)>& high) {
    // The low bytes always come from seed 77, so two calls with the same count and function give
    // the same data.
    return test::SampleData(SeededBytes(77, count), high);
}

class DriverTest : public test::HostProgramTest {
protected:
    void SetUp() override {
        HostProgramTest::SetUp();
        // The driver is built over program() and dialog_, so it is made after the base set-up has
        // run.
        driver_ = std::make_unique<GenerationDriver>(program(), dialog_);
    }
    void TearDown() override { driver_.reset(); }

    GenerationState& state() { return driver_->State(); }
    // Text of the latest box, or empty if none was shown.
    [[nodiscard]] std::string LastBox() const {
        return dialog_.boxes.empty() ? std::string() : dialog_.boxes.back().text;
    }

    ScriptedDialog dialog_;
    std::unique_ptr<GenerationDriver> driver_;
};

TEST(GroupThousands, SeparatesGroupsOfThree) {
    const struct {
        int64_t value;
        char separator;
        const char* text;
    } cases[] = {
        {0, ',', "0"},
        {999, ',', "999"},
        {1000, ',', "1,000"},
        {1097728, ',', "1,097,728"},
        {3293184, '.', "3.293.184"},
        {2249145, ',', "2,249,145"},
        {-1234567, ',', "-1,234,567"},
        {std::numeric_limits<int64_t>::min(), ',', "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroupThousands(c.value, c.separator), c.text) << c.value;
    }
}

TEST_F(DriverTest, SecurityQuestionNamesTheHostFolder) {
    (void)driver_->CheckReplace();
    ASSERT_EQ(dialog_.boxes.size(), 1u);
    const auto& box = dialog_.boxes[0];
    EXPECT_EQ(box.caption, "Security question");
    EXPECT_EQ(box.flags, 0x134u);
    // The kind is what a backend without a person answers by.
    EXPECT_EQ(box.kind, BoxKind::kReplaceQuestion);
    // Box text: the word Location, the host folder, an empty line, then text 39, all joined by
    // CRs.
    EXPECT_EQ(box.text, "Location\r" + hostFolder_.string() + "\r\r" + program().Text(39));
    // The last 55 characters are the English wording of text 39.
    EXPECT_EQ(box.text.substr(box.text.size() - 55),
              "Are you sure you want to replace the existing PAD file?");

    dialog_.boxAnswers.push_back(IDNO);
    // Queued answers are used in order, so this call returns the IDNO given.
    EXPECT_EQ(driver_->CheckReplace(), IDNO);

    // No PAD yet: nothing to replace, nothing to ask.
    std::filesystem::remove(hostFolder_ / "PAD");
    // With no PAD in the host folder, CheckReplace returns 0 and shows no box, so the count stays
    // at 2.
    EXPECT_EQ(driver_->CheckReplace(), 0);
    EXPECT_EQ(dialog_.boxes.size(), 2u);
}

TEST_F(DriverTest, PadSizesOfTheVariants) {
    // 1101 and 1102 map to the two variant sizes; any other value, such as 1203, gives 0.
    EXPECT_EQ(driver_->PadSizeFor(1101), 1097728);
    EXPECT_EQ(driver_->PadSizeFor(1102), 3293184);
    EXPECT_EQ(driver_->PadSizeFor(1203), 0);
}

TEST_F(DriverTest, SourceCheckMessages) {
    const auto tooShortWav = WriteSourceFile("short.wav", CanonicalWav(SampleData(1000, Levelled)));
    const auto tooShortRaw = WriteSourceFile("short.bin", SeededBytes(3, 1000));
    auto badFormat = CanonicalWav(SampleData(1000, Levelled));
    // Byte 22 of a canonical WAV header is the channel count, so 2 makes the file stereo.
    badFormat[22] = 2;  // stereo
    auto badLength = CanonicalWav(SampleData(1000, Levelled));
    // Byte 4 is the low byte of the RIFF chunk size, so flipping its lowest bit makes the stated
    // length disagree with the data.
    badLength[4] ^= 1;
    const auto stereo = WriteSourceFile("stereo.wav", badFormat);
    const auto cut = WriteSourceFile("cut.WAV", badLength);
    // A full variant-1 pad of one repeated byte, so the size passes but the distribution does not.
    const auto flat = WriteSourceFile("flat.bin", std::vector<uint8_t>(kVariant1Size, 0x55));
    const auto loud = WriteSourceFile(
        "loud.wav",
        CanonicalWav(SampleData(kVariant1Size, [](std::size_t i) { return static_cast<uint8_t>(i); })));
    const auto quiet = WriteSourceFile(
        "quiet.wav", CanonicalWav(SampleData(kVariant1Size, [](std::size_t i) {
                         return static_cast<uint8_t>(i % 2 ? 0 : 255);
                     })));

    const struct {
        std::filesystem::path file;
        int64_t padSize;
        std::string message;
    } cases[] = {
        {tooShortWav, test::kVariant1Size,
         "The file is too small.\r\rRequired minimum size: 2,249,145 Bytes"},
        {tooShortWav, test::kVariant2Size,
         "The file is too small.\r\rRequired minimum size: 6,659,145 Bytes"},
        {tooShortRaw, test::kVariant1Size,
         "The file is too small.\r\rRequired minimum size: 1,097,728 Bytes"},
        {tooShortRaw, test::kVariant2Size,
         "The file is too small.\r\rRequired minimum size: 3,293,184 Bytes"},
        {stereo, test::kVariant1Size,
         "Will be accepted WAV files in PCM format with 22050 kHz, 16 bit, mono."},
        {cut, test::kVariant1Size, "The WAV file contains invalid data length."},
        {flat, test::kVariant1Size, "The statistical distribution of the random numbers is bad."},
        {loud, test::kVariant1Size, "Recording of the WAV file was overcontrolled."},
        {quiet, test::kVariant1Size, "Recording of the WAV file was understeered."},
        {dir_.path() / "gone.bin", test::kVariant1Size,
         "The file could not be assessed.\r\rSystem error: File not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " " + std::to_string(c.padSize));
        state().filePath = c.file;
        state().padSize = c.padSize;
        // Each case is refused through one warning box; the count check after the loop shows
        // exactly one box per case.
        EXPECT_EQ(driver_->CheckSource(wiz::kSourceFile, gen::kActivateFile), gen::kRefused);
        ASSERT_FALSE(dialog_.boxes.empty());
        EXPECT_EQ(dialog_.boxes.back().text, c.message);
        EXPECT_EQ(dialog_.boxes.back().caption, "Keymill");
        EXPECT_EQ(dialog_.boxes.back().flags, MB_ICONWARNING);
        // Refused bytes do not stay in memory.
        EXPECT_TRUE(program().padBuffer.empty());
    }
    EXPECT_EQ(dialog_.boxes.size(), std::size(cases));
}

TEST_F(DriverTest, GermanMessagesGroupWithDots) {
    // German texts group digits with dots, as in 6.659.145.
    program().catalogue.SetLanguage(C_LANGUAGE::kGerman);
    state().filePath = WriteSourceFile("short.wav", CanonicalWav(SampleData(1000, Levelled)));
    state().padSize = test::kVariant2Size;
    EXPECT_EQ(driver_->CheckSource(wiz::kSourceFile, gen::kActivateFile), gen::kRefused);
    // Texts 48 and 49 joined by an empty line, with the grouped minimum appended.
    EXPECT_EQ(LastBox(), program().Text(48) + "\r\r" + program().Text(49) + "6.659.145 Bytes");
}

TEST_F(DriverTest, AcceptedFilesFillThePadBuffer) {
    state().padSize = test::kVariant1Size;
    // 100 bytes more than needed; only the first kVariant1Size bytes are taken.
    const std::vector<uint8_t> random = SeededBytes(11, kVariant1Size + 100);
    state().filePath = WriteSourceFile("random.bin", random);
    ASSERT_EQ(driver_->CheckSource(wiz::kSourceFile, gen::kActivateFile), gen::kAccepted);
    // A raw file leaves wavFile false; the WAV file below sets it.
    EXPECT_FALSE(state().wavFile);
    ASSERT_EQ(program().padBuffer.size(), static_cast<std::size_t>(kVariant1Size));
    EXPECT_TRUE(std::equal(random.begin(), random.begin() + kVariant1Size,
                           program().padBuffer.data()));

    const std::vector<uint8_t> samples = SampleData(kVariant1Size, Levelled);
    state().filePath = WriteSourceFile("levelled.Wav", CanonicalWav(samples));
    ASSERT_EQ(driver_->CheckSource(wiz::kSourceFile, gen::kActivateFile), gen::kAccepted);
    EXPECT_TRUE(state().wavFile);
    // Pad byte i comes from samples[44100 + 2i]: byte 0 from 44100, byte 1 from 44102, and the
    // last from 44100 + 2 × (kVariant1Size − 1).
    EXPECT_EQ(program().padBuffer[0], samples[44100]);
    EXPECT_EQ(program().padBuffer[kVariant1Size - 1], samples[44100 + 2 * (kVariant1Size - 1)]);
    EXPECT_TRUE(dialog_.boxes.empty());
}

TEST_F(DriverTest, LevelOfAnEarlierWavFileDoesNotJudgeARandomFile) {
    state().padSize = test::kVariant1Size;
    state().filePath = WriteSourceFile(
        "loud.wav",
        CanonicalWav(SampleData(kVariant1Size, [](std::size_t i) { return static_cast<uint8_t>(i); })));
    EXPECT_EQ(driver_->CheckSource(wiz::kSourceFile, gen::kActivateFile), gen::kRefused);
    // The overcontrolled file leaves the analyzer's level flag at 1.
    ASSERT_EQ(program().analyzer->LevelFlag(), 1);

    state().filePath = WriteSourceFile("random.bin", SeededBytes(12, kVariant1Size));
    // The stale flag must not refuse a raw file, which is accepted with no new box, leaving one
    // box in all.
    EXPECT_EQ(driver_->CheckSource(wiz::kSourceFile, gen::kActivateFile), gen::kAccepted);
    EXPECT_EQ(dialog_.boxes.size(), 1u);

    // A WAV file too short to be rated is reported as too short, whatever the
    // last rating was.
    state().filePath = WriteSourceFile("short.wav", CanonicalWav(SampleData(1000, Levelled)));
    EXPECT_EQ(driver_->CheckSource(wiz::kSourceFile, gen::kActivateFile), gen::kRefused);
    EXPECT_EQ(LastBox(), "The file is too small.\r\rRequired minimum size: 2,249,145 Bytes");
}

TEST_F(DriverTest, SourcesThatNeedNoCheck) {
    // Preparing needs a chosen file; with none, the driver asks for one.
    EXPECT_EQ(driver_->CheckSource(wiz::kSourceFile, gen::kPrepareFile), gen::kRefused);
    EXPECT_EQ(LastBox(), "Please select a file!");
    state().filePath = dir_.path() / "photo.jpg";  // read only during the transfer
    // Accepted without being read, so a path that does not exist passes; the hardware and sound
    // sources also pass without a check.
    EXPECT_EQ(driver_->CheckSource(wiz::kSourceFile, gen::kPrepareFile), gen::kAccepted);
    EXPECT_EQ(driver_->CheckSource(wiz::kSourceHardware, gen::kActivateFile), gen::kAccepted);
    EXPECT_EQ(driver_->CheckSource(wiz::kSourceSound, gen::kActivateFile), gen::kAccepted);
    // Only the first refusal showed a box.
    EXPECT_EQ(dialog_.boxes.size(), 1u);
}

TEST_F(DriverTest, HardwareNeedsAPort) {
    // A file source needs no interface.
    EXPECT_EQ(driver_->CheckInterface(wiz::kSourceFile), gen::kAccepted);
    EXPECT_EQ(driver_->CheckInterface(wiz::kSourceHardware), gen::kRefused);
    EXPECT_EQ(LastBox(),
              "Select an interface!\r\rPossibly device is unplugged. In this case, connect the "
              "device to the computer and start the program again.");
    // Once a port is set on the generator, the hardware source passes.
    program().generator->SetPort("/dev/ttyUSB0");
    EXPECT_EQ(driver_->CheckInterface(wiz::kSourceHardware), gen::kAccepted);
    EXPECT_EQ(dialog_.boxes.size(), 1u);
}

TEST_F(DriverTest, SummaryTexts) {
    state().filePath = "/media/photo.jpg";
    program().generator->SetPort("/dev/ttyUSB0");
    // Sizes 1101 and 1102 are the two variants. Sources are 1201 file, 1202 hardware and 1203
    // sound. FileMode 0 prepares the file and 1 activates it, as the expected source lines show.
    const struct {
        int32_t sizeOption;
        int32_t source;
        int32_t fileMode;
        const char* header;
        const char* line;
        const char* value;
        const char* bytes;
    } cases[] = {
        {1101, 1201, 0, "Version 1 (Passphrases will remain; Size: 1 MB)", "Prepare file",
         "/media/photo.jpg", "1,097,728 Bytes"},
        {1102, 1201, 1, "Version 2 (Replace entire PAD-file; Size: 3 MB)",
         "Activate random number file", "/media/photo.jpg", "3,293,184 Bytes"},
        {1101, 1202, 0, "Version 1 (Passphrases will remain; Size: 1 MB)",
         "Hardware connected to serial interface", "/dev/ttyUSB0, 256000,8,N,1",
         "1,097,728 Bytes"},
        {1102, 1203, 0, "Version 2 (Replace entire PAD-file; Size: 3 MB)", "Sound card",
         "The swish of the selected sound card shall recorded.", "3,293,184 Bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Filled before each call, so the check below proves ShowSummary clears it.
        dialog_.SetText(wiz::kInfo1, "42%");
        driver_->ShowSummary(c.sizeOption, c.source, c.fileMode);
        EXPECT_EQ(dialog_.GetText(wiz::kHeader), c.header);
        EXPECT_EQ(dialog_.GetText(wiz::kSourceLine), c.line);
        EXPECT_EQ(dialog_.GetText(wiz::kSourceValue), c.value);
        EXPECT_EQ(dialog_.GetText(wiz::kLocationLine), "Location");
        EXPECT_EQ(dialog_.GetText(wiz::kLocationValue), hostFolder_.string());
        EXPECT_EQ(dialog_.GetText(wiz::kInfo1), "");
        // Info2 holds the pad size grouped with commas.
        EXPECT_EQ(dialog_.GetText(wiz::kInfo2), c.bytes);
    }
}

}  // namespace
}  // namespace keymill
