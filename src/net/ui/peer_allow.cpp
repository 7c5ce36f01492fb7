#include "net/ui/peer_allow.h"

namespace movanta::netui {

namespace {

QHostAddress plain(const QHostAddress& a) {
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : a;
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
            subnet = QHostAddress::parseSubnet(entry);
        } else if (QHostAddress a; a.setAddress(entry)) {
            a = plain(a);
            subnet = {a, a.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
        }
        if (subnet.first.isNull() || subnet.second < 0) {
            if (rejected) rejected->append(entry);
            continue;
        }
        list.m_subnets.push_back({plain(subnet.first), subnet.second});
    }
    return list;
}

bool PeerAllowList::allows(const QHostAddress& peer) const {
    if (m_everyone) return true;
    const QHostAddress p = plain(peer);
    for (const auto& [net, len] : m_subnets)
        if (p.isInSubnet(net, len)) return true;
    return false;
}

QString displayAddress(const QHostAddress& address) { return plain(address).toString(); }

}  // namespace movanta::netui
