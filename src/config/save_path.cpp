#include "config/save_path.h"

#include <unistd.h>

#include "config/dialog_rules.h"

namespace movanta::config {

std::string withTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

namespace {
bool changeDirectory(const std::string& dir) { return !dir.empty() && ::chdir(dir.c_str()) == 0; }
}  // namespace

MakeCurrentResult makeSavePathCurrent(const std::string& savePath, const std::string& programDir) {
    MakeCurrentResult r;
    if (changeDirectory(savePath)) {
        r.savePathUsed = true;
        r.directory = savePath;
    } else {
        changeDirectory(programDir);
        r.directory = programDir;
    }
    r.logLine = "\r\n 采样数据存盘路径为：" + r.directory;
    return r;
}

ChooseSavePathResult chooseSavePath(bool runActive, std::string& savePath,
                                    const std::optional<std::string>& chosen,
                                    const std::string& programDir) {
    ChooseSavePathResult r;
    if (runActive) {
        r.notice = kRunActiveNotice;
        return r;
    }
    if (chosen) savePath = withTrailingSlash(*chosen);
    r.notice = "提示:存盘位置为: " + savePath;
    r.made = makeSavePathCurrent(savePath, programDir);
    return r;
}

}  // namespace movanta::config
