// The readers of bytes that arrive from the network: the console's reader of
// the station link (after a valid configuration, so that the block phases are
// reached), the controlled side of remote control and the controller's reply
// parser. The first input byte chooses how the rest is cut into pieces.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "config/config_record.h"
#include "net/console_reader.h"
#include "net/remote_control.h"
#include "net/station_link.h"

using namespace movanta;

namespace {

template <typename Feed>
void feedInPieces(std::span<const uint8_t> in, std::size_t piece, Feed&& feed) {
    piece = piece == 0 ? in.size() : piece;
    for (std::size_t at = 0; at < in.size(); at += piece) feed(in.subspan(at, std::min(piece, in.size() - at)));
}

std::vector<uint8_t> configurationMessage() {
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    cfg.channels.Analog_Num = 2;
    cfg.channels.SW_Num = 3;
    cfg.card.NumChn = static_cast<int16_t>(cfg.channels.numChn());
    cfg.card.NumSamp = 8;
    const config::ConfigRecord rec = config::packConfigRecord(cfg, 0);
    std::vector<uint8_t> msg(net::kConfigurationMessageSize);
    net::writeConfigurationMessage(rec, msg);
    return msg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::vector<uint8_t> config = configurationMessage();
    const std::size_t piece = data[0] % 17;
    const std::span<const uint8_t> in(data + 1, size - 1);

    net::ConsoleReader console([](const net::ConsoleEvent&) {});
    console.reset();
    console.feed(config);
    feedInPieces(in, piece, [&](std::span<const uint8_t> p) { console.feed(p); });

    net::RemoteControlledReader controlled([](const net::RemoteCommand&) {});
    controlled.connected(1);
    feedInPieces(in, piece, [&](std::span<const uint8_t> p) { controlled.feed(p); });

    net::RemoteController controller("录波器", [](const net::ControllerEvent&) {});
    controller.connected();
    controller.command(net::ControlCode::QueryStatus);
    feedInPieces(in, piece, [&](std::span<const uint8_t> p) { controller.feed(p); });
    return 0;
}
