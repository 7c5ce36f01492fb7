// The record directory: where records are written and looked for. It is made
// the process's current directory so that recording works with plain names.
#pragma once

#include <optional>
#include <string>

namespace movanta::config {

/// `path` with exactly one trailing '/' (empty stays empty).
std::string withTrailingSlash(std::string path);

struct MakeCurrentResult {
    bool savePathUsed = false;  // false: fell back to the program directory
    std::string directory;      // the directory now current
    std::string logLine;        // "\r\n 采样数据存盘路径为：" + directory
};

/// Makes `savePath` current, or the program directory when it is empty or
/// cannot be made current.
MakeCurrentResult makeSavePathCurrent(const std::string& savePath, const std::string& programDir);

struct ChooseSavePathResult {
    std::string notice;  // deferred notice to post
    std::optional<MakeCurrentResult> made;  // nothing when refused during a run
};

/// `menuSetSavePath` after the dialog: `chosen` is the directory shown when
/// "确定" was pressed, nothing for "取消". Updates `savePath`.
ChooseSavePathResult chooseSavePath(bool runActive, std::string& savePath,
                                    const std::optional<std::string>& chosen,
                                    const std::string& programDir);

}  // namespace movanta::config
