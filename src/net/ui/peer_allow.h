// The peers allowed on the station and control ports (`RemoteAllow`): a
// comma-separated list of addresses and CIDR prefixes, IPv4 or IPv6. An
// empty list allows every peer. IPv4 peers seen through an IPv6 socket
// (::ffff:a.b.c.d) are matched as IPv4, and an IPv6 entry also allows the
// IPv4 peers whose mapped form it covers.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace movanta::netui {

class PeerAllowList {
public:
    /// Parses the list; entries that are not an address or prefix are
    /// returned in `rejected` and allow nobody.
    static PeerAllowList parse(const QString& text, QStringList* rejected = nullptr);

    bool allowsEveryone() const { return m_everyone; }
    /// Only this machine's own (loopback) addresses are allowed.
    bool loopbackOnly() const;
    bool allows(const QHostAddress& peer) const;

private:
    bool m_everyone = true;
    std::vector<std::pair<QHostAddress, int>> m_subnets;
};

/// The peer's address as the tables and logs show it (IPv4 without the
/// ::ffff: prefix).
QString displayAddress(const QHostAddress& address);

}  // namespace movanta::netui
