/*
 * Tests SerialPort and its helpers on a pseudo-terminal opened by the generator simulator, which
 * stands in for a serial device. EncodeLineSettings and DecodeLineSettings are checked against the
 * termios flags they must produce, then Open, Configure, CurrentSettings, Read and Write run on
 * the pseudo-terminal itself. ProbeSerialPort is checked for presence and exclusive use, and
 * SerialPortCandidatesIn builds the device list from a fake sys and dev tree so its order can be
 * checked. The last test sends a line through the port to the running simulator and reads back its
 * reply.
 */
#include "platform/SerialPort.h"

#include <asm/termbits.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/SerialLineFlags.h"
#include "tests/support/TempDir.h"
#include "tools/GeneratorSim.h"

namespace keymill {
namespace {

// A pseudo-terminal to stand in for a serial device; nothing is served on it.
struct Pty {
    tools::GeneratorSim sim;
    Pty() {
        std::string error;
        EXPECT_TRUE(sim.Open(error)) << error;
    }
    // The port under test opens the slave side, and the simulator keeps the master side.
    const std::string& path() const { return sim.SlavePath(); }
};

TEST(SerialPortTest, AllFifteenRatesReachTheDriver) {
    Pty pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.path()), err::kOk);
    // Rates such as 14400, 56000, 128000 and 256000 must read back exactly, not rounded to a
    // nearby rate.
    for (uint32_t baud : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 38400u, 56000u,
                          57600u, 115200u, 128000u, 256000u}) {
        SerialLineSettings wanted;
        wanted.baud = baud;
        ASSERT_EQ(port.Configure(wanted), err::kOk) << baud;
        SerialLineSettings got;
        ASSERT_EQ(port.CurrentSettings(got), err::kOk);
        EXPECT_EQ(got.baud, baud);
    }
}

TEST(SerialPortTest, LineSettingsBecomeTheKernelFlags) {
    struct Case {
        int32_t dataBits;
        bool parityEnabled;
        SerialParity parity;
        SerialStopBits stopBits;
        uint32_t size, parityBits, stopBit;
        SerialParity parityInForce;
    };
    const Case cases[] = {
        {8, false, SerialParity::kNone, SerialStopBits::kOne, CS8, 0, 0, SerialParity::kNone},
        {7, true, SerialParity::kOdd, SerialStopBits::kOne, CS7, PARENB | PARODD, 0, SerialParity::kOdd},
        {6, true, SerialParity::kEven, SerialStopBits::kTwo, CS6, PARENB, CSTOPB, SerialParity::kEven},
        {5, true, SerialParity::kMark, SerialStopBits::kOne, CS5, PARENB | CMSPAR | PARODD, 0,
         SerialParity::kMark},
        {8, true, SerialParity::kSpace, SerialStopBits::kOne, CS8, PARENB | CMSPAR, 0, SerialParity::kSpace},
        // Parity chosen but not enabled, or enabled with "none": nothing is sent.
        {8, false, SerialParity::kOdd, SerialStopBits::kOne, CS8, 0, 0, SerialParity::kNone},
        {8, true, SerialParity::kNone, SerialStopBits::kOne, CS8, 0, 0, SerialParity::kNone},
        // One and a half stop bits are sent as two.
        {8, false, SerialParity::kNone, SerialStopBits::kOneAndHalf, CS8, 0, CSTOPB, SerialParity::kNone},
    };
    for (const Case& c : cases) {
        // Trace key: data bits times 100 plus the parity and stop-bit enum values, so a failing
        // case can be told apart.
        SCOPED_TRACE(c.dataBits * 100 + static_cast<int>(c.parity) * 10 + static_cast<int>(c.stopBits));
        SerialLineSettings s;
        s.baud = 128000;
        s.dataBits = c.dataBits;
        s.parityEnabled = c.parityEnabled;
        s.parity = c.parity;
        s.stopBits = c.stopBits;
        // Start from flags full of stale bits: every part must be replaced.
        posix::LineFlags f{CBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CREAD | CLOCAL,
                           INPCK | IGNBRK, 1, 1};
        ASSERT_TRUE(posix::EncodeLineSettings(s, f));
        // BOTHER in the CBAUD field means the rate is given as a number in ispeed and ospeed,
        // which is how 128000 is set.
        EXPECT_EQ(f.cflag & CBAUD, static_cast<uint32_t>(BOTHER));
        EXPECT_EQ(f.ispeed, 128000u);
        EXPECT_EQ(f.ospeed, 128000u);
        EXPECT_EQ(f.cflag & CSIZE, c.size);
        EXPECT_EQ(f.cflag & (PARENB | PARODD | CMSPAR), c.parityBits);
        // INPCK, input parity checking, is set exactly when parity is sent.
        EXPECT_EQ((f.iflag & INPCK) != 0, c.parityBits != 0);
        EXPECT_EQ(f.cflag & CSTOPB, c.stopBit);
        // CREAD and CLOCAL, receiver on and modem control lines ignored, are always set, and
        // IGNBRK is kept.
        EXPECT_EQ(f.cflag & (CREAD | CLOCAL), static_cast<uint32_t>(CREAD | CLOCAL));
        EXPECT_EQ(f.iflag & IGNBRK, static_cast<uint32_t>(IGNBRK));

        SerialLineSettings back = posix::DecodeLineSettings(f);
        EXPECT_EQ(back.baud, 128000u);
        EXPECT_EQ(back.dataBits, c.dataBits);
        // Decoding gives the parity actually in force, so parity that is disabled or none reads
        // back as kNone.
        EXPECT_EQ(back.parity, c.parityInForce);
    }
    SerialLineSettings bad;
    posix::LineFlags f;
    bad.dataBits = 4;
    // Four data bits and a baud rate of 0 are both rejected.
    EXPECT_FALSE(posix::EncodeLineSettings(bad, f));
    bad.dataBits = 8;
    bad.baud = 0;
    EXPECT_FALSE(posix::EncodeLineSettings(bad, f));
}

