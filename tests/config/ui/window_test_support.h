// What the window tests share: a window context on a fresh settings root
// that counts what the windows ask of the main window, and prompts that
// record every message and answer from a script, so that no test waits
// for a person.
#pragma once

#include <QWidget>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "../test_support.h"
#include "config/persistence.h"
#include "config/ui/form_dialog.h"
#include "config/ui/window_context.h"

namespace movanta::testing {

class TestWindowContext : public configui::WindowContext {
public:
    explicit TestWindowContext(int variant = 1)
        : m_ctx(unboundContext(variant)), m_store(m_dir.path() / "root", m_ctx.instance.settingsKeyPath()) {
        m_store.load();
        config::loadAll(m_store, cfg, m_ctx);
    }

    config::Configuration& configuration() override { return cfg; }
    base::SettingsStore& store() override { return m_store; }
    const config::LoadContext& loadContext() const override { return m_ctx; }
    const std::string& programDir() const override { return m_programDir; }
    QWidget* mainWindow() override { return &m_window; }
    bool runActive() const override { return running; }
    int networkMode() const override { return network; }
    bool borrowed() const override { return isBorrowed; }
    void borrow() override {
        ++borrows;
        isBorrowed = true;
    }
    bool configLocked() const override { return locked; }
    bool saveSettings() override {
        ++saves;
        if (isBorrowed) return true;
        config::saveAll(m_store, cfg, m_ctx);
        return m_store.save();
    }
    void dropView() override { ++drops; }
    void rebuildView() override { ++rebuilds; }
    void postNotice(const std::string& text) override { notices.push_back(text); }
    void appendLog(const std::string& line) override { log.push_back(line); }
    std::string shownRecordFile() const override { return shownRecord; }
    recording::ShownData& shownData() override { return shown; }
    void showStoredRecord(recording::HistoryRecord record, recording::ShownSource source,
                          const std::string& file) override {
        if (source != recording::ShownSource::Fault) borrow();
        shown.show(std::move(record), source, file);
    }
    void shownDataChanged() override { ++shownChanges; }

    /// The settings file as it is on disk now.
    std::string settingsFile() const {
        std::ifstream in(m_store.filePath());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const std::filesystem::path& folder() const { return m_dir.path(); }
    config::LoadContext& loadContextToChange() { return m_ctx; }

    config::Configuration cfg;
    bool running = false, locked = false, isBorrowed = false;
    int network = 0;
    int saves = 0, drops = 0, rebuilds = 0, borrows = 0;
    std::vector<std::string> notices, log;
    std::string shownRecord;
    recording::ShownData shown;
    int shownChanges = 0;

private:
    TempDir m_dir;
    config::LoadContext m_ctx;
    base::SettingsStore m_store;
    std::string m_programDir = m_dir.path().string() + "/";
    QWidget m_window;
};

/// Prompts that answer from a script. Unscripted questions are answered
/// yes/OK, unscripted file choosers and input boxes are cancelled.
class ScriptedPrompts : public configui::Prompts {
public:
    ScriptedPrompts() { configui::Prompts::install(this); }
    ~ScriptedPrompts() override { configui::Prompts::install(nullptr); }

    void message(QWidget*, const std::string& text, const std::string& caption) override {
        messages.push_back(caption + ": " + text);
    }
    bool okCancel(QWidget*, const std::string& text, const std::string& caption) override {
        questions.push_back(caption + ": " + text);
        return answer();
    }
    bool yesNo(QWidget*, const std::string& text, const std::string& caption, bool) override {
        questions.push_back(caption + ": " + text);
        return answer();
    }
    std::optional<std::string> openFile(QWidget*, const std::string& title, const std::string&,
                                        const std::string&) override {
        titles.push_back(title);
        return next(files);
    }
    std::optional<std::string> saveFile(QWidget*, const std::string& title, const std::string&, const std::string&,
                                        const std::string&) override {
        titles.push_back(title);
        return next(files);
    }
    std::optional<std::string> chooseFolder(QWidget*, const std::string& title, const std::string&) override {
        titles.push_back(title);
        return next(files);
    }
    std::optional<std::string> inputText(QWidget*, const std::string& title, const std::string&,
                                         const std::string&) override {
        titles.push_back(title);
        return next(texts);
    }

    std::vector<std::string> messages, questions, titles;
    std::deque<bool> answers;
    std::deque<std::optional<std::string>> files, texts;

private:
    bool answer() {
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    static std::optional<std::string> next(std::deque<std::optional<std::string>>& q) {
        if (q.empty()) return std::nullopt;
        auto v = q.front();
        q.pop_front();
        return v;
    }
};

}  // namespace movanta::testing
