// The list of peers allowed on the station and control ports.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <utility>

#include "net/ui/peer_allow.h"

namespace movanta::netui {
namespace {

struct PeerCase {
    const char* list;
    const char* peer;
    bool allowed;
};

void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << '"' << c.list << "\" / " << c.peer << (c.allowed ? " allowed" : " refused");
}

std::string text(const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); }

class PeerAllowCases : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerAllowCases, Allows) {
    const PeerCase& c = GetParam();
    const PeerAllowList list = PeerAllowList::parse(QString::fromUtf8(c.list));
    const QHostAddress peer(QString::fromUtf8(c.peer));
    ASSERT_FALSE(peer.isNull()) << c.peer;
    EXPECT_EQ(list.allows(peer), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(Table, PeerAllowCases, ::testing::Values(
    // An empty list (or one of empty entries) allows everyone.
    PeerCase{"", "10.1.2.9", true},
    PeerCase{"", "::1", true},
    PeerCase{" , ,", "203.0.113.7", true},
    // IPv4 prefix; IPv4 peers through an IPv6 socket match it as IPv4.
    PeerCase{"10.1.2.0/24", "10.1.2.9", true},
    PeerCase{"10.1.2.0/24", "10.1.3.1", false},
    PeerCase{"10.1.2.0/24", "::ffff:10.1.2.9", true},
    PeerCase{"10.1.2.0/24", "::ffff:10.1.3.1", false},
    PeerCase{"10.1.2.0/24", "::1", false},
    // A bare address is that one address, whichever way it is written.
    PeerCase{"192.168.0.5", "192.168.0.5", true},
    PeerCase{"192.168.0.5", "192.168.0.6", false},
    PeerCase{"192.168.0.5", "::ffff:192.168.0.5", true},
    PeerCase{"::ffff:192.168.0.5", "192.168.0.5", true},
    PeerCase{" 192.168.0.5 ,10.9.0.0/16 ", "10.9.200.1", true},
    // IPv6 entries.
    PeerCase{"::1", "::1", true},
    PeerCase{"::1", "127.0.0.1", false},
    PeerCase{"::1", "::2", false},
    PeerCase{"fd00::/8", "fd12:3456::5", true},
    PeerCase{"fd00::/8", "fe80::1", false},
    // An IPv6 prefix covers the IPv4 peers whose mapped form it covers.
    PeerCase{"::ffff:10.1.2.0/120", "10.1.2.9", true},
    PeerCase{"::ffff:10.1.2.0/120", "::ffff:10.1.2.9", true},
    PeerCase{"::ffff:10.1.2.0/120", "10.1.3.9", false},
    PeerCase{"::/0", "fe80::1", true},
    PeerCase{"::/0", "10.1.2.9", true},
    // A garbage entry allows nobody; good entries beside it still count.
    PeerCase{"garbage", "10.1.2.9", false},
    PeerCase{"garbage", "::1", false},
    PeerCase{"/24", "0.0.0.9", false},
    PeerCase{"garbage, 10.1.2.0/24", "10.1.2.9", true},
    PeerCase{"garbage, 10.1.2.0/24", "10.1.3.9", false}));

TEST(PeerAllowList, ReportsTheEntriesItCannotRead) {
    struct Case {
        const char* list;
        QStringList rejected;
        bool everyone;
    };
    const Case cases[] = {
        {"", {}, true},
        {" , ", {}, true},
        {"10.1.2.0/24, ::1", {}, false},
        {"garbage", {"garbage"}, false},
        {"10.1.2.0/24, nonsense ,10.1.2.0/33,/24,::1/129, 10.1.2.0/x", {"nonsense", "10.1.2.0/33", "/24", "::1/129", "10.1.2.0/x"}, false},
    };
    for (const Case& c : cases) {
        QStringList rejected;
        const PeerAllowList list = PeerAllowList::parse(QString::fromUtf8(c.list), &rejected);
        EXPECT_EQ(text(rejected), text(c.rejected)) << c.list;
        EXPECT_EQ(list.allowsEveryone(), c.everyone) << c.list;
    }
}

TEST(PeerAllowList, TellsWhenOnlyThisMachineMayConnect) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.0/8, ::1", true}, {"127.0.0.1", true}, {"::ffff:127.0.0.1", true}, {"", false},
        {"127.0.0.0/7", false},     {"::/0", false},      {"127.0.0.1, 10.1.2.3", false}, {"garbage", true},
    };
    for (const auto& [list, only] : cases)
        EXPECT_EQ(PeerAllowList::parse(QString::fromUtf8(list)).loopbackOnly(), only) << list;
}

TEST(PeerAllowList, ShowsIPv4PeersWithoutTheMappedPrefix) {
    const std::pair<const char*, const char*> cases[] = {
        {"::ffff:10.1.2.9", "10.1.2.9"}, {"10.1.2.9", "10.1.2.9"}, {"::1", "::1"}, {"::", "::"}};
    for (const auto& [address, shown] : cases)
        EXPECT_EQ(displayAddress(QHostAddress(QString::fromUtf8(address))).toStdString(), shown) << address;
}

}  // namespace
}  // namespace movanta::netui