TEST(SerialPortTest, ConfigureOnAPseudoTerminal) {
    Pty pty;
    SerialPort port;
    SerialLineSettings s;
    // Configuring a port that is not open gives kBadFileNameOrNumber.
    EXPECT_EQ(port.Configure(s), err::kBadFileNameOrNumber);  // not open
    ASSERT_EQ(port.Open(pty.path()), err::kOk);
    s.stopBits = SerialStopBits::kOneAndHalf;
    ASSERT_EQ(port.Configure(s), err::kOk);
    SerialLineSettings got;
    ASSERT_EQ(port.CurrentSettings(got), err::kOk);
    // One and a half stop bits are set as two and read back as two.
    EXPECT_EQ(got.stopBits, SerialStopBits::kTwo);
    s.dataBits = 4;
    // A setting that cannot be encoded gives kCommError on an open port, and ClearHandshake still
    // succeeds afterwards.
    EXPECT_EQ(port.Configure(s), err::kCommError);
    EXPECT_EQ(port.ClearHandshake(), err::kOk);
}

TEST(SerialPortTest, OpenFailuresHaveTheirNumbers) {
    test::TempDir dir;
    test::WriteText(dir / "plain", "not a terminal");
    SerialPort port;
    EXPECT_EQ(port.Open(""), err::kFileNotFound);
    EXPECT_EQ(port.Open((dir / "missing").string()), err::kFileNotFound);
    // A regular file opens but is not a terminal, so it gives kCommError rather than
    // kFileNotFound.
    EXPECT_EQ(port.Open((dir / "plain").string()), err::kCommError);
    EXPECT_FALSE(port.IsOpen());

    // A line that is open already is in use for everyone else, root included.
    Pty pty;
    ASSERT_EQ(port.Open(pty.path()), err::kOk);
    SerialPort second;
    // While the first port holds the line, a second open is refused with kPermissionDenied and the
    // probe reports kInUse; after Close the line opens again.
    EXPECT_EQ(second.Open(pty.path()), err::kPermissionDenied);
    EXPECT_EQ(ProbeSerialPort(pty.path()), PortPresence::kInUse);
    ASSERT_EQ(port.Close(), err::kOk);
    EXPECT_EQ(second.Open(pty.path()), err::kOk);
}

TEST(SerialPortTest, ProbeTellsPresentFromAbsent) {
    test::TempDir dir;
    test::WriteText(dir / "plain", "x");
    Pty pty;
    EXPECT_EQ(ProbeSerialPort(pty.path()), PortPresence::kPresent);
    EXPECT_EQ(ProbeSerialPort(""), PortPresence::kAbsent);
    EXPECT_EQ(ProbeSerialPort((dir / "missing").string()), PortPresence::kAbsent);
    // A regular file and a folder count as absent, like a missing path.
    EXPECT_EQ(ProbeSerialPort((dir / "plain").string()), PortPresence::kAbsent);
    EXPECT_EQ(ProbeSerialPort(dir.path().string()), PortPresence::kAbsent);
}

