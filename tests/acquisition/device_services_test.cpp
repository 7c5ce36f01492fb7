// The card's services as plain logic: the byte grid's cell rules, the
// number conversion aid, sending device data, the PID dialog's rules and
// start check, port addresses and port access, and the PCI locator library
// on a made-up bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "acquisition/device_services.h"
#include "acquisition/pci_locator.h"
#include "base/dynlib.h"

namespace movanta::acquisition {
namespace {

using Bytes = std::array<std::string, 8>;

// Hex and decimal cells clamp values above 255 to 255, and non-numeric or negative text gives 0. A
// character cell takes only its first character, and empty text gives 0.
TEST(DeviceData, CellsAndCounts) {
    struct Case {
        char column;  // 'h'ex, 'd'ecimal, 'c'haracter
        const char* typed;
        uint8_t stored;
    };
    for (const Case& c :
         {Case{'h', "300", 255}, Case{'d', "300", 255}, Case{'h', "7f", 0x7F}, Case{'h', "zz", 0},
          Case{'d', "-5", 0}, Case{'d', "x", 0}, Case{'c', "A", 0x41}, Case{'c', "AB", 0x41},
          Case{'c', "", 0}, Case{'c', "é", 0xE9}, Case{'c', "中", 0xD6}}) {
        // Each case's column letter picks which of the three cell parsers is run.
        const uint8_t b = c.column == 'h'   ? byteFromHexCell(c.typed)
                          : c.column == 'd' ? byteFromDecCell(c.typed)
                                            : byteFromCharCell(c.typed);
        EXPECT_EQ(b, c.stored) << c.column << " " << c.typed;
    }
    // Collecting: the hexadecimal cell first, the low 8 bits kept.
    EXPECT_EQ(collectedByte("1FF", "3"), 0xFF);
    EXPECT_EQ(collectedByte("", "65"), 65);
    EXPECT_EQ(collectedByte(" ", "300"), 300 & 0xFF);
    EXPECT_EQ(collectedByte("q", "7"), 0);

    // A row shows one byte in all three columns, labelled by its index. Control codes such as 0x07
    // get an empty character cell.
    const ByteRow r = byteRow(2, 0x41);
    EXPECT_EQ(r.label, "字节2");
    EXPECT_EQ(r.hex, "41");
    EXPECT_EQ(r.dec, "65");
    EXPECT_EQ(r.character, "A");
    EXPECT_EQ(byteRow(0, 0x07).character, "");
    EXPECT_EQ(byteRow(0, 0xE9).character, "é");

    // The typed count clamps: negative or non-numeric text gives 0, and anything above
    // kMaxDeviceDataBytes becomes that maximum.
    EXPECT_EQ(deviceDataCount("12"), 12);
    EXPECT_EQ(deviceDataCount("-3"), 0);
    EXPECT_EQ(deviceDataCount("lots"), 0);
    EXPECT_EQ(deviceDataCount("999999999"), kMaxDeviceDataBytes);
}

// Bytes are listed least significant first. 1000 is 0x03E8, giving E8 03, and 1.5 as a float is
// 0x3FC00000, giving 00 00 C0 3F. Int16 accepts 65535 but reads the same bytes back as signed −1.
TEST(DeviceData, NumberConversionBothWays) {
    struct Case {
        NumberKind kind;
        const char* value;
        Bytes bytes;
        const char* back;  // the value read back from the bytes
    };
    for (const Case& c : {
             Case{NumberKind::Float32, "1.5", {"00", "00", "C0", "3F"}, "1.5"},
             Case{NumberKind::Float64,
                  "1.5",
                  {"00", "00", "00", "00", "00", "00", "F8", "3F"},
                  "1.5"},
             Case{NumberKind::Int16, "1000", {"E8", "03"}, "1000"},
             Case{NumberKind::Int16, "-2", {"FE", "FF"}, "-2"},
             Case{NumberKind::Int16, "65535", {"FF", "FF"}, "-1"},
             Case{NumberKind::Byte, "255", {"FF"}, "255"},
             Case{NumberKind::Int32, "-1", {"FF", "FF", "FF", "FF"}, "-1"},
             Case{NumberKind::Int32, "305419896", {"78", "56", "34", "12"}, "305419896"},
         }) {
        const auto bytes = numberToBytes(c.kind, c.value);
        ASSERT_TRUE(bytes) << c.value;
        EXPECT_EQ(*bytes, c.bytes) << c.value;
        EXPECT_EQ(bytesToNumber(c.kind, c.bytes), std::optional<std::string>(c.back)) << c.value;
    }
    // Rejected inputs: 256 is past a byte and 70000 is past 16 bits, 1.5 is not an integer, abc
    // and empty text are unreadable, and 1e39 exceeds the float range.
    for (const auto& [kind, value] :
         std::vector<std::pair<NumberKind, const char*>>{{NumberKind::Byte, "256"},
                                                         {NumberKind::Int16, "1.5"},
                                                         {NumberKind::Int16, "70000"},
                                                         {NumberKind::Int32, "abc"},
                                                         {NumberKind::Float32, "1e39"},
                                                         {NumberKind::Float64, ""}})
        EXPECT_FALSE(numberToBytes(kind, value)) << value;
    // Byte cells must be valid hex of at most two digits.
    EXPECT_FALSE(bytesToNumber(NumberKind::Int16, {"G1", "00"}));
    EXPECT_FALSE(bytesToNumber(NumberKind::Int16, {"100", "00"}));
}

// A driver for the send tests.
struct Sent {
    std::vector<uint8_t> bytes;
    int32_t replySize = -1;
    int32_t result = 1;
    int calls = 0;
} g_sent;
int32_t fakeInitial(int32_t, int32_t, int32_t, int32_t) {
    return 1;
}
float fakeFrq(int32_t, int32_t f) {
    return static_cast<float>(f);
}
int32_t fakeIOCtl(int32_t n, const uint8_t* in, int32_t outSize, uint8_t* out) {
    ++g_sent.calls;
    g_sent.bytes.assign(in, in + n);
    g_sent.replySize = outSize;
    // The reply is filled with 0xA0, 0xA1, … so the test can tell which reply bytes were copied
    // back.
    for (int32_t i = 0; i < outSize; ++i) out[i] = static_cast<uint8_t>(0xA0 + i);
    return g_sent.result;
}
int32_t fakeError() {
    return 114;
}

// An unbound driver never reaches IOCtl. With data and the second argument true, the outcome
// carries both a warning and a missing-driver status.
TEST(DeviceData, SendingThroughTheDriver) {
    CardDriver unbound;
    const std::vector<uint8_t> three{1, 2, 3};
    EXPECT_EQ(sendDeviceData(unbound, false, {}, 0).status, "没有设备数据!");
    const DeviceDataOutcome none = sendDeviceData(unbound, true, three, 3);
    EXPECT_FALSE(none.called);
    EXPECT_EQ(none.warning, "警告：模拟AD板可能不支持设备数据!");
    EXPECT_EQ(none.status, "不能使用此接口,低层驱动程序不存在!");

    CardDriver d;
    CardDriverEntries e;
    e.Initial = fakeInitial;
    e.ChannelFrq = fakeFrq;
    e.IOCtl = fakeIOCtl;
    d.bindEntries(e);
    // The global is reset before the call count is checked, so calls reflects only this test.
    g_sent = {};
    // A reply count of 2 is passed as IOCtl's output size, and exactly those two reply bytes come
    // back, while all three input bytes go out.
    const DeviceDataOutcome ok = sendDeviceData(d, false, three, 2);
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.status, "发送设备数据成功!");
    EXPECT_EQ(ok.reply, (std::vector<uint8_t>{0xA0, 0xA1}));
    EXPECT_EQ(g_sent.bytes, three);
    EXPECT_EQ(g_sent.replySize, 2);
    // Counts 0: no driver call at all.
    EXPECT_EQ(sendDeviceData(d, false, {}, 0).status, "没有设备数据!");
    EXPECT_EQ(g_sent.calls, 1);

