// The analyses' command lines and texts, word for word.
#include "extproc/analysis_commands.h"

#include <gtest/gtest.h>

using namespace movanta::extproc;

// Both channels are given as index 2, so every column reference reads AD(:,3): the channel index
// is zero-based and the engine's column is one-based, as the 0 → AD(:,1) and 1 → AD(:,2) cases
// below confirm.
TEST(AnalysisCommands, CommandLinesForTheEngine) {
    struct Case {
        Analysis a;
        // For the two correlations, plotted is the same as assigned and drawing holds a stem
        // command; for the four spectra, plotted drops the assignment and drawing is empty.
        const char *assigned, *plotted, *drawing, *y, *x;
        // Only the cross spectrum's y variable is expected to be complex.
        bool complex;
    } cases[] = {
        {Analysis::PowerSpectrum, "[Pxx,f]=pwelch(AD(:,3),[],[],256,Fs);", "pwelch(AD(:,3),[],[],256,Fs);", "",
         "Pxx", "f", false},
        {Analysis::CrossSpectrum, "[Pxy,f]=csd(AD(:,3),AD(:,3),256,Fs);", "csd(AD(:,3),AD(:,3),256,Fs);", "",
         "Pxy", "f", true},
        {Analysis::Transfer, "[Txy,f]=tfe(AD(:,3),AD(:,3),256,Fs);", "tfe(AD(:,3),AD(:,3),256,Fs);", "", "Txy",
         "f", false},
        {Analysis::Coherence, "[Cxy,f]=cohere(AD(:,3),AD(:,3),256,Fs);", "cohere(AD(:,3),AD(:,3),256,Fs);", "",
         "Cxy", "f", false},
        {Analysis::AutoCorrelation, "[c,lags]=xcorr(AD(:,3),'coeff');lags = lags/Fs;",
         "[c,lags]=xcorr(AD(:,3),'coeff');lags = lags/Fs;",
         "stem(lags,c);xlabel('Lags(s)');ylabel('Auto Correlation');", "c", "lags", false},
        // Both channels equal still give two column references.
        {Analysis::CrossCorrelation, "[c,lags]=xcorr(AD(:,3),AD(:,3),'coeff');lags = lags/Fs;",
         "[c,lags]=xcorr(AD(:,3),AD(:,3),'coeff');lags = lags/Fs;",
         "stem(lags,c);xlabel('Lags (s)');ylabel('Cross Correlation');", "c", "lags", false},
    };
    for (const Case& c : cases) {
        // The FFT length is passed as text ("256") and appears in the command unchanged.
        EngineCommand e = engineCommand(c.a, 2, 2, "U1", "U1", "256");
        EXPECT_EQ(e.assigned, c.assigned);
        EXPECT_EQ(e.plotted, c.plotted);
        EXPECT_EQ(e.drawing, c.drawing);
        EXPECT_EQ(e.yVar, c.y);
        EXPECT_EQ(e.xVar, c.x);
        EXPECT_EQ(e.yComplex, c.complex);
    }
    // A power spectrum uses only the first channel: its retry is a shorter pwelch call with the
    // length 1024 in place, and its progress text names only "Ua".
    EngineCommand psd = engineCommand(Analysis::PowerSpectrum, 0, 1, "Ua", "Ub", "1024");
    EXPECT_EQ(psd.retry, "[Pxx,f]=pwelch(AD(:,1),1024,Fs);");
    EXPECT_EQ(psd.progress, "提示:正在计算 Ua 的功率谱...");
    // With channels 0 and 1, a two-channel analysis references two distinct columns.
    EXPECT_EQ(engineCommand(Analysis::Transfer, 0, 1, "Ua", "Ub", "64").assigned,
              "[Txy,f]=tfe(AD(:,1),AD(:,2),64,Fs);");
    EXPECT_EQ(engineCommand(Analysis::Coherence, 0, 1, "Ua", "Ub", "64").progress,
              "提示:正在计算 Ua 与 Ub 的相干函数...");
}

// The title joins both names as "A 与 B" for two-channel analyses and uses "A" alone for
// single-channel ones.
TEST(AnalysisCommands, PresentationOfEachKind) {
    struct Case {
        Analysis a;
        int kind;
        const char *title, *x, *y;
        // Every kind except coherence expects a dB axis.
        bool db;
        const char *shown, *failed;
    } cases[] = {
        {Analysis::PowerSpectrum, 1, "A的功率谱", "频率(Hz)", "功率谱", true, "功率谱图形已显示!", "错误: 计算功率谱失败!"},
        {Analysis::CrossSpectrum, 2, "A 与 B的互功率谱", "频率(Hz)", "互功率谱", true, "互功率谱图形已显示!",
         "错误: 计算互功率谱失败!"},
        {Analysis::Transfer, 4, "A 与 B的传递函数", "频率(Hz)", "传递函数", true, "传递函数图形已显示!",
         "错误: 计算传递函数失败!"},
        {Analysis::AutoCorrelation, 5, "A的自相关函数", "时间延迟(s)", "自相关函数", true, "自相关函数图形已显示!",
         "错误: 计算自相关函数失败!"},
        {Analysis::CrossCorrelation, 6, "A 与 B的互相关函数", "时间延迟(s)", "互相关函数", true,
         "相关函数图形已显示!", "错误: 计算相关函数失败!"},
        {Analysis::Coherence, 7, "A 与 B的相干函数", "频率(Hz)", "相干函数", false, "相干函数图形已显示!",
         "错误: 计算相干函数失败!"},
    };
    for (const Case& c : cases) {
        Presentation p = presentation(c.a, "A", "B");
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.xLabel, c.x);
        EXPECT_EQ(p.yLabel, c.y);
        EXPECT_EQ(p.dbAxis, c.db);
        EXPECT_EQ(p.shown, c.shown);
        EXPECT_EQ(p.failed, c.failed);
        // Each kind number's label must equal that kind's y-axis label.
        EXPECT_EQ(kindLabel(c.kind), c.y);
    }
    // Kind 3 is produced by no analysis here, yet it has a label, the same one coherence uses.
    EXPECT_EQ(kindLabel(3), "相干函数");
}
