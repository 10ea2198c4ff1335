// The hardware generator's side of the serial dialogue: any replies to the
// handshake's commands, then any byte stream after "#rnd go#", trickling in
// chunks of any size, over the in-process fake line.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FakeSerialLine.h"
#include "fuzz/ScratchFile.h"
#include "host/TextEncoding.h"
#include "sources/ComRecording.h"
#include "tests/support/ScriptedDialog.h"

using namespace keymill;

namespace {

constexpr ControlId kLabel = 1300;
// The commands the handshake writes before "#rnd go#".
constexpr int kHandshakeCommands = 6;

void CheckLine(const std::string& line) {
    if (line.size() > cCOMrecording::kMaxLineLength) {
        fuzz::Fail("a reply line is longer than the limit");
    }
    if (line.find_first_of("\r\n") != std::string::npos) {
        fuzz::Fail("a reply line holds a line end");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    auto& line = fuzz::TheFakeLine();
    line = fuzz::FakeSerialLine{};
    line.chunk = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    const bool linesOnly = input.ConsumeBool();
    const auto requested = input.ConsumeIntegralInRange<int64_t>(0, 4096);

    cCOMrecording generator;
    generator.SetPort("fake0");

    if (linesOnly) {
        // Reply lines as ReadLine cuts them, whatever the device sends.
        line.replies.push_back(input.ConsumeRemainingBytesAsString());
        if (generator.Open() != err::kOk) {
            fuzz::Fail("the fake line did not open");
        }
        (void)generator.SetTimeout(0);
        generator.SendLine("#devname#");
        while (line.Waiting() > 0) {
            CheckLine(generator.ReadLine());
        }
        return 0;
    }

    for (int i = 0; i < kHandshakeCommands; ++i) {
        line.replies.push_back(input.ConsumeRandomLengthString(600));
    }
    line.replies.push_back(input.ConsumeRemainingBytesAsString());  // the stream after "#rnd go#"

    std::vector<uint8_t> target(static_cast<std::size_t>(requested));
    generator.SetRequestedCount(requested);
    generator.SetTarget(target);
    test::ScriptedDialog dialog;
    const Status handshake = GeneratorHandshake(generator, dialog, kLabel);
    const std::string label = dialog.GetText(kLabel);
    if (EncodeUtf8(DecodeUtf8(label)) != label) {
        fuzz::Fail("the device's name reached the label as invalid UTF-8");
    }
    (void)HandshakeResultText(handshake);
    if (handshake != err::kOk) {
        return 0;
    }
    if (line.written.find("#rnd bytes " + std::to_string(requested) + "#\r\n") ==
        std::string::npos) {
        fuzz::Fail("the byte count was not announced");
    }

    generator.SendLine("#rnd go#");
    // The user presses Cancel once the device has nothing more to send.
    dialog.onEveryPump = [&] {
        if (line.Waiting() == 0) {
            generator.SetStopRequest(1);
        }
    };
    ReceiveLoop(generator, dialog);
    if (generator.ReceivedCount() < 0 || generator.ReceivedCount() > requested ||
        generator.Percent() < 0 || generator.Percent() > 100) {
        fuzz::Fail("the transfer counters left their range");
    }
    generator.SendLine("#rnd stop#");
    (void)generator.Close();
    return 0;
}
