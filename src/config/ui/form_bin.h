// The switch channel dialog "开关量设置": one grid row per switch channel with
// its name, start flag, record times, page, compression and height share.
// The column widths are kept under `\FormSize` as "FormBin_GridColWidth" + i.
#pragma once

#include "config/settings.h"
#include "config/ui/form_dialog.h"

class QPushButton;
class QTableWidget;

namespace movanta::configui {

class TFormBin : public TFormDialog {
    Q_OBJECT
public:
    explicit TFormBin(WindowContext& ctx, QWidget* parent = nullptr);

    /// Shows switch channels 0..count−1 of `cfg` (modal to its parent); OK
    /// writes them back into `cfg`, which must outlive the dialog.
    void openFor(config::Configuration& cfg, int count);

protected:
    void done(int result) override;

private:
    void onDoubleClick(int row, int column);
    void onOk();

    config::Configuration* m_cfg = nullptr;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace movanta::configui
