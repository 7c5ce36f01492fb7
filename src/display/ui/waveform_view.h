// The waveform picture: `paintWaveforms` draws the current view into any
// QPainter (the window's bitmap, a printer page, an SVG generator), and
// `WaveformView` is the main window's paint box around it, with the two
// marks drawn over the picture, their labels `Label_Mark1`/`Label_Mark2`
// and the popup menus of the marks and of the picture.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "config/settings.h"
#include "display/band_layout.h"
#include "display/decimation.h"
#include "display/mark_overlay.h"
#include "display/marks.h"
#include "display/view_model.h"

class QLabel;
class QMenu;
class QPaintDevice;
class QPainter;

namespace movanta::configui {
class WindowContext;
}

namespace movanta::display {

struct RenderInput {
    const config::Configuration* config = nullptr;
    const ViewModel* view = nullptr;
    bool colour = true;     // colour drawing; false draws black on white
    qreal penWidth = 1.0;   // trace pen width on printer pages and SVG
    int tailMarkCount = 0;  // frames at the screen's end marked in the scale strip
    QFont font;
    /// Set during the oscilloscope's layout: the picture is the two traces
    /// these settings describe (screen, printer and SVG alike).
    const config::OscilSettings* oscil = nullptr;
    /// The label of the trigger page in page mode.
    QString triggerPageTitle = QStringLiteral("触发");
};

/// Reusable work space of the drawing, so that a redraw allocates nothing
/// once it has run at a size.
struct RenderScratch {
    Decimation analog, binary;
    std::vector<QLine> lines;
    std::vector<QPoint> points;
    std::vector<QPoint> dots;  // of a dotted grid line
};

/// Draws the view into `rect`. Never reads outside the view buffer's words,
/// whatever its header says. Returns the channels drawn.
DisplayedChannels paintWaveforms(QPainter& p, QRect rect, const RenderInput& in,
                                 RenderScratch* scratch = nullptr);

/// The margins of a picture `size` pixels large drawn in `font` on `dev`:
/// S (left), U (top) and the plot's width W and height V.
struct PictureMargins {
    int S = 4, U = 2, W = 0, V = 0;
};
PictureMargins pictureMargins(QSize size, const ViewState& s, const config::ChannelModel& model,
                              const QFont& font, QPaintDevice* dev);

/// The oscilloscope's picture: its X scale, Y labels and grid, the traces in
/// use, the detail, sum and difference traces. `paintWaveforms` hands every
/// request with `in.oscil` set to it.
DisplayedChannels paintOscilloscope(QPainter& p, QRect rect, const RenderInput& in);

/// What the marks ask of the window around the view.
struct MarkHooks {
    /// The run state, live monitoring, the parent and place of the speed
    /// dialog; without it the labels show as if no run were active and the
    /// speed dialog is not asked.
    configui::WindowContext* context = nullptr;
    /// Posts the time-difference notice (deferred, status bar).
    std::function<void(const std::string&)> notice;
    /// Runs a background popup item that belongs to the window (scope
    /// modes, scale switches, the current channels' properties).
    std::function<void(const std::string&)> command;
    /// The algorithm picker for type 14, preset to `proposed`; nothing when
    /// cancelled. Without one the mark keeps its algorithm.
    std::function<std::optional<int>(int proposed)> chooseAlgorithm;
};

class WaveformView : public QWidget {
    Q_OBJECT
public:
    explicit WaveformView(QWidget* parent = nullptr);
    ~WaveformView() override;

    /// The configuration whose channel model, card codes and colours are used.
    void setConfiguration(const config::Configuration* c);
    /// Shows a new buffer (the words stay owned by the caller) and rebuilds the view.
    void setBuffer(const ViewBuffer& b);
    void clearBuffer();

    ViewModel& viewModel() { return m_model; }
    ViewState& viewState() { return m_model.state(); }
    const ViewState& viewState() const { return m_model.state(); }

    /// Raises the repaint request; the picture is redrawn at most once per 100 ms.
    void requestRepaint();
    /// Redraws now when a repaint is requested (the display timer's entry).
    void refreshIfRequested();
    /// Redraws now.
    void refresh();

    /// Pixel columns of the plot at the view's present size (the width the
    /// X divisions are limited by).
    int plotWidth() const;

    /// The oscilloscope's drawing with these settings (null: the
    /// recorder's); `lockActive` says when the phase lock moves the screen
    /// before a drawing (an unpaused oscilloscope run).
    void setOscilloscope(const config::OscilSettings* s, std::function<bool()> lockActive = {});
    const config::OscilSettings* oscilloscope() const { return m_oscil; }

    /// The label of the trigger page in page mode ("触发" unless set).
    void setTriggerPageTitle(const QString& title) { m_triggerPageTitle = title; }

    const DisplayedChannels& displayedChannels() const { return m_displayed; }
    /// The waveform picture as last drawn, without the marks.
    const QImage& picture() const { return m_image; }
    /// How many times the waveforms were drawn (the marks never draw them).
    int64_t pictureCount() const { return m_pictures; }

