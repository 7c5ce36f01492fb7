// Writes a small known record file (and optionally a configuration file)
// for the command-line tool's test.
//
//   make_test_record RECORD [FCG]
//
// The record: 2 analog channels ("Ia" in A with ChnCoeA 1 and ChnCoeB 2,
// "Chn1" in V), 3 switch channels, 4 frames per block, 3 blocks of which
// the last is compressed with ratio 4, trigger at block 1 frame 2, 1000 Hz.
// Frame i holds the codes 2048 + 2047 × (i mod 2) and i, and the switch
// word i mod 8.
#include <cstdio>
#include <fstream>
#include <vector>

#include "base/bytes.h"
#include "base/ole_date.h"
#include "config/config_record.h"
#include "config/settings.h"
#include "recording/record_file.h"

using namespace movanta;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: make_test_record RECORD [FCG]\n", stderr);
        return 2;
    }
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    cfg.channels.Analog_Num = 2;
    cfg.channels.SW_Num = 3;
    // As the recorder keeps its model: every analog channel a line of its own.
    cfg.channels.applyOneChannelPerLine();
    cfg.card.NumChn = static_cast<int16_t>(cfg.channels.numChn());
    cfg.card.NumSamp = 4;
    cfg.channels.analog[0].ChnName = "Ia";
    cfg.channels.analog[0].ChnUnits = "A";
    cfg.channels.analog[0].ChnCoeA = 1.0f;
    cfg.channels.analog[0].ChnCoeB = 2.0f;
    cfg.channels.sw[1].SWName = "Breaker, B";
    cfg.channels.CompressRatio = 4;
    const auto rec = config::packConfigRecord(cfg, 0);

    recording::RecordHeader h;
    h.FrameWords = static_cast<int16_t>(cfg.channels.numChn());
    h.Total_Line = cfg.channels.Total_Line;
    h.Analog_Num = 2;
    h.SW_Num = 3;
    h.NumSamp = 4;
    h.SampleRate = 1000.0f;
    h.ADBit = cfg.card.ADBit;
    h.TriggerTime = base::toOleDate({2004, 7, 12, 23, 52, 22, 500});
    h.PreBlocks = 1;
    h.TriggerOffset = 2;
    h.TotalBlocks = 3;
    h.DataBytes = static_cast<int32_t>(h.expectedDataBytes());
    h.CompressRatio = 4;
    h.CompressedBlocks = 1;
    h.TriggerKind = 1;
    h.TriggerChannel = 2;
    h.TriggerType = 1;

    std::vector<uint8_t> data(static_cast<std::size_t>(h.DataBytes));
    for (int i = 0; i < 12; ++i) {
        uint8_t* f = &data[static_cast<std::size_t>(i) * 6];
        base::putU16le(f, static_cast<uint16_t>(2048 + 2047 * (i % 2)));
        base::putU16le(f + 2, static_cast<uint16_t>(i));
        base::putU16le(f + 4, static_cast<uint16_t>(i % 8));
    }
    if (!recording::writeRecordFile(argv[1], h, std::span(data).first(7), std::span(data).subspan(7),
                                    rec, "开关量2动作\r\n二行 \\ end"))
        return 1;
    if (argc == 3) {
        std::ofstream out(argv[2], std::ios::binary);
        out.write("FCfg", 4);
        out.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
        if (!out) return 1;
    }
    return 0;
}