    // A result of 0 counts as failure. Once GetLastADError is bound again with the entries, the
    // status appends the driver's reason.
    g_sent.result = 0;
    EXPECT_EQ(sendDeviceData(d, false, three, 0).status, "发送设备数据失败!");
    e.GetLastADError = fakeError;
    d.bindEntries(e);
    EXPECT_EQ(sendDeviceData(d, false, three, 0).status, "发送设备数据失败,原因:IOCtl的参数不支持");
}

// Defaults are shown as text: the D/A base in hex ("110" is 272) and SV with four decimals.
TEST(Pid, DialogRulesAndStartCheck) {
    config::PidSettings current;
    PidFields f = pidFields(current, false);
    EXPECT_EQ(f.IOBaseDA, "110");
    EXPECT_EQ(f.SV, "1.0000");
    EXPECT_EQ(f.DANumChn, "1");

    f.DANumChn = "3";
    f.DAiChn = "5";
    f.IOBaseDA = "2A0";
    f.SV = "2.5";
    // IOBaseDA is read as hex. DAiChn 5 cannot exceed the last of 3 channels, so it becomes 2.
    config::PidSettings p = applyPidFields(f, current);
    EXPECT_EQ(p.DANumChn, 3);
    EXPECT_EQ(p.DAiChn, 2);
    EXPECT_EQ(p.IOBaseDA, 0x2A0);
    EXPECT_FLOAT_EQ(p.SV, 2.5f);

    // Unreadable fields take the rules' values.
    PidFields bad;
    bad.PIDMode = bad.IOBaseDA = bad.DABit = bad.DANumChn = bad.ADiChn = bad.DAiChn = "?";
    bad.SV = bad.M = bad.Kp = bad.Ti = bad.Td = "?";
    // Unreadable text takes the default for each field, such as PIDMode 1, base 272 (0x110), 8
    // bits, 1 channel, channel 0, SV 1 and M 0.
    p = applyPidFields(bad, current);
    EXPECT_EQ(p.PIDMode, 1);
    EXPECT_EQ(p.IOBaseDA, 272);
    EXPECT_EQ(p.DABit, 8);
    EXPECT_EQ(p.DANumChn, 1);
    EXPECT_EQ(p.DAiChn, 0);
    EXPECT_FLOAT_EQ(p.SV, 1.0f);
    EXPECT_FLOAT_EQ(p.M, 0.0f);
    // Negative counts and indices are clamped up to 1 channel and index 0.
    bad.DANumChn = "-4";
    bad.DAiChn = "-1";
    p = applyPidFields(bad, current);
    EXPECT_EQ(p.DANumChn, 1);
    EXPECT_EQ(p.DAiChn, 0);

    // 1000 / 8000 = 0.125, shown with four decimals.
    EXPECT_EQ(pidPeriodText(8000.0), "0.1250");
    // Starting is refused for 0 D/A channels and for as many as or more D/A channels than analog
    // ones. Here only 1..3 of 4 pass.
    for (const auto& [da, analog, refused] : std::vector<std::tuple<int, int, bool>>{
             {0, 4, true}, {1, 4, false}, {3, 4, false}, {4, 4, true}, {5, 4, true}}) {
        config::PidSettings q;
        q.DANumChn = da;
        EXPECT_EQ(!pidStartProblem(q, analog).empty(), refused) << da << " of " << analog;
    }
}

TEST(Ports, AddressesAndAccess) {
    // An optional 0x prefix and surrounding spaces are accepted. An empty string, a doubled
    // prefix, non-hex digits, a $ prefix, nine digits or a bare 0x are not.
    EXPECT_EQ(parsePortHex("100"), 0x100u);
    EXPECT_EQ(parsePortHex("0x100"), 0x100u);
    EXPECT_EQ(parsePortHex(" 3f8 "), 0x3F8u);
    for (const char* refused : {"", "0x0x100", "12G", "$100", "123456789", "0x"})
        EXPECT_FALSE(parsePortHex(refused)) << refused;
    // The width in bytes sets the digit count: 1, 2 and 4 bytes give 2, 4 and 8 zero-padded hex
    // digits, keeping only the low bytes.
    EXPECT_EQ(portValueText(0x1234, 1), "34");
    EXPECT_EQ(portValueText(0x1234, 2), "1234");
    EXPECT_EQ(portValueText(0x1234, 4), "00001234");

    // With no entries bound, port access is not offered and a read yields an empty optional.
    CardDriverEntries none;
    EXPECT_FALSE(PortAccess(none).offered());
    EXPECT_FALSE(PortAccess(none).read(0x100, 1));

    // Without a card driver the port library still gives the port entries,
    // and it says whether this process may use a port (never touched here).
    CardDriver d;
    d.load(config::Instance{}, {std::filesystem::path(LOCATEPCI_DIR)});
    EXPECT_FALSE(d.bound());
    EXPECT_TRUE(PortAccess(d.entries()).offered());
    EXPECT_NE(d.entries().PortAvailable, nullptr);
    // 0x10000 lies past the 16-bit port range, so it is refused without touching any port.
    EXPECT_FALSE(PortAccess(d.entries()).available(0x10000, 1));
}

TEST(PciLocator, FindsAcquisitionCardsAndTheirIoBase) {
    namespace fs = std::filesystem;
    // The fake bus lives in a per-process temporary directory, so parallel test runs do not share
    // it.
    const fs::path root = fs::temp_directory_path() / ("movanta-pci-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Each device directory mimics the kernel's PCI layout: class, vendor and device files, plus
    // resource lines of start, end and flags.
    auto device = [&](const char* slot, const char* cls, const char* vendor, const char* id,
                      const std::string& resource) {
        const fs::path d = root / slot;
        fs::create_directories(d);
        std::ofstream(d / "class") << cls << "\n";
        std::ofstream(d / "vendor") << vendor << "\n";
        std::ofstream(d / "device") << id << "\n";
        std::ofstream(d / "resource") << resource;
    };
    // An acquisition card with a memory region then an I/O one, a network
    // card, a card named by its ids, and a card without I/O.
    device("0000:03:02.0", "0x118000", "0x10b5", "0x9050",
           "0x00000000fe000000 0x00000000fe00007f 0x0000000000040200\n"
           "0x000000000000e000 0x000000000000e07f 0x0000000000040101\n");
    device("0000:00:19.0", "0x020000", "0x8086", "0x1502",
           "0x000000000000f000 0x000000000000f01f 0x101\n");
    // Its class alone would not select it; MOVANTA_PCI_IDS below names its vendor:device pair.
    device("0000:05:00.1", "0x078000", "0x1234", "0x5678",
           "0x000000000000d000 0x000000000000d0ff 0x101\n");
    device("0000:06:00.0", "0x118000", "0x1000", "0x0001",
           "0x00000000fd000000 0x00000000fd0000ff 0x200\n");
    ::setenv("MOVANTA_PCI_ROOT", root.c_str(), 1);
    ::setenv("MOVANTA_PCI_IDS", "1234:5678", 1);
    PciLocator pci;
    pci.load({fs::path(LOCATEPCI_DIR)});
    ASSERT_TRUE(pci.usable());
    // Cards are keyed as bus << 8 | device << 3 | function, so 03:02.0 becomes 0x0310 and 05:00.1
    // becomes 0x0501. The network card is left out.
    EXPECT_EQ(pci.cards(), (std::vector<uint16_t>{0x0310, 0x0501, 0x0600}));
    // The first card's memory region is passed over and its I/O line's start, 0xE000, is reported.
    EXPECT_EQ(pci.ioBase(0x0310), uint16_t{0xE000});
    EXPECT_EQ(pci.ioBase(0x0501), uint16_t{0xD000});
    // The 06:00.0 card has only a memory region, so it has no I/O base. 0x00C8 is not a listed
    // card at all.
    EXPECT_FALSE(pci.ioBase(0x0600));
    EXPECT_FALSE(pci.ioBase(0x00C8));

    // No card on the bus: the locator is not usable.
    ::setenv("MOVANTA_PCI_ROOT", (root / "nothing").c_str(), 1);
    PciLocator empty;
    empty.load({fs::path(LOCATEPCI_DIR)});
    EXPECT_FALSE(empty.usable());
    ::unsetenv("MOVANTA_PCI_ROOT");
    ::unsetenv("MOVANTA_PCI_IDS");
    fs::remove_all(root);
}

}  // namespace
}  // namespace movanta::acquisition
