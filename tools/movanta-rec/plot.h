// `movanta-rec plot`: a record file drawn by the program's own waveform
// renderer into a PDF page, an SVG picture or a PNG bitmap.
#pragma once

#include <string>
#include <vector>

/// Runs `plot FILE -o OUT.pdf|svg|png [--from-block N --blocks M]
/// [--size WxH]`; `args` starts with "plot". Returns the tool's exit status.
int cmdPlot(const std::vector<std::string>& args);
