#include "app/main_menus.h"

#include <array>

namespace movanta::app {

namespace {

using K = ItemKind;

constexpr MenuItem sep(const char* name = "", unsigned flags = 0) { return {K::Separator, name, "", flags}; }
constexpr MenuItem sub(const char* name, const char* caption, unsigned flags = 0) {
    return {K::SubmenuBegin, name, caption, flags};
}
constexpr MenuItem end() { return {K::SubmenuEnd, "", "", 0}; }
constexpr MenuItem cmd(const char* name, const char* caption, unsigned flags = 0) {
    return {K::Command, name, caption, flags};
}
constexpr unsigned kRadio = kCheckable | kExclusive;

constexpr MenuItem kFile[] = {
    cmd("menuSave", "采集缓冲区全部存盘(&B)"),
    cmd("menuSaveCurrent", "当前显示内容存盘(&C)"),
    sep(),
    cmd("menuOpenRecordFile", "打开记录文件(&O)…"),
    cmd("menuExportComtrade", "导出COMTRADE(&E)…"),
    sep(),
    cmd("menuSaveAsText", "当前显示内容按文本存盘(&T)"),
    cmd("menuCopyText", "拷贝数字于剪贴板(&N)"),
    cmd("menuCopyReport", "拷贝报告于剪贴板(&R)"),
    cmd("menuCopyWave", "拷贝波形于剪贴板(&W)"),
    sep(),
    cmd("menuPrint", "打印输出(&P)"),
    cmd("menuPrinterSetup", "打印机设置(&S)"),
    sep(),
    cmd("menuExit", "退出(&X)", kWired),
};

constexpr MenuItem kAction[] = {
    cmd("menuStartMovanta", "启动%T(&S)", kWired | kCheckable),
    cmd("menuMonitor", "实时监控波形", kWired | kCheckable),
    cmd("menuTriggerFault", "手动触发记录(&T)", kWired),
    sep(),
    cmd("menuStartOscil", "启动双踪示波器(&O)", kWired | kCheckable),
    cmd("menuPause", "暂停双踪示波器(&P)", kWired | kCheckable | kHidden),
    sep(),
    cmd("menuMatlabEngine", "&MATLAB信号处理(&g)"),
    cmd("menuMatlabLib", "独立信号处理(&I)"),
};

constexpr MenuItem kFault[] = {
    cmd("menuSelectFault", "选历史数据(&S)", kCheckable),
    cmd("menuExpCondition", "试验条件输入(&C)"),
    cmd("menuSetSavePath", "设定存盘路径(&V)"),
    sep(),
    cmd("menuAnalysisFault", "故障分析(&A)"),
    cmd("menuLocate", "故障测距(&L)"),
    sep(),
    cmd("menuSearchAlgorithm", "搜索所有算法触发点(&T)"),
    cmd("menuDigiIntegrate", "数值积分与差分"),
    cmd("menuSynchron", "数据同步化处理(&Y)"),
    cmd("menuDigiFilter", "数字滤波(&F)"),
    cmd("menuCombWave", "滤序分析(&D)", kHidden),
    cmd("menuHarmonics", "谐波分析(&H)", kHidden),
    cmd("menuPower", "有功无功分析(&P)", kHidden),
};

constexpr MenuItem kView[] = {
    cmd("menuViewWave", "波形显示(&W)", kRadio | kChecked),
    cmd("menuViewText", "数字显示(&T)", kRadio),
    cmd("menuViewReport", "报告显示(&R)", kRadio),
    sep(),
    cmd("menuViewAnalog", "显示模拟量(&A)", kRadio | kChecked | kWired),
    cmd("menuViewSwitch", "显示开关量(&B)", kRadio | kWired),
    sep(),
    sub("menuViewScope", "显示方式(&M)"),
    cmd("menuScopeChannel", "单通道显示", kRadio | kWired),
    cmd("menuScopeLine", "单线路显示", kRadio | kWired),
    cmd("menuScope4", "4通道显示", kRadio | kWired),
    cmd("menuScope8", "8通道显示", kRadio | kWired),
    cmd("menuScope16", "16通道显示", kRadio | kWired),
    cmd("menuScopeAll", "全部通道显示", kRadio | kWired),
    cmd("menuScopeOverall", "模拟量与开关量全显示", kRadio | kWired),
    cmd("menuScopePage", "按页显示", kRadio | kWired),
    sep(),
    cmd("menuScopeVPage", "编辑万能页..."),
    cmd("menuVPage1", "万能页1", kRadio | kChecked),
    cmd("menuVPage2", "万能页2", kRadio),
    cmd("menuVPage3", "万能页3", kRadio),
    cmd("menuVPage4", "万能页4", kRadio),
    cmd("menuVPage5", "万能页5", kRadio),
    end(),
    sub("menuViewPhase", "相位显示"),
    cmd("menuPhaseSingle", "各相分轴显示", kRadio | kChecked | kWired),
    cmd("menuPhaseMultiple", "多相同轴显示", kRadio | kWired),
    end(),
    cmd("menuViewIn1Axial", "全部同轴显示", kCheckable | kWired),
    sep(),
    sub("", "X向缩放"),
    cmd("menuXZoom1", "X向全显示", kRadio | kChecked | kWired),
    cmd("menuXZoom2", "X向2倍展宽", kRadio | kWired),
    cmd("menuXZoom4", "X向4倍展宽", kRadio | kWired),
    cmd("menuXZoom8", "X向8倍展宽", kRadio | kWired),
    cmd("menuXZoom16", "X向16倍展宽", kRadio | kWired),
    cmd("menuXZoomAny", "显示100点", kRadio | kWired),
    cmd("menuXZoomMark", "显示两标线之间", kWired),
    cmd("menuMapToSecondDisp", "映射两标线间到第二波形窗口"),
    sep(),
    cmd("menuXScaleLarge", "X向展宽一级", kWired),
    cmd("menuXScaleCompress", "X向压缩一级", kWired),
    end(),
    sub("", "Y向放大"),
    cmd("menuYZoom1", "波形放大倍数1", kRadio | kChecked | kWired),
    cmd("menuYZoom2", "波形放大倍数2", kRadio | kWired),
    cmd("menuYZoom5", "波形放大倍数5", kRadio | kWired),
    cmd("menuYZoom10", "波形放大倍数10", kRadio | kWired),
    cmd("menuYZoom20", "波形放大倍数20", kRadio | kWired),
    cmd("menuYZoom50", "波形放大倍数50", kRadio | kWired),
    cmd("menuYZoom100", "波形放大倍数100", kRadio | kWired),
    cmd("menuYZoom200", "波形放大倍数200", kRadio | kWired),
    cmd("menuYZoom500", "波形放大倍数500", kRadio | kWired),
    cmd("menuYZoom1000", "波形放大倍数1000", kRadio | kWired),
    cmd("menuYZoom2000", "波形放大倍数2000", kRadio | kWired),
    sep(),
    cmd("menuYScaleExpand", "Y向放大一级", kWired),
    cmd("menuYScaleCompress", "Y向缩小一级", kWired),
    end(),
    cmd("menuDC", "直流显示", kRadio | kChecked | kWired),
    cmd("menuAC", "交流显示", kRadio | kWired),
    sep(),
    cmd("menuPreviousConf", "上一画面", kWired),
    cmd("menuNextConf", "下一画面", kWired),
    sub("", "波形播放"),
    cmd("menuPlayForward", "持续显示以前的波形", kWired),
    cmd("menuPlayBack", "持续显示后面的波形", kWired),
    cmd("menuSpeedPlay", "加快播放", kWired),
    cmd("menuSlowPlay", "减慢播放", kWired),
    cmd("menuPlayInterval", "播放时间间隔(500ms)", kWired),
    cmd("menuPlayInc", "每次移动整屏的1/9", kWired),
    end(),
    sep(),
    sub("", "刻度与网格"),
    cmd("menuScaleOut", "刻度在外", kCheckable),
    cmd("menuViewXScale", "详细X刻度", kCheckable | kWired),
    cmd("menuViewScaleAlways", "始终显示刻度值", kCheckable | kWired),
    cmd("menuViewGridLine", "无网格线", kCheckable | kWired),
    cmd("menuViewGridPoint", "网格虚线", kCheckable | kWired),
    cmd("menuXAxialTime", "X刻度按时间对齐", kCheckable),
    cmd("menuAbsoluteTime", "显示绝对时间", kCheckable),
    cmd("menuDispScale", "X刻度数(=5)", kWired),
    end(),
    sep("menuSpaceTrace"),
    cmd("menuViewTrace", "显示标线", kCheckable | kChecked | kWired),
    cmd("menuBGTrans", "标签透明", kCheckable | kChecked | kWired),
    cmd("menuViewV", "显示横标线", kCheckable | kWired),
    sep(),
    cmd("menuWhiteBG", "白色背景", kCheckable | kWired),
    cmd("menuWaveProp", "当前波形属性"),
    cmd("menuTopMost", "窗口置顶", kCheckable),
    sep(),
    cmd("menuViewSpectrum", "谱分析图形窗口(&L)", kHidden),
    cmd("menuViewFFT", "内置谱分析窗口"),
    cmd("menuViewComposite", "组合显示面板"),
    cmd("menuViewXY", "显示X-Y图(&X)"),
    cmd("menuViewSecondDisp", "显示第二波形显示窗口"),
    cmd("menuViewOscilTool", "示波器面板(&O)", kHidden),
};

constexpr MenuItem kSysParam[] = {
    cmd("menuADConfig", "配置AD采集板(&A)"),
    cmd("menuBusConfig", "通道属性配置(&h)"),
    cmd("menuMovantaConfig", "%T设置(&f)"),
    cmd("menuAlgorithm", "记录启动算法整定(&S)"),
    cmd("menuScheduleSave", "定时记录设定(&E)"),
    cmd("menuColor", "系统配色方案(&C)"),
    sep(),
    cmd("menuPIDConfig", "PID参数设置(&P)", kHidden),
    cmd("menuIOCtl", "发送设备专用数据(&I)"),
    cmd("menuCardSetting", "专用配置面板", kHidden),
    sep("menuSepProp", kHidden),
    cmd("menuADPropString", "采集板特性说明", kHidden),
    sep(),
    cmd("menuLoadConfig", "从文件读取配置信息(&L)"),
    cmd("menuSaveConfig", "当前配置信息存文件(&W)"),
    cmd("menuRestoreConfig", "恢复本机配置(&R)", kWired | kHidden),
    sep(),
    cmd("menuChannelCalibration", "通道校准(&B)"),
    cmd("menuIOPanel", "端口读写工具面板(&O)"),
};

constexpr MenuItem kNetwork[] = {
    cmd("menuAlone", "脱机工作(&A)", kWired | kRadio | kChecked),
    cmd("menuServer", "作为现场采集站(&S)", kWired | kRadio),
    cmd("menuClient", "作为远程控制台(&C)", kWired | kRadio),
    sep(),
    cmd("menuEnableRemote", "接收遥控指令", kWired | kCheckable),
    cmd("menuRemoteControl", "遥控对方(&R)", kWired),
};

constexpr MenuItem kHelp[] = {
    cmd("menuAbout", "关于本程序(&A)...", kWired),
};

constexpr std::array kMenus = {
    MainMenu{"menuFile", "文件(&F)", kFile},
    MainMenu{"menuAction", "动作(&A)", kAction},
    MainMenu{"menuFault", "历史数据管理(&M)", kFault},
    MainMenu{"menuView", "显示(&V)", kView},
    MainMenu{"menuSysParam", "系统参数(&P)", kSysParam},
    MainMenu{"menuNetwork", "网络(&N)", kNetwork},
    MainMenu{"menuHelp", "帮助(&H)", kHelp},
};

constexpr std::array kToolButtons = {
    ToolButton{"ToolButtonSelectFault", "打开", "打开历史文件", 0},
    ToolButton{"ToolButtonSaveCurrent", "存盘", "当前波形存盘", 0},
    ToolButton{"ToolButtonPrint", "打印", "打印", 0},
    ToolButton{"", "", "", 0},
    ToolButton{"ToolButtonStartMovanta", "启动", "启动%T", kWired | kCheckable},
    ToolButton{"ToolButtonMonitor", "监控", "实时监控波形", kWired | kCheckable},
    ToolButton{"ToolButtonTriggerFault", "触发", "手动触发记录", kWired},
    ToolButton{"ToolButtonStartOscil", "示波器", "启动示波器", kWired | kCheckable},
    ToolButton{"ToolButtonPause", "暂停", "暂停示波器", kWired | kCheckable | kHidden},
    ToolButton{"", "", "", 0},
    ToolButton{"ToolButtonPlayForward", "前翻", "持续显示以前的波形", kWired},
    ToolButton{"ToolButtonPlayBack", "后翻", "持续显示后面的波形", kWired},
    ToolButton{"ToolButtonXExpand", "X展", "X向展宽", kWired},
    ToolButton{"ToolButtonXCompress", "X缩", "X向压缩", kWired},
    ToolButton{"ToolButtonYExpand", "Y放", "Y向放大", kWired},
    ToolButton{"ToolButtonYCompress", "Y缩", "Y向缩小", kWired},
    ToolButton{"ToolButtonVPage", "万能页", "编辑万能页", 0},
    ToolButton{"ToolButton1", "刷新", "刷新波形", kWired},
};

}  // namespace

std::span<const MainMenu> mainMenus() { return kMenus; }
std::span<const ToolButton> toolButtons() { return kToolButtons; }

std::string expandCaption(const char* caption, const std::string& title) {
    std::string s = caption;
    for (std::size_t at = s.find("%T"); at != std::string::npos; at = s.find("%T", at + title.size()))
        s.replace(at, 2, title);
    return s;
}

}  // namespace movanta::app
