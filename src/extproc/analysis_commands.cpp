/*
 * Builds, for each of the six analyses, the numeric engine's command lines, the status texts and
 * the way the result is shown. engineCommand turns the 0-based channels into 1-based AD columns,
 * inserts the FFT text as the segment argument, and names the variables the caller reads back.
 * presentation and kindLabel map the same kind codes 1, 2 and 4–7 to titles and labels.
 * progressText is shared, so a computation without the engine shows the same status.
 */
#include "extproc/analysis_commands.h"

namespace movanta::extproc {

bool twoChannels(Analysis a) {
    // Only power spectrum and autocorrelation take one channel. Every other value, even one
    // outside the enum, counts as two.
    return a != Analysis::PowerSpectrum && a != Analysis::AutoCorrelation;
}

std::string progressText(Analysis a, const std::string& name1, const std::string& name2) {
    const std::string both = name1 + " 与 " + name2;
    switch (a) {
    case Analysis::PowerSpectrum: return "提示:正在计算 " + name1 + " 的功率谱...";
    case Analysis::CrossSpectrum: return "提示:正在计算 " + both + " 的互功率谱...";
    case Analysis::Transfer: return "提示:正在计算 " + both + " 的传递函数...";
    case Analysis::AutoCorrelation: return "提示:正在计算 " + name1 + " 的自相关函数...";
    case Analysis::CrossCorrelation: return "提示:正在计算 " + both + " 的互相关函数...";
    case Analysis::Coherence: return "提示:正在计算 " + both + " 的相干函数...";
    }
    // Reached only for a value outside the enum, giving an empty text.
    return {};
}

EngineCommand engineCommand(Analysis a, int c1, int c2, const std::string& name1,
                            const std::string& name2, const std::string& fftText) {
    EngineCommand c;
    c.progress = progressText(a, name1, name2);
    // Channel 0 becomes "AD(:,1)". y is built for single-channel analyses too, but only the
    // two-channel cases use it.
    const std::string x = "AD(:," + std::to_string(c1 + 1) + ")";
    const std::string y = "AD(:," + std::to_string(c2 + 1) + ")";
    const std::string& n = fftText;
    // plotted holds the bare call and assigned holds the same call with the result variables in
    // front.
    auto spectral = [&](const char* result, const std::string& body) {
        c.plotted = body;
        c.assigned = std::string(result) + body;
    };
    switch (a) {
    case Analysis::PowerSpectrum:
        spectral("[Pxx,f]=", "pwelch(" + x + ",[],[]," + n + ",Fs);");
        // With fftText "1024" the retry is "[Pxx,f]=pwelch(AD(:,1),1024,Fs);", without the two
        // empty arguments.
        c.retry = "[Pxx,f]=pwelch(" + x + "," + n + ",Fs);";
        c.yVar = "Pxx", c.xVar = "f";
        break;
    case Analysis::CrossSpectrum:
        spectral("[Pxy,f]=", "csd(" + x + "," + y + "," + n + ",Fs);");
        // Only the cross spectrum marks its y variable as complex.
        c.yVar = "Pxy", c.xVar = "f", c.yComplex = true;
        break;
    case Analysis::Transfer:
        spectral("[Txy,f]=", "tfe(" + x + "," + y + "," + n + ",Fs);");
        c.yVar = "Txy", c.xVar = "f";
        break;
    case Analysis::Coherence:
        spectral("[Cxy,f]=", "cohere(" + x + "," + y + "," + n + ",Fs);");
        c.yVar = "Cxy", c.xVar = "f";
        break;
    case Analysis::AutoCorrelation:
        // Dividing lags by Fs turns sample lags into seconds. The stem drawing is kept as a
        // separate command.
        c.assigned = "[c,lags]=xcorr(" + x + ",'coeff');lags = lags/Fs;";
        c.plotted = c.assigned;
        c.drawing = "stem(lags,c);xlabel('Lags(s)');ylabel('Auto Correlation');";
        c.yVar = "c", c.xVar = "lags";
        break;
    case Analysis::CrossCorrelation:
        c.assigned = "[c,lags]=xcorr(" + x + "," + y + ",'coeff');lags = lags/Fs;";
        c.plotted = c.assigned;
        c.drawing = "stem(lags,c);xlabel('Lags (s)');ylabel('Cross Correlation');";
        c.yVar = "c", c.xVar = "lags";
        break;
    }
    return c;
}

Presentation presentation(Analysis a, const std::string& name1, const std::string& name2) {
    const std::string both = name1 + " 与 " + name2;
    Presentation p;
    // Each case overwrites this; a value outside the enum keeps kind int(a) and empty texts.
    p.kind = int(a);
    switch (a) {
    case Analysis::PowerSpectrum:
        // Field order is kind, title, X label, Y label, dB axis, success status, failure status.
        // Only coherence turns the dB axis off.
        p = {1, name1 + "的功率谱", "频率(Hz)", "功率谱", true, "功率谱图形已显示!", "错误: 计算功率谱失败!"};
        break;
    case Analysis::CrossSpectrum:
        p = {2, both + "的互功率谱", "频率(Hz)", "互功率谱", true, "互功率谱图形已显示!", "错误: 计算互功率谱失败!"};
        break;
    case Analysis::Transfer:
        p = {4, both + "的传递函数", "频率(Hz)", "传递函数", true, "传递函数图形已显示!", "错误: 计算传递函数失败!"};
        break;
    case Analysis::AutoCorrelation:
        p = {5, name1 + "的自相关函数", "时间延迟(s)", "自相关函数", true, "自相关函数图形已显示!",
             "错误: 计算自相关函数失败!"};
        break;
    case Analysis::CrossCorrelation:
        p = {6, both + "的互相关函数", "时间延迟(s)", "互相关函数", true, "相关函数图形已显示!",
             "错误: 计算相关函数失败!"};
        break;
    case Analysis::Coherence:
        p = {7, both + "的相干函数", "频率(Hz)", "相干函数", false, "相干函数图形已显示!", "错误: 计算相干函数失败!"};
        break;
    }
    return p;
}

// Codes match the Analysis values; any unlisted code falls to the coherence label.
std::string kindLabel(int kind) {
    switch (kind) {
    case 1: return "功率谱";
    case 2: return "互功率谱";
    case 4: return "传递函数";
    case 5: return "自相关函数";
    case 6: return "互相关函数";
    default: return "相干函数";
    }
}

}  // namespace movanta::extproc
