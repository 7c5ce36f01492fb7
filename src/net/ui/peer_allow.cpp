#include "net/ui/peer_allow.h"

#include <optional>

namespace movanta::netui {

namespace {

/// The IPv4 address inside an IPv4-mapped IPv6 address (::ffff:a.b.c.d).
/// Checked by hand: the toolkit also hands out 0.0.0.0 for ::, which would
/// turn an entry "::/0" into "every IPv4 peer and no IPv6 one".
std::optional<quint32> mappedIPv4(const QHostAddress& a) {
    if (a.protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
    const Q_IPV6ADDR b = a.toIPv6Address();
    for (int i = 0; i < 10; ++i)
        if (b[i] != 0) return std::nullopt;
    if (b[10] != 0xff || b[11] != 0xff) return std::nullopt;
    return quint32{b[12]} << 24 | quint32{b[13]} << 16 | quint32{b[14]} << 8 | quint32{b[15]};
}

QHostAddress plain(const QHostAddress& a) {
    const std::optional<quint32> v4 = mappedIPv4(a);
    return v4 ? QHostAddress(*v4) : a;
}

/// An IPv4 address as an IPv6 socket sees it.
QHostAddress mappedForm(const QHostAddress& v4) {
    Q_IPV6ADDR b{};
    b[10] = b[11] = 0xff;
    const quint32 v = v4.toIPv4Address();
    for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<quint8>(v >> (24 - 8 * i));
    return QHostAddress(b);
}

}  // namespace

PeerAllowList PeerAllowList::parse(const QString& text, QStringList* rejected) {
    PeerAllowList list;
    for (const QString& raw : text.split(u',', Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty()) continue;
        // Any entry, even a bad one, means the owner meant to restrict.
        list.m_everyone = false;
        std::pair<QHostAddress, int> subnet;
        if (entry.contains(u'/')) {
            // The toolkit reads "/24" as 0.0.0.0/24; without an address the
            // entry is not one.
            if (!entry.section(u'/', 0, 0).trimmed().isEmpty()) subnet = QHostAddress::parseSubnet(entry);
        } else if (QHostAddress a; a.setAddress(entry)) {
            subnet = {a, a.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
        }
        if (subnet.first.isNull() || subnet.second < 0) {
            if (rejected) rejected->append(entry);
            continue;
        }
        // Kept as written: a prefix length belongs to its address family, so
        // an IPv6 entry is matched against an IPv4 peer's mapped form.
        list.m_subnets.push_back(subnet);
    }
    return list;
}

bool PeerAllowList::allows(const QHostAddress& peer) const {
    if (m_everyone) return true;
    const QHostAddress p = plain(peer);
    const bool v4 = p.protocol() == QAbstractSocket::IPv4Protocol;
    const QHostAddress asV6 = v4 ? mappedForm(p) : QHostAddress();
    for (const auto& [net, len] : m_subnets) {
        if (p.isInSubnet(net, len)) return true;
        if (v4 && net.protocol() == QAbstractSocket::IPv6Protocol && asV6.isInSubnet(net, len)) return true;
    }
    return false;
}

bool PeerAllowList::loopbackOnly() const {
    if (m_everyone) return false;
    for (const auto& [net, len] : m_subnets) {
        const QHostAddress a = plain(net);
        const bool v4 = a.protocol() == QAbstractSocket::IPv4Protocol;
        // A prefix shorter than the loopback range reaches beyond it.
        if (!a.isLoopback() || len < (v4 ? 8 : 128)) return false;
    }
    return true;
}

QString displayAddress(const QHostAddress& address) { return plain(address).toString(); }

}  // namespace movanta::netui
