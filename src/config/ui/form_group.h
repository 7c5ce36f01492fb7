// The group dialog "通道组设置": channel counts, line frequency, ambient
// temperature and pages, and the way into the analog channel and switch
// channel dialogs. It works on a copy of the configuration that those two
// dialogs edit as well; OK hands the copy over, Cancel drops it.
#pragma once

#include <memory>

#include "config/settings.h"
#include "config/ui/form_dialog.h"

class QLineEdit;
class QPushButton;

namespace movanta::configui {

class CommandRegistry;
class TFormBin;
class TFormChannel;

class TFormGroup : public TFormDialog {
    Q_OBJECT
public:
    explicit TFormGroup(WindowContext& ctx, QWidget* parent = nullptr);
    ~TFormGroup() override;

    /// Fills the fields from the configuration in force and shows the dialog
    /// (modal to the main window); brings it forward when it is already open.
    void openDialog();

    /// The copy the dialog and its channel and switch dialogs edit.
    const config::Configuration& working() const { return *m_work; }
    TFormChannel* channelDialog() const { return m_channel; }
    TFormBin* switchDialog() const { return m_bin; }

private:
    void fill();
    void refreshHints();
    void storeTypedPages();
    void onOk();
    void onAnalog();
    void onBinary();
    void afterClose(int result);

    std::unique_ptr<config::Configuration> m_work;
    int32_t m_analogBefore = 0;
    int32_t m_switchBefore = 0;

    QLineEdit* m_group = nullptr;
    QLineEdit* m_analog = nullptr;
    QLineEdit* m_binary = nullptr;
    QLineEdit* m_acFrq = nullptr;
    QLineEdit* m_envTemp = nullptr;
    QLineEdit* m_totalPages = nullptr;
    QLineEdit* m_sampPerPeriod = nullptr;
    QPushButton* m_ok = nullptr;
    TFormChannel* m_channel = nullptr;
    TFormBin* m_bin = nullptr;
};

/// `menuBusConfig` "通道属性配置(&h)" opens the group dialog; it may always be
/// opened, its OK follows the run state and the configuration lock.
void registerGroupWindows(WindowContext& ctx, CommandRegistry& reg);

}  // namespace movanta::configui
