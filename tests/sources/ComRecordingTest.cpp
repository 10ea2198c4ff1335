/*
 * Tests the serial-port generator source cCOMrecording against a GeneratorSim simulator that
 * answers on a pseudo-terminal. The tests cover settings validation and texts, port listing, calls
 * on a closed channel, every GeneratorHandshake result, and the receive path, including bursts,
 * pauses, stop requests, unplugging and WriteResult. Link wires a simulator, a target buffer, the
 * generator and a ScriptedDialog together. A test runs GeneratorHandshake first and then
 * Link::Transfer, in that order. Cases that mostly wait on their line run side by side on threads,
 * so the suite pays only for the slowest one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sources/ComRecording.h"
#include "tests/support/QuickTiming.h"
#include "tests/support/ScriptedDialog.h"
#include "tests/support/TempDir.h"
#include "tools/GeneratorSim.h"

namespace keymill {
namespace {

using tools::GeneratorSim;
using tools::GeneratorSimConfig;
using tools::ReplyStyle;

// The dialog label that GeneratorHandshake extends with the device's name and version. kCancel is
// disabled before one transfer and checked again afterwards.
constexpr ControlId kSourceLabel = 1304;
constexpr ControlId kCancel = 1301;
// Link presets the label to this text, so a test can tell whether the handshake rewrote it by
// comparing against it.
constexpr char kHardwareLabel[] = "Hardware connected to serial interface";

// The short test limits with one of them at the device's own figure, for the
// one test per limit that keeps it.
template <auto Field>
constexpr GeneratorTiming WithRealFigure() {
    GeneratorTiming t = test::kQuickGenerator;
    // t.*Field picks the member named by the template argument, and GeneratorTiming{} supplies its
    // default. For example, WithRealFigure<&GeneratorTiming::settle>() keeps every quick limit
    // except settle, which becomes the default figure the real-limit checks wait out (at least 1
    // s).
    t.*Field = GeneratorTiming{}.*Field;
    return t;
}
// These are evaluated at compile time, and each one is used by exactly one of the real-limit
// checks at the end of the file.
constexpr GeneratorTiming kRealSettle = WithRealFigure<&GeneratorTiming::settle>();
constexpr GeneratorTiming kRealAnswer = WithRealFigure<&GeneratorTiming::answer>();
constexpr GeneratorTiming kRealSilence = WithRealFigure<&GeneratorTiming::silence>();

// A generator object talking to a simulator on a pseudo-terminal, with the
// start-up line settings and a target buffer of `requested` bytes. Its limits
// are the short test ones unless `timing` says otherwise.
struct Link {
    GeneratorSim sim;
    // The generator's target: received bytes land here. The constructor sizes it to `requested`,
    // and tests compare it with the simulator's Stream().
    std::vector<uint8_t> buffer;
    cCOMrecording gen;  // declared last: it closes its channel before the simulator goes
    // It stands in for the user interface. The handshake writes the label through it, and
    // ReceiveLoop pumps it, which runs onEveryPump on each pump.
    test::ScriptedDialog dialog;

    explicit Link(GeneratorSimConfig config, int64_t requested = 1000,
                  const GeneratorTiming& timing = test::kQuickGenerator)
        : sim(std::move(config)) {
        // The simulator is opened and started before the generator is pointed at its slave path,
        // so a later Open or handshake finds a live line. An Open failure is recorded with
        // EXPECT_TRUE, but construction still goes on.
        std::string error;
        EXPECT_TRUE(sim.Open(error)) << error;
        sim.Start();
        gen.SetTiming(timing);
        gen.SetPort(sim.SlavePath());
        gen.SetBaud(256000);
        // The buffer is sized before SetTarget, so the target covers exactly `requested` bytes.
        // PollNeverWritesBeyondASmallTarget later swaps in a smaller one.
        buffer.assign(static_cast<std::size_t>(requested), 0);
        gen.SetTarget(buffer);
        // SetRequestedCount also resets the generator's counters, the stop request included (see
        // SettersKeepOnlyListedValues). It therefore comes after SetTarget and before any
        // transfer.
        gen.SetRequestedCount(requested);
        dialog.SetText(kSourceLabel, kHardwareLabel);
    }

    // The user's Cancel, given on the first pump at which `when` holds.
    void StopWhen(const std::function<bool()>& when) {
        // `when` is copied into the lambda, so the caller's function object may go out of scope.
        // `this` is captured, so the Link must outlive the dialog's pumps.
        dialog.onEveryPump = [this, when] {
            if (when()) {
                gen.SetStopRequest(1);
            }
        };
    }

    // The driver's steps after a handshake: start, receive, stop, last poll, close.
    void Transfer(const std::function<void()>& progress = {}) {
        // Transfer is called only after a handshake has opened the channel. The ordered steps
        // match the tail of the exact byte trace checked in the real-settle test.
        gen.SendCommand("#rnd go#");
        ReceiveLoop(gen, dialog, progress);
        gen.SendLine("#rnd stop#");
        // This gives the device the stream-stop wait before the last Poll picks up whatever is
        // still in the port; the Poll's return value is not checked.
        std::this_thread::sleep_for(test::kQuickGeneration.streamStopWait);
        (void)gen.Poll();
        // Close is expected to succeed even when the channel was already closed by the receive
        // loop, as in UnpluggedDeviceCanBeCancelled.
        EXPECT_EQ(gen.Close(), err::kOk);
    }
};

// Runs `one` for every case at once, each on a thread of its own: a case mostly
// waits on its line, and the cases share nothing.
template <typename Case, std::size_t N, typename Fn>
void EachSideBySide(const Case (&cases)[N], const Fn& one) {
    // Threads capture `one` and the array element by reference. Those stay valid because every
    // thread is joined below before the function returns.
    std::vector<std::thread> threads;
    for (const Case& c : cases) {
        threads.emplace_back([&one, &c] { one(c); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
}

// The key must match the command exactly as the simulator parses it. "#rnd bytes" has no closing
// '#' because the real command carries the count, e.g. "#rnd bytes 1097728#".
GeneratorSimConfig Misbehaving(const std::string& command, ReplyStyle style) {
    GeneratorSimConfig c;
    c.replies[command] = style;
    return c;
}

// --- settings ----------------------------------------------------------------

TEST(ComRecordingSettingsTest, ConstructionDefaultsAndTexts) {
    cCOMrecording gen;
    EXPECT_EQ(gen.Port(), "");
    EXPECT_EQ(gen.InitialSettingsText(), "9600,8,N,1");
    // There are 15 baud entries, running from 110 up to 256000.
    EXPECT_EQ(gen.BaudTexts().size(), 15u);
    EXPECT_EQ(gen.BaudValues().front(), 110);
    EXPECT_EQ(gen.BaudValues().back(), 256000);
    // Data bits are listed as values, while parity and stop bits are offered as indexes into their
    // text lists.
    EXPECT_EQ(gen.DataBitsValues(), (std::vector<int32_t>{4, 5, 6, 7, 8}));
    EXPECT_EQ(gen.ParityTexts(), (std::vector<std::string>{"None", "Odd", "Even", "Mark", "Space"}));
    EXPECT_EQ(gen.StopBitsTexts(), (std::vector<std::string>{"1", "1.5", "2"}));
    EXPECT_EQ(gen.IsOpen(), false);
}

TEST(ComRecordingSettingsTest, SettersKeepOnlyListedValues) {
    cCOMrecording gen;
    // A setter keeps the old value when the new one is not listed. 250000, 12345 and 0 are all
    // rejected, so Baud stays 256000 until the listed 14400 arrives.
    gen.SetBaud(256000);
    EXPECT_EQ(gen.Baud(), 256000);
    gen.SetBaud(250000);
    gen.SetBaud(12345);
    gen.SetBaud(0);
    EXPECT_EQ(gen.Baud(), 256000);
    gen.SetBaud(14400);
    EXPECT_EQ(gen.Baud(), 14400);

    gen.SetDataBits(9);
    gen.SetDataBits(3);
    // 9 and 3 are outside 4..8, so the default 8 survives.
    EXPECT_EQ(gen.DataBits(), 8);
    gen.SetDataBits(4);
    EXPECT_EQ(gen.DataBits(), 4);

    gen.SetParityType(5);
    gen.SetParityType(-1);
    // Parity type is an index into the five parity texts, so 5 and -1 are out of range and the
    // default 0 stays.
    EXPECT_EQ(gen.ParityType(), 0);
    gen.SetParityType(4);
    EXPECT_EQ(gen.ParityType(), 4);

    gen.SetStopBits(3);
    // The stop-bits index runs 0..2, where 0 is "1", 1 is "1.5" and 2 is "2". An index of 3 is
    // rejected.
    EXPECT_EQ(gen.StopBits(), 0);
    gen.SetStopBits(1);
    EXPECT_EQ(gen.StopBits(), 1);

    gen.SetParityEnabled(7);
    // A nonzero flag such as 7 is kept as 1.
    EXPECT_EQ(gen.ParityEnabled(), 1);
    gen.SetParityEnabled(0);
    EXPECT_EQ(gen.ParityEnabled(), 0);

    gen.SetRequestedCount(10);
    gen.SetRequestedCount(-1);
    // A negative count is rejected, so 10 stays.
    EXPECT_EQ(gen.RequestedCount(), 10);
    gen.SetStopRequest(-3);
    // As with the parity flag, -3 is kept as 1.
    EXPECT_EQ(gen.StopRequest(), 1);
    gen.SetRequestedCount(12);  // resets the counters, stop request included
    EXPECT_EQ(gen.StopRequest(), 0);
}

TEST(ComRecordingSettingsTest, SettingsText) {
    struct Case {
        int32_t baud, dataBits, parityType, stopBits;
        const char* text;
    };
    // The parity letter comes from the index (N, O, E, M, S) and the stop-bit text from its index.
    // For example, {14400, 5, 3, 1} gives "14400,5,M,1.5".
    const Case cases[] = {
        {256000, 8, 0, 0, "256000,8,N,1"}, {110, 4, 1, 0, "110,4,O,1"},  {9600, 7, 2, 2, "9600,7,E,2"},
        {14400, 5, 3, 1, "14400,5,M,1.5"}, {128000, 6, 4, 2, "128000,6,S,2"},
    };
    for (const Case& c : cases) {
        cCOMrecording gen;
        gen.SetBaud(c.baud);
        gen.SetDataBits(c.dataBits);
        gen.SetParityType(c.parityType);
        gen.SetStopBits(c.stopBits);
        EXPECT_EQ(gen.SettingsText(), c.text);
    }
}

TEST(ComRecordingSettingsTest, FillListsSelectTheCurrentValue) {
    cCOMrecording gen;
    gen.SetBaud(256000);
    gen.SetParityType(4);
    gen.SetStopBits(1);
    test::ScriptedDialog dialog;
    // A leftover entry is placed in the baud list first. The count of 15, not 16, shows that
    // filling replaces the list's contents.
    dialog.AddListItem(1314, "stale entry");
    gen.FillBaudList(&dialog, 1314);
    gen.FillDataBitsList(&dialog, 1315);
    gen.FillParityList(&dialog, 1316);
    gen.FillStopBitsList(&dialog, 1317);
    EXPECT_EQ(dialog.ListCount(1314), 15);
    EXPECT_EQ(dialog.ListItemText(1314, 0), "110");
    // 256000 is the last of the 15 entries, so index 14 is selected.
    EXPECT_EQ(dialog.SelectedListItem(1314), 14);
    EXPECT_EQ(dialog.ListCount(1315), 5);
    // 8 data bits sits at index 4 of {4, 5, 6, 7, 8}.
    EXPECT_EQ(dialog.SelectedListItem(1315), 4);
    EXPECT_EQ(dialog.ListItemText(1316, dialog.SelectedListItem(1316)), "Space");
    EXPECT_EQ(dialog.ListItemText(1317, dialog.SelectedListItem(1317)), "1.5");
    gen.FillBaudList(nullptr, 1314);  // no dialog: nothing happens
}

TEST(ComRecordingSettingsTest, PortListOffersPresentAndBusyPortsOnly) {
    test::TempDir dir;
    // A regular file exists but is not a serial device. It is dropped just like the missing path.
    test::WriteText(dir / "plain", "x");
    std::vector<std::unique_ptr<GeneratorSim>> ptys;
    for (int i = 0; i < 3; ++i) {
        ptys.push_back(std::make_unique<GeneratorSim>());
        std::string error;
        ASSERT_TRUE(ptys.back()->Open(error)) << error;
    }
    // The third port is held open by a separate SerialPort, and it is still listed.
    SerialPort holder;  // another program has the third one open
    ASSERT_EQ(holder.Open(ptys[2]->SlavePath()), err::kOk);

    cCOMrecording gen;
    gen.SetPortCandidates({ptys[0]->SlavePath(), (dir / "missing").string(), (dir / "plain").string(),
                           ptys[1]->SlavePath(), ptys[2]->SlavePath()});
    // Entries keep the candidates' order and are joined by commas with no trailing separator.
    std::string expected = ptys[0]->SlavePath() + "," + ptys[1]->SlavePath() + "," + ptys[2]->SlavePath();
    EXPECT_EQ(gen.PortList(), expected);
    EXPECT_EQ(gen.LastPortList(), expected);

    gen.SetPortCandidates({(dir / "missing").string()});
    // When no candidate is present, the list is an empty string.
    EXPECT_EQ(gen.PortList(), "");
}

TEST(ComRecordingSettingsTest, PortListStopsAtTwenty) {
    std::vector<std::unique_ptr<GeneratorSim>> ptys;
    std::vector<std::string> paths;
    // There are 21 live ports, one more than the list takes.
    for (int i = 0; i < 21; ++i) {
        ptys.push_back(std::make_unique<GeneratorSim>());
        std::string error;
        ASSERT_TRUE(ptys.back()->Open(error)) << error;
        paths.push_back(ptys.back()->SlavePath());
    }
    cCOMrecording gen;
    gen.SetPortCandidates(paths);
    std::string list = gen.PortList();
    // The number of entries is the comma count plus one. The 21st path is the one left out.
    EXPECT_EQ(std::count(list.begin(), list.end(), ',') + 1, 20);
    EXPECT_EQ(list.find(paths[20]), std::string::npos);
}

// --- channel operations without a device ----------------------------------------

TEST(ComRecordingChannelTest, ClosedChannelDoesNothing) {
    cCOMrecording gen;
    std::vector<uint8_t> buffer(10);
    // A target and count are set so that Poll has somewhere to write. Even so, each call on the
    // unopened channel returns zero, an empty string or kOk.
    gen.SetTarget(buffer);
    gen.SetRequestedCount(10);
    EXPECT_EQ(gen.Poll(), 0);
    EXPECT_EQ(gen.SendLine("#devname#"), 0);
    EXPECT_EQ(gen.SendRaw("x"), 0);
    EXPECT_EQ(gen.ReadLine(), "");
    EXPECT_EQ(gen.ReadPending(), "");
    EXPECT_EQ(gen.ClearHandshake(), err::kOk);
    EXPECT_EQ(gen.SetTimeout(5), err::kOk);
    EXPECT_EQ(gen.Close(), err::kOk);
}

TEST(ComRecordingChannelTest, OpenFailuresAreReportedByTheHandshake) {
    test::TempDir dir;
    test::ScriptedDialog dialog;
    cCOMrecording gen;
    // GeneratorHandshake opens the port itself and reports open errors as its own result. An empty
    // or missing path gives kFileNotFound, while a regular file gives kCommError.
    EXPECT_EQ(GeneratorHandshake(gen, dialog, kSourceLabel), err::kFileNotFound);  // no port chosen
    gen.SetPort((dir / "missing").string());
    EXPECT_EQ(GeneratorHandshake(gen, dialog, kSourceLabel), err::kFileNotFound);
    test::WriteText(dir / "plain", "x");
    gen.SetPort((dir / "plain").string());
    EXPECT_EQ(GeneratorHandshake(gen, dialog, kSourceLabel), err::kCommError);
    // A failed open leaves nothing open.
    EXPECT_FALSE(gen.IsOpen());
}

TEST(ComRecordingChannelTest, PollNeverWritesBeyondASmallTarget) {
    GeneratorSimConfig config;
    Link link(config, 100);
    // A 10-byte target against a requested count of 100. The reply to "#devname#" ("OK: " plus the
    // simulator's name) is longer than 10 bytes.
    std::vector<uint8_t> small(10);
    link.gen.SetTarget(small);
    ASSERT_EQ(link.gen.Open(), err::kOk);
    link.gen.SendLine("#devname#");
    // The simulator writes its reply in one piece.
    ASSERT_TRUE(link.gen.WaitForInput(std::chrono::seconds(2)));
    // Poll returns -1 and counts nothing instead of writing past the 10 bytes.
    EXPECT_EQ(link.gen.Poll(), -1);
    EXPECT_EQ(link.gen.ReceivedCount(), 0);
}

TEST(ComRecordingChannelTest, ReadLineCutsOverlongRepliesAndKeepsInStep) {
    GeneratorSimConfig config;
    // 600 characters of name, which is far beyond one line's limit.
    config.deviceName = std::string(600, 'A');
    Link link(config);
    ASSERT_EQ(link.gen.Open(), err::kOk);
    link.gen.SendLine("#devname#");
    std::string name = link.gen.ReadLine();
    // The line is cut at kMaxLineLength: 4 characters of "OK: " plus 508 'A' make 512.
    EXPECT_EQ(name.size(), cCOMrecording::kMaxLineLength);
    EXPECT_EQ(name, "OK: " + std::string(508, 'A'));
    link.gen.SendLine("#appversion#");
    // The rest of the overlong line is discarded, so the next command reads its own answer and not
    // leftover 'A's.
    EXPECT_EQ(link.gen.ReadLine(), "OK: 1.0");
}

// --- handshake ---------------------------------------------------------------

TEST(ComRecordingHandshakeTest, ASurplusReplyLineShiftsNothingAndNeverBecomesData) {
    // One line too many after any reply: the next command still gets its own
    // answer, and the stream holds the device's random bytes only.
    const char* const commands[] = {"#devname#", "#appversion#", "#rnd delay 10#", "#rnd bytes",
                                    "#rnd rnd#"};
    EachSideBySide(commands, [](const char* command) {
        SCOPED_TRACE(command);
        GeneratorSimConfig config = Misbehaving(command, ReplyStyle::kExtraLine);
        // The fixed seed makes the simulator's stream repeatable, so it can be compared byte for
        // byte.
        config.seed = 7;
        Link link(config, 4096);
        ASSERT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), err::kOk);
        // A label that was not empty keeps its text, followed by " (name, version)".
        EXPECT_EQ(link.dialog.GetText(kSourceLabel),
                  std::string(kHardwareLabel) + " (Keymill generator simulator, 1.0)");
        link.Transfer();
        EXPECT_EQ(link.gen.ReceivedCount(), 4096);
        const std::vector<uint8_t> stream = link.sim.Stream();
        ASSERT_GE(stream.size(), 4096u);
        // The buffer equals the first 4096 bytes the device generated, so the surplus reply line
        // never entered the data.
        EXPECT_TRUE(std::equal(link.buffer.begin(), link.buffer.end(), stream.begin()));
    });
}

TEST(ComRecordingHandshakeTest, EmptyLabelGetsNameAndVersion) {
    GeneratorSimConfig config;
    config.deviceName = "Gen\xE9";  // 8-bit characters as the device sends them
    config.firmware = "1.0";
    Link link(config);
    // With an empty label, the handshake writes only "name, version".
    link.dialog.SetText(kSourceLabel, "");
    ASSERT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), err::kOk);
    // The 8-bit byte 0xE9 comes out as its two-byte UTF-8 form, C3 A9.
    EXPECT_EQ(link.dialog.GetText(kSourceLabel), "Gen\xC3\xA9, 1.0");
    EXPECT_EQ(link.gen.TimedOut(), 0);
}

TEST(ComRecordingHandshakeTest, EveryRefusedReplyHasItsResult) {
    struct Case {
        const char* command;
        ReplyStyle style;
        Status result;
        bool labelFilled;
    };
    const Case cases[] = {
        {"#devname#", ReplyStyle::kNoBlank, kHandshakeBadName, false},
        {"#devname#", ReplyStyle::kLowerCase, kHandshakeBadName, false},
        {"#appversion#", ReplyStyle::kNoBlank, kHandshakeBadVersion, false},
        {"#appversion#", ReplyStyle::kLowerCase, kHandshakeBadVersion, false},
        {"#rnd delay 10#", ReplyStyle::kError, kHandshakeBadDelay, true},
        {"#rnd bytes", ReplyStyle::kLowerCase, kHandshakeBadByteCount, true},
        {"#rnd rnd#", ReplyStyle::kNoBlank, kHandshakeBadRandomMode, true},
    };
    EachSideBySide(cases, [](const Case& c) {
        SCOPED_TRACE(c.command);
        Link link(Misbehaving(c.command, c.style));
        EXPECT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), c.result);
        // Failures at the name or version step leave the label untouched. The delay, byte-count
        // and random-mode steps come after the label is written, so it already differs there.
        EXPECT_EQ(link.dialog.GetText(kSourceLabel) != kHardwareLabel, c.labelFilled);
        // The channel stays open after a failed handshake.
        EXPECT_TRUE(link.gen.IsOpen());
    });
}

TEST(ComRecordingHandshakeTest, SilentDeviceIsNoAnswerAfterTheAnswerLimit) {
    GeneratorSimConfig config;
    config.silent = true;
    // Every limit is short here, and the later check reads the settle and answer values from this
    // timing.
    Link link(config, 1000, test::kQuickAnswerLimit);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), kHandshakeNoAnswer);
    // A silent device costs at least the settle time plus the answer limit before
    // kHandshakeNoAnswer is returned.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              test::kQuickAnswerLimit.settle + test::kQuickAnswerLimit.answer);
}

TEST(ComRecordingHandshakeTest, ChannelLeftOpenIsReusedUntilClosed) {
    Link link(Misbehaving("#devname#", ReplyStyle::kNoBlank));
    ASSERT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), kHandshakeBadName);
    // The channel number is recorded so the second round can be shown to use the same channel.
    int32_t channel = link.gen.ChannelNumber();
    link.gen.SetBaud(9600);  // not applied while the channel stays open
    // Open on a channel that is already open succeeds and keeps it, and the baud change is not
    // applied.
    EXPECT_EQ(link.gen.Open(), err::kOk);
    EXPECT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), kHandshakeBadName);
    EXPECT_EQ(link.gen.ChannelNumber(), channel);
    EXPECT_TRUE(link.gen.IsOpen());
    // Both rounds went over the one channel: the simulator saw both.
    std::vector<std::string> commands = link.sim.Commands();
    // The simulator saw "#devname#" twice, once per handshake, which shows both rounds went over
    // the one line.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "#devname#"), 2);
    EXPECT_EQ(link.gen.Close(), err::kOk);
    EXPECT_FALSE(link.gen.IsOpen());
}

// --- receiving ---------------------------------------------------------------

TEST(ComRecordingReceiveTest, BurstBeyondTheCountIsCut) {
    GeneratorSimConfig config;
    // The simulator sends 700 bytes beyond the requested count.
    config.extraBytes = 700;
    Link link(config, 1000);
    ASSERT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), err::kOk);
    link.Transfer();
    EXPECT_EQ(link.gen.ReceivedCount(), 1000);
    EXPECT_EQ(link.gen.Percent(), 100);
    std::vector<uint8_t> stream = link.sim.Stream();
    // The device sent 1700 bytes, but only the first 1000 reached the buffer and the counters.
    ASSERT_EQ(stream.size(), 1700u);
    EXPECT_TRUE(std::equal(link.buffer.begin(), link.buffer.end(), stream.begin()));
    EXPECT_EQ(link.gen.TimedOut(), 0);
}

TEST(ComRecordingReceiveTest, PauseBeyondTheSilenceLimitCountsAsInterrupted) {
    GeneratorSimConfig config;
    // After 4000 bytes the stream pauses for 0.1 s, which is twice the 50 ms limit fixed by the
    // static_assert.
    config.pauseAfter = 4000;
    config.pauseSeconds = 0.1;  // twice the short silence limit
    static_assert(test::kQuickSilenceLimit.silence == std::chrono::milliseconds(50));
    Link link(config, 10000, test::kQuickSilenceLimit);
    ASSERT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), err::kOk);
    link.Transfer();
    EXPECT_EQ(link.gen.ReceivedCount(), 10000);
    // The pause does not end the transfer: all 10000 bytes arrive, but TimedOut is still set to 1.
    EXPECT_EQ(link.gen.TimedOut(), 1);
    EXPECT_TRUE(link.sim.Stream() == link.buffer);
}

TEST(ComRecordingReceiveTest, StopRequestEndsAFlowingStream) {
    GeneratorSimConfig config;
    // At 25600 bytes/s, 3293184 bytes would take about 128.6 s, so only the stop request can end
    // this test in reasonable time.
    config.bytesPerSecond = 25600;
    Link link(config, 3293184);
    ASSERT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), err::kOk);
    link.StopWhen([&] { return link.gen.ReceivedCount() > 2000; });
    link.Transfer();
    EXPECT_EQ(link.gen.Stopped(), 1);
    EXPECT_GT(link.gen.ReceivedCount(), 2000);
    EXPECT_LT(link.gen.ReceivedCount(), 3293184);
    // Once stopped, a later poll takes nothing.
    EXPECT_EQ(link.gen.Poll(), 0);
}

TEST(ComRecordingReceiveTest, StopRequestEndsAStreamThatHasDied) {
    GeneratorSimConfig config;
    // The simulator stops sending after 3000 bytes, so the stream never reaches the requested
    // count.
    config.stopAfter = 3000;
    Link link(config, 100000);
    ASSERT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), err::kOk);
    link.StopWhen([&] { return link.gen.ReceivedCount() == 3000; });
    link.Transfer();
    EXPECT_EQ(link.gen.Stopped(), 1);
    EXPECT_EQ(link.gen.ReceivedCount(), 3000);
    // Percent uses whole numbers: 3000 * 100 / 100000 = 3.
    EXPECT_EQ(link.gen.Percent(), 3);
}

TEST(ComRecordingReceiveTest, UnpluggedDeviceCanBeCancelled) {
    GeneratorSimConfig config;
    config.bytesPerSecond = 25600;
    Link link(config, 100000);
    ASSERT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), err::kOk);
    long unpluggedAt = 0;
    // The device is unplugged once more than 1000 bytes have arrived, and the stop request follows
    // two pumps later.
    link.dialog.onEveryPump = [&] {
        if (unpluggedAt == 0 && link.gen.ReceivedCount() > 1000) {
            link.sim.Unplug();
            unpluggedAt = link.dialog.pumps;
        } else if (unpluggedAt != 0 && link.dialog.pumps == unpluggedAt + 2) {
            link.gen.SetStopRequest(1);
        }
    };
    link.Transfer();
    EXPECT_EQ(link.gen.Stopped(), 1);
    EXPECT_LT(link.gen.ReceivedCount(), 100000);
    // Cancelling after the unplug leaves the channel closed.
    EXPECT_FALSE(link.gen.IsOpen());
}

TEST(ComRecordingReceiveTest, WriteResultOnlyAfterACompleteTransfer) {
    test::TempDir dir;
    const auto out = dir / "raw.bin";
    GeneratorSimConfig config;
    config.seed = 7;
    Link link(config, 4096);
    // Before any transfer, WriteResult refuses with kIllegalCall and creates no file.
    EXPECT_EQ(link.gen.WriteResult(out), err::kIllegalCall);
    EXPECT_FALSE(std::filesystem::exists(out));

    ASSERT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), err::kOk);
    link.Transfer();
    ASSERT_EQ(link.gen.ReceivedCount(), 4096);
    ASSERT_EQ(link.gen.WriteResult(out), err::kOk);
    EXPECT_EQ(test::ReadBytes(out), link.buffer);

    test::WriteText(out, "keep me");
    // Without the overwrite flag, an existing file is kept: its 7 bytes of "keep me" survive.
    EXPECT_EQ(link.gen.WriteResult(out), err::kFileExists);
    EXPECT_EQ(test::ReadBytes(out).size(), 7u);
    EXPECT_EQ(link.gen.WriteResult(out, true), err::kOk);
    EXPECT_EQ(test::ReadBytes(out), link.buffer);
    // After the overwrite, raw.bin is the only name in the directory.
    EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"raw.bin"});
}

TEST(ComRecordingHandshakeTest, ResultTextsNameEveryResult) {
    for (Status s : {kHandshakeNoAnswer, kHandshakeBadName, kHandshakeBadVersion, kHandshakeBadDelay,
                     kHandshakeBadByteCount, kHandshakeBadRandomMode}) {
        // Each handshake status has a text that mentions the generator.
        EXPECT_NE(HandshakeResultText(s).find("generator"), std::string::npos) << s;
    }
    EXPECT_EQ(HandshakeResultText(err::kFileNotFound), "File not found");
    // A code without its own text falls back to "error" followed by the number.
    EXPECT_EQ(HandshakeResultText(-42), "error -42");
}

// --- the device's own limits ---------------------------------------------------

// Each of the three limits once at its real figure (1 s settle, 8 s answer, 5 s
// silence). Each check talks to its own simulator on its own line, so the three
// run side by side and the suite waits for the longest only.
void RealSettleTimeAndAFullTransferWithExactCommandBytes() {
    GeneratorSimConfig config;
    config.deviceName = "TRNG-3";
    config.firmware = "2.07";
    config.seed = 42;
    // 1097728 bytes, with only the settle limit at its real figure.
    Link link(config, 1097728, kRealSettle);
    int progressCalls = 0;

    // The real settle time: the handshake waits it out after "#rnd stop#".
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), err::kOk);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(link.dialog.GetText(kSourceLabel), std::string(kHardwareLabel) + " (TRNG-3, 2.07)");
    // Cancel is disabled before the transfer and is expected to be enabled again once it ends.
    link.dialog.Enable(kCancel, false);
    link.Transfer([&] { ++progressCalls; });

    EXPECT_EQ(link.gen.ReceivedCount(), 1097728);
    EXPECT_EQ(link.gen.Percent(), 100);
    // Progress is reported through ProgressChanged, the progress callback runs at least once, and
    // the dialog is pumped.
    EXPECT_EQ(link.gen.ProgressChanged(), 1);
    EXPECT_EQ(link.gen.TimedOut(), 0);
    EXPECT_EQ(link.gen.Stopped(), 0);
    EXPECT_FALSE(link.gen.IsOpen());
    EXPECT_TRUE(link.dialog.IsEnabled(kCancel));
    EXPECT_GT(link.dialog.pumps, 0);
    EXPECT_GE(progressCalls, 1);

    std::vector<uint8_t> stream = link.sim.Stream();
    ASSERT_EQ(stream.size(), 1097728u);
    EXPECT_TRUE(stream == link.buffer);
    // This is the exact line traffic. The handshake first sends "#rnd stop#", then asks for the
    // name, version, delay, byte count (with the number filled in) and mode. Transfer then adds go
    // and stop. Every command ends in CR LF.
    EXPECT_EQ(link.sim.ReceivedBytes(),
              "#rnd stop#\r\n#devname#\r\n#appversion#\r\n#rnd delay 10#\r\n"
              "#rnd bytes 1097728#\r\n#rnd rnd#\r\n#rnd go#\r\n#rnd stop#\r\n");
}

void RealAnswerLimitMakesASilentDeviceNoAnswerAfterEightSeconds() {
    GeneratorSimConfig config;
    config.silent = true;
    // Only the answer limit is real here, so the wait is about 8 s.
    Link link(config, 1000, kRealAnswer);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), kHandshakeNoAnswer);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    // A handshake that got no answer leaves the label unchanged.
    EXPECT_EQ(link.dialog.GetText(kSourceLabel), kHardwareLabel);
}

void RealSilenceLimitLetsASixSecondPauseCompleteButCountAsInterrupted() {
    GeneratorSimConfig config;
    config.pauseAfter = 4000;
    // The 6 s pause is longer than the real 5 s silence limit.
    config.pauseSeconds = 6.0;
    Link link(config, 10000, kRealSilence);
    ASSERT_EQ(GeneratorHandshake(link.gen, link.dialog, kSourceLabel), err::kOk);
    link.Transfer();
    EXPECT_EQ(link.gen.ReceivedCount(), 10000);
    EXPECT_EQ(link.gen.Percent(), 100);
    EXPECT_EQ(link.gen.TimedOut(), 1);
    // The transfer still completes in full: TimedOut marks the pause, and Stopped stays 0.
    EXPECT_EQ(link.gen.Stopped(), 0);
    EXPECT_TRUE(link.sim.Stream() == link.buffer);
}

TEST(ComRecordingRealLimitsTest, SettleAnswerAndSilenceAtTheDevicesFigures) {
    std::vector<std::thread> checks;
    // These are plain functions, so an ASSERT_* inside one returns from that function only. A
    // failed check ends its own thread while the other two go on.
    checks.emplace_back(RealSettleTimeAndAFullTransferWithExactCommandBytes);
    checks.emplace_back(RealAnswerLimitMakesASilentDeviceNoAnswerAfterEightSeconds);
    checks.emplace_back(RealSilenceLimitLetsASixSecondPauseCompleteButCountAsInterrupted);
    for (std::thread& check : checks) {
        check.join();
    }
}

}  // namespace
}  // namespace keymill
