// The graph options dialog `TFormGraphType` ("图形格式选项"): whether a copy
// of a picture is a vector picture (SVG here) or the screen bitmap, its size,
// colour, X divisions, line width, background and marks. The values live in
// the configuration's print options (`\Color`); the custom size lasts for
// the program run only. Any window that copies a picture can use it.
#pragma once

#include <QSize>

#include <functional>

#include "config/ui/form_dialog.h"
#include "display/print_pages.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace movanta::display {

class TFormGraphType : public configui::TFormDialog {
    Q_OBJECT
public:
    struct Hooks {
        QSize screenSize;                          // the plot's size on screen
        std::function<QSize()> printerPageSize;    // the printer page in pixels
        /// Draws the picture with these options over the plot of the window
        /// the dialog serves.
        std::function<void(const GraphOptions&)> preview;
    };

    explicit TFormGraphType(configui::WindowContext& ctx, QWidget* parent = nullptr);

    /// Before showing: the caption ("图形格式选项-" + what is copied) and
    /// the window's hooks; the fields show the stored options.
    void prepare(const QString& caption, Hooks hooks);

    /// The options as the dialog shows them now, normalised.
    GraphOptions typed() const;
    /// The options last applied with OK (the stored ones).
    GraphOptions options() const;
    /// Stores `g` as the configuration's options (the size for this run).
    void store(const GraphOptions& g);
    /// The picture size the options ask for.
    QSize pictureSize(const GraphOptions& g) const;

    void ButtonPreviewClick();

private:
    void build();
    void loadFields();
    void followChoices();

    Hooks m_hooks;
    QSize m_custom{100, 100};
    QRadioButton *m_bitmap = nullptr, *m_metafile = nullptr;
    QRadioButton *m_screen = nullptr, *m_printerPage = nullptr, *m_userSize = nullptr;
    QRadioButton *m_colour = nullptr, *m_mono = nullptr;
    QLineEdit *m_width = nullptr, *m_height = nullptr, *m_scaleNum = nullptr, *m_lineWidth = nullptr;
    QCheckBox *m_bg = nullptr, *m_includeInst = nullptr;
    QWidget *m_sizeGroup = nullptr, *m_colourGroup = nullptr;
};

}  // namespace movanta::display