    // ------------------------------------------------------------ marks
    void setMarkHooks(MarkHooks hooks);
    const MarkHooks& markHooks() const { return m_hooks; }
    /// Where the types 13 and 14 get the verdicts of the trigger algorithms;
    /// empty, they read "未知".
    void setAlgorithmVerdicts(AlgorithmVerdicts verdicts) { m_verdicts = std::move(verdicts); }
    const MarkState& marks() const { return m_marks; }
    /// Takes the marks' settings (types as stored; `restoreMarkTypes` sets
    /// them up as the start-up does) and captions the parameter items.
    void setMarks(const MarkState& marks);
    /// The start-up restoration of the stored mark types: each type's
    /// command is run without its prompt.
    void restoreMarkTypes();
    /// Runs a mark command by its item's name: `menuViewTrace`(`P`),
    /// `menuBGTrans`, `menuViewV`, `menuChangeYellowMark`,
    /// `menuChangeRedMark`, `menuMarkTimeOrig1`/`2` and the type items of
    /// both mark popups. False for any other name.
    bool runMarkCommand(const std::string& name);
    /// Sets mark `mark`'s type as its popup item does: asks for the type's
    /// parameter (not while `startup`), sets the type, checks its item and
    /// draws the marks again.
    void chooseMarkType(int mark, int32_t type, bool startup = false);
    /// Draws the marks again over the picture as it is (the run state or a
    /// mark changed); the waveforms are not drawn.
    void updateOverlay();
    /// The marks' paint box: the picture's size and the renderer's margins.
    OverlayGeometry overlayGeometry() const;
    const MarkOverlay& overlay() const { return m_overlay; }
    QLabel* markLabel(int mark) const { return m_labels[mark == 2 ? 1 : 0]; }
    /// Top row of mark `mark`'s label on the picture (−1 before it was placed).
    int labelTop(int mark) const { return m_labelTops[mark == 2 ? 1 : 0]; }

    /// Shows `page` (a printed page) over the plot until the next redraw:
    /// the plot mid-grey, the page white and stretched over the whole plot,
    /// or over the largest centred rectangle of its shape when `keepAspect`.
    void showPagePreview(const QImage& page, bool keepAspect);
    bool previewShown() const { return !m_preview.isNull(); }
    QMenu* markMenu(int mark) const { return m_markMenus[mark == 2 ? 1 : 0]; }
    /// The popup menu of the picture (right button on the waveforms).
    QMenu* backgroundMenu() const { return m_backgroundMenu; }

signals:
    /// A mark switch (shown, transparent labels, horizontal lines) changed:
    /// the main menu's items follow.
    void markSwitchesChanged();
    /// A new picture was drawn (the text grid follows it).
    void refreshed();
    /// The view took another buffer or let go of it. Emitted before the
    /// caller frees the words it held, so that other views onto the same
    /// words can let go of them in time.
    void bufferChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMarkWidgets();
    MarkInputs markInputs() const;
    /// The overlay after a change; `markEdited` when the user moved or
    /// retyped a mark (the notice is posted even when it reads as before).
    /// A drag places mark `dragMark`'s label at the mouse row `dragRow`;
    /// `dragStep` when only that mark moved since the last overlay.
    void redrawOverlay(bool markEdited, int dragMark = 0, int dragRow = 0, bool dragStep = false);
    /// Posts the overlay's notice when it is new or a mark was edited.
    void postNotice(bool markEdited);
    /// The area the overlay `o` covers on the widget.
    QRegion overlayRegion(const MarkOverlay& o) const;
    void placeLabels(int dragMark, int dragRow);
    void paintOverlay(QPainter& p) const;
    void syncMarkItems();
    void openMarkMenu(int mark, QPoint global);
    void askMarkParameter(int mark, int32_t type);

    const config::Configuration* m_config = nullptr;
    ViewModel m_model;
    QImage m_image;
    QImage m_preview;  // a print preview page over the plot until the next redraw
    bool m_previewAspect = false;
    QTimer m_timer;
    RenderScratch m_scratch;
    DisplayedChannels m_displayed;
    const config::OscilSettings* m_oscil = nullptr;
    std::function<bool()> m_lockActive;
    int64_t m_pictures = 0;
    QString m_triggerPageTitle = QStringLiteral("触发");
    OverlayGeometry m_geometry;  // of the picture as last drawn

    MarkState m_marks;
    MarkHooks m_hooks;
    AlgorithmVerdicts m_verdicts;
    MarkOverlay m_overlay;
    std::string m_lastNotice;
    std::array<QLabel*, 2> m_labels{};
    std::array<int, 2> m_labelTops{-1, -1};   // top of each label; −1 until first placed
    std::array<QRect, 2> m_textRects;         // where each mark text goes
    std::array<QMenu*, 2> m_markMenus{};
    QMenu* m_backgroundMenu = nullptr;
};

}  // namespace movanta::display
