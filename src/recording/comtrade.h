// COMTRADE (IEEE C37.111 / IEC 60255-24) in and out: any record of this
// recorder exported as .cfg + .dat (+ .hdr) or a single .cff, and COMTRADE
// files of other recorders imported as record files, so that everything
// that works on a record works on them unchanged.
//
// Export. Analog channel c is written as x = code − 2^(ADBit−1) with
// a = 5·ChnCoeB / (full-scale code − zero code) and b = ChnCoeA + a·(2^(ADBit−1)
// − zero code), so that a·x + b is the channel's engineering value; channel
// kinds whose shown value is not that linear value say so in ccbm. Switch
// channels are the digital channels. A compressed tail becomes a second
// sampling rate. Times: the trigger point is the record's trigger time
// (the date-time of the trigger block's first frame) plus the trigger
// offset; every time stamp is the time the rates give.
//
// Import. Integer data whose range fits 16 bits keep their values as codes
// (only the float32 coefficients round); other data take the finest
// quantisation 16 bits allow over the channel's range. Missing values
// become the zero code and set the data-gap flag.
//
// Everything here is plain logic without Qt; the window's "导出COMTRADE…"
// calls exportHistoryRecord() with the record it shows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recording/comtrade_cfg.h"
#include "recording/comtrade_dat.h"
#include "recording/history.h"
#include "recording/record_file.h"

namespace movanta::recording::comtrade {

// ---------------------------------------------------------------- export

struct ExportOptions {
    int revision = 1999;  // 1999 or 2013
    DataFormat format = DataFormat::Binary;
    bool cff = false;  // one .cff (2013 only)
    /// Texts of a 1999 file: GBK unless UTF-8 is asked for; a 2013 file is UTF-8.
    std::optional<TextEncoding> encoding;
    /// station_name; empty: the recorder's title ("录波器" or "记录示波器").
    std::string station;
    /// rec_dev_id; empty: the card name of the record's configuration.
    std::string device;
    /// 2013 time code, minutes east of UTC; empty: this machine's zone at
    /// the record's time.
    std::optional<int> utcOffsetMinutes;
    /// Called after each chunk of samples with the frames written and the
    /// frames in all; returning false stops the export, and nothing of it
    /// is left on disk. Empty: the export runs to its end.
    std::function<bool(int64_t done, int64_t total)> progress;
};

struct ExportResult {
    bool ok = false;
    std::string error;
    bool cancelled = false;  // stopped through `progress`
    std::vector<std::string> warnings;
    std::vector<std::string> files;  // written, in order
    int64_t samples = 0;
};

/// Why the options cannot be used together; empty when they can.
std::optional<std::string> exportOptionsProblem(const ExportOptions& o);

/// The paths an export to `base` writes: base.cfg and base.dat (and
/// base.hdr when `header`), or base.cff.
std::vector<std::string> exportPaths(const std::string& base, const ExportOptions& o, bool header);

/// Exports blocks firstBlock … lastBlock of a record file (all blocks when
/// lastBlock < 0) to `base` (a path without extension). The record must be
/// whole up to its user text. Refuses to write over the record itself.
ExportResult exportRecordFile(const std::string& recordPath, const std::string& base,
                              const ExportOptions& o, int64_t firstBlock = 0,
                              int64_t lastBlock = -1);

/// Exports frames first … last (counted in the loaded words; last < 0: to
/// the end) of a record the window shows, with the configuration record in
/// force for it (a loaded record's own, or the machine's for a record just
/// taken). The entry point of the window's "导出COMTRADE…".
ExportResult exportHistoryRecord(const HistoryRecord& rec, std::span<const uint8_t> configRecord,
                                 const std::string& base, const ExportOptions& o,
                                 int64_t firstFrame = 0, int64_t lastFrame = -1);

/// Where the window proposes to export the shown record: beside its file
/// under the file's stem, else in `directory` as "F" + the trigger time as
/// yyyymmddhhnnss. A path without extension.
std::string proposedExportBase(const std::string& shownFile, const std::string& directory,
                               double triggerTime);
/// The base of a path the user chose: a ".cfg", ".cff", ".dat" or ".hdr"
/// extension (in any case) is taken off, any other name is kept whole.
std::string exportBaseOf(const std::string& chosen);

// ---------------------------------------------------------------- import

struct ImportOptions {
    /// Text encoding of the .cfg and .hdr; empty: detected.
    std::optional<TextEncoding> encoding;
    /// The trigger time when the file gives no dates (a date-time double);
    /// 0: the modification time of the file imported.
    double fallbackTime = 0.0;
};

struct ImportResult {
    bool ok = false;
    std::string error;  // names the file and the line or byte offset
    std::vector<std::string> warnings;
    /// Something of the file is not in the record (channels beyond the
    /// record's 100 analog and 192 switch channels, samples beyond or short
    /// of the announced count, a cut last sample).
    bool partial = false;
    RecordHeader header;
    std::string recordPath;
};

/// The data file that goes with a .cfg: the same name with .dat in the
/// case of the .cfg's extension, else in any case; empty when there is none.
std::string findCompanion(const std::string& cfgPath, const char* extension);

/// Imports `path` (.cfg with its .dat and optional .hdr, or a .cff) into a
/// new record file at `recordPath`.
ImportResult importComtrade(const std::string& path, const std::string& recordPath,
                            const ImportOptions& o = {});

/// What an import reads, wherever it lies: the configuration text, the
/// data (a range of a file, its first line for ASCII data) and the header
/// text; names and line numbers for the messages.
struct ImportInput {
    std::span<const uint8_t> cfg;
    int64_t cfgFirstLine = 1;
    std::string cfgName;
    const RecordSource* dat = nullptr;
    DatRange datRange;
    int64_t datFirstLine = 1;
    std::string datName;
    std::optional<std::span<const uint8_t>> hdr;
    std::optional<DataFormat> datFormat;  // as a .cff's DAT heading names it
};

/// The core of the import. With an empty `recordPath` everything is read,
/// mapped and checked, and nothing is written.
ImportResult importComtradeParts(const ImportInput& in, const std::string& recordPath,
                                 const ImportOptions& o);

// ---------------------------------------------------------------- opening

/// What a file named at start-up gives the window: a record file as it is,
/// a COMTRADE file (.cfg, .cff, or the .dat beside a .cfg) imported into
/// `importTo` or, when that is empty, into a temporary record removed once
/// loaded.
struct OpenedRecord {
    std::optional<HistoryRecord> record;
    std::string error;  // why nothing can be shown
    std::vector<std::string> notes;  // what the import said
    std::string recordPath;  // the record kept (empty for a temporary one)
};
OpenedRecord openForView(const std::string& path, const std::string& importTo);

}  // namespace movanta::recording::comtrade
