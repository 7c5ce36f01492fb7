// Saves a record's text table the way a person does in the window: the
// record opened, every channel on screen at X zoom 1, a value mode chosen on
// the grid's popup, "当前显示内容按文本存盘" answered with a file name. The
// interop test reads the record and the file independently and compares.
//
//   text_export_tool RECORD OUT.txt eng|direct|hex
#include <QAction>
#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../../app/recorder_program.h"
#include "../../config/ui/window_test_support.h"
#include "app/open_at_start.h"
#include "display/ui/text_views.h"

using namespace movanta;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: text_export_tool RECORD OUT eng|direct|hex\n");
        return 2;
    }
    const std::string mode = argv[3];
    const char* item = mode == "hex" ? "menuGridHex" : mode == "direct" ? "menuGridDirectValue" : "menuGridEng";
    testing::RecorderProgram p;
    if (!app::openAtStart(*p.form, *p.controller, argv[1], "")) return 1;
    p.form->resize(1000, 700);
    p.form->show();
    for (const char* name : {"menuScopeOverall", "menuXZoom1"}) p.item(name)->trigger();
    p.form->repaint();  // the traces on screen name the table's columns
    auto* action = p.form->findChild<QAction*>(item);
    if (!action) return 1;
    action->trigger();
    testing::ScriptedPrompts prompts;
    prompts.files.push_back(std::string(argv[2]));
    p.item("menuSaveAsText")->trigger();
    for (const auto& m : prompts.messages) std::fprintf(stderr, "%s\n", m.c_str());
    return std::filesystem::exists(argv[2]) && prompts.messages.empty() ? 0 : 1;
}