TEST(SerialPortTest, CandidatesAreExistingDevicesInAStableOrder) {
    std::vector<std::string> found = SerialPortCandidates();
    for (const std::string& path : found) {
        EXPECT_EQ(path.rfind("/dev/", 0), 0u) << path;
        EXPECT_EQ(path.find(','), std::string::npos) << path;
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    // Listing twice gives the same order.
    EXPECT_EQ(SerialPortCandidates(), found);
}

TEST(SerialPortTest, NamedPortsFirstAndUsbAdaptersByTheirStableNames) {
    namespace fs = std::filesystem;
    test::TempDir root;
    const fs::path sys = root / "sys";
    const fs::path dev = root / "dev";
    // Hardware lines have a "device" entry; a console and a pseudo-terminal do not.
    fs::create_directories(dev);
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyAMA0", "ttyS0"}) {
        fs::create_directories(sys / name / "device");
        test::WriteText(dev / name, "");
    }
    // ttyS0 gets a type entry and still appears among the expected candidates.
    test::WriteText(sys / "ttyS0" / "type", "4\n");
    fs::create_directories(sys / "tty0");
    test::WriteText(dev / "tty0", "");
    fs::create_directories(dev / "serial" / "by-id");
    // ttyUSB2 has a by-id link, so it is listed under that link's name instead of as ttyUSB2.
    fs::create_symlink("../../ttyUSB2", dev / "serial/by-id/usb-FTDI_FT232R_A1-if00-port0");

    const std::string usb2 = (dev / "serial/by-id/usb-FTDI_FT232R_A1-if00-port0").string();
    // Expected order: the by-id name of ttyUSB2, then ttyUSB10, ttyACM0, ttyAMA0 and ttyS0; tty0,
    // which has no device entry, is left out.
    const std::vector<std::string> hardware = {
        usb2, (dev / "ttyUSB10").string(), (dev / "ttyACM0").string(), (dev / "ttyAMA0").string(),
        (dev / "ttyS0").string()};
    EXPECT_EQ(SerialPortCandidatesIn("", sys, dev), hardware);

    // Named ports as given, empty entries and commas dropped, each path once.
    std::vector<std::string> expected = {"/dev/pts/7", "/tmp/gen"};
    expected.insert(expected.end(), hardware.begin(), hardware.end());
    // The named list is split on colons: empty entries vanish, /tmp/a,b is dropped for its comma,
    // and usb2, already a hardware candidate, appears only at its hardware place.
    EXPECT_EQ(SerialPortCandidatesIn("/dev/pts/7::/tmp/a,b:/tmp/gen:" + usb2 + ":", sys, dev),
              expected);
}

TEST(SerialPortTest, BytesCrossTheLineUnchanged) {
    Pty pty;
    SerialPort a;
    ASSERT_EQ(a.Open(pty.path()), err::kOk);
    // Writing from the slave side reaches the simulator's master side; the
    // CR LF must not be turned into CR CR LF or anything else.
    pty.sim.Start();
    std::size_t written = 0;
    const std::string line = "#devname#\r\n";
    ASSERT_EQ(a.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()),
                      written),
              err::kOk);
    EXPECT_EQ(written, line.size());
    // Waits up to 5 seconds for the first reply bytes before reading.
    ASSERT_TRUE(a.WaitForInput(std::chrono::seconds(5)));
    std::string reply;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reply.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::size_t waiting = 0;
        ASSERT_EQ(a.BytesWaiting(waiting), err::kOk);
        // Asks for at least one byte even when none are reported waiting.
        std::vector<uint8_t> buf(waiting == 0 ? 1 : waiting);
        std::size_t got = 0;
        ASSERT_EQ(a.Read(buf, got), err::kOk);
        reply.append(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
        // An empty read waits 50 ms for more input instead of spinning until the deadline.
        if (got == 0) {
            (void)a.WaitForInput(std::chrono::milliseconds(50));
        }
    }
    pty.sim.Stop();
    // The simulator must have received exactly the bytes written, CR LF included.
    EXPECT_EQ(pty.sim.ReceivedBytes(), line);
    EXPECT_EQ(reply, "OK: Keymill generator simulator\r\n");
}

}  // namespace
}  // namespace keymill
