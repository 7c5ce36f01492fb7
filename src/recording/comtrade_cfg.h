// The COMTRADE configuration file (.cfg, IEEE C37.111 / IEC 60255-24): its
// contents as plain data, the writer for revisions 1999 and 2013, and a
// tolerant reader for the revisions and variants real recorders write.
//
// The reader treats its input as untrusted: every count is checked against
// the lines that are really there before anything is sized by it, every
// field is parsed without trusting its length, and every refusal names the
// line. Texts are decoded to UTF-8 from the file's encoding (UTF-8, GBK or
// Latin-1, detected unless given); undecodable bytes never stop a reading.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace movanta::recording::comtrade {

enum class DataFormat { Ascii, Binary, Binary32, Float32 };

/// "ASCII", "BINARY", "BINARY32", "FLOAT32".
const char* dataFormatName(DataFormat f);
/// The format of a name in any case, surrounding blanks ignored.
std::optional<DataFormat> dataFormatFromName(std::string_view name);
/// Bytes of one analog value in a binary data file (2 or 4).
int analogValueBytes(DataFormat f);

enum class TextEncoding { Utf8, Gbk, Latin1 };
const char* encodingName(TextEncoding e);

/// The encoding of a text: UTF-8 when it is valid UTF-8 (plain ASCII
/// included), else GBK when it is valid GBK and does not look like Latin-1
/// (a Latin-1 text with accented letters is often valid GBK too: it is
/// taken as Latin-1 when one of its double-byte characters ends in an ASCII
/// byte, which Chinese text almost never does, and all its high bytes are
/// Latin-1 letters), else Latin-1.
TextEncoding detectEncoding(std::string_view bytes);
/// Bytes in `e` to UTF-8; what cannot be decoded becomes U+FFFD.
std::string decodeText(std::string_view bytes, TextEncoding e);
/// UTF-8 to `e` (GBK or UTF-8; characters GBK cannot hold become '?').
std::string encodeText(std::string_view utf8, TextEncoding e);

/// A date-time of the configuration: microseconds since 1899-12-30 00:00,
/// local time of the recorder.
struct DateTime {
    bool present = false;
    int64_t us = 0;
    /// Digits of the seconds' fraction as written: more than 6 make the data
    /// file's time stamps count nanoseconds rather than microseconds.
    int fractionDigits = 6;
};
/// "dd/mm/yyyy,hh:mm:ss.ssssss".
std::string formatDateTime(int64_t us);

struct AnalogChannel {
    std::string id;     // ch_id
    std::string phase;  // ph
    std::string ccbm;   // circuit component being monitored
    std::string unit;   // uu
    double a = 1.0;     // value = a × stored value + b
    double b = 0.0;
    double skew = 0.0;  // µs
    double min = -32767.0;  // range of the stored values
    double max = 32767.0;
    double primary = 1.0;
    double secondary = 1.0;
    char ps = 'P';  // whether a × x + b gives primary (P) or secondary (S) values
};

struct DigitalChannel {
    std::string id;
    std::string phase;
    std::string ccbm;
    int normal = 0;  // y: the normal state
};

/// One sampling rate: `rate` Hz up to and including sample `endSample`
/// (counted from 1 over the whole file).
struct RateSegment {
    double rate = 0.0;
    int64_t endSample = 0;
};

struct Config {
    std::string station;
    std::string device;
    /// The layout year: 1991, 1999 (also for 2001) or 2013.
    int revision = 1999;
    /// The year as written ("" when the field is missing).
    std::string revisionText;
    std::vector<AnalogChannel> analog;
    std::vector<DigitalChannel> digital;
    double lineFrequency = 50.0;  // 0 when the file leaves it empty
    /// Empty when the data are timed by their time stamps alone (nrates 0).
    std::vector<RateSegment> rates;
    /// Samples the file announces (the last endsamp); 0 when it does not say.
    int64_t totalSamples = 0;
    DateTime first;    // first data sample
    DateTime trigger;  // trigger point
    DataFormat format = DataFormat::Binary;
    double timeMultiplier = 1.0;
    // 2013 only; empty when absent.
    std::string timeCode;
    std::string localCode;
    std::string tmqCode;
    std::string leapSecond;
    /// The encoding the texts were read in.
    TextEncoding encoding = TextEncoding::Utf8;

    /// Seconds per unit of the data file's time stamps.
    double timeStampUnit() const;
};

/// The .cfg of `c` for its revision (1999 or 2013), lines ending in CR LF,
/// texts in `e`. Commas in texts become "，" and control characters blanks,
/// so that a text never splits a field or a line; texts are cut to the
/// lengths the standard allows.
std::string writeConfig(const Config& c, TextEncoding e);

struct ConfigParse {
    std::optional<Config> config;
    std::string error;                  // "line N: …" when refused
    std::vector<std::string> warnings;  // what was taken in a tolerant way
};

/// Reads a .cfg (or the CFG part of a .cff). `force` overrides the detected
/// text encoding. Accepts revisions 1991, 1999, 2001 and 2013 or none, CR LF
/// or LF or CR line ends, a UTF-8 byte order mark, a DOS end-of-file mark
/// (0x1A) and what follows it, blanks around fields, 1991 and 1999 channel
/// lines, an empty line frequency and dates, nrates 0 with or without its
/// "0,endsamp" line and endsamp values given per rate instead of in total.
/// Lines are numbered from `firstLine` (the CFG part of a .cff starts below
/// its heading).
ConfigParse parseConfig(std::span<const uint8_t> bytes, std::optional<TextEncoding> force = {},
                        int64_t firstLine = 1);

}  // namespace movanta::recording::comtrade
