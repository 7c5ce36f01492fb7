// The X-Y display beside the real main window on the simulated source: the
// picture of two sine phases is an ellipse, the cross cursor reads
// engineering units, an oscilloscope run plots trace 2 against trace 1, and
// the window's settings survive the program's end and a restart.
#include <QAction>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include "../../app/recorder_program.h"
#include "../../config/ui/dialog_input.h"
#include "display/ui/aux_windows.h"
#include "display/ui/form_xy_display.h"
#include "display/ui/waveform_view.h"

using namespace movanta;
using display::XYPoint;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

/// The program as `main` puts it together, with the X-Y window beside it.
struct XYProgram {
    explicit XYProgram(const std::string& settings = {},
                       const std::function<void(config::Configuration&)>& adjust = {})
        : p(settings, adjust), xy(*p.form, p.form.get()) {
        display::registerXYCommand(xy, p.form->commands());
        aux.add(&xy, [this] { return xy.settings().IdAutoView != 0; });
        xy.follow(p.form->waveformView());
        QObject::connect(p.form.get(), &app::TFormMain::housekeepingTick, &aux,
                         &display::AuxWindows::housekeepingTick);
        QObject::connect(p.form.get(), &app::TFormMain::closing, &aux, &display::AuxWindows::programClosing);
        p.form->refreshCommandStates();  // the start-up's tick ran before the window's command was added
        p.form->resize(900, 600);
        p.form->show();
    }
    /// Display ticks up to and including the next housekeeping tick.
    void secondPasses() {
        for (int i = 0; i < 10; ++i) p.controller->onTimer2();
    }
    /// Enough blocks to fill the whole ring.
    void fillRing() { p.blocks(p.controller->buffers().geometry().ringBlocks + 1); }
    QImage picture() { return xy.findChild<QWidget*>("PaintBoxXY")->grab().toImage(); }
    QColor schemeColour(int entry) const {
        const uint32_t c = p.state->configuration().channels.colors.rows[0][entry];
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }

    testing::RecorderProgram p;
    display::AuxWindows aux;
    display::TFormXYDisplay xy;
};

/// The best conic a x² + b xy + c y² + d x + e y = 1 through points taken
/// about their mean, by least squares on the normal equations.
struct Conic {
    double a = 0, b = 0, c = 0, d = 0, e = 0;
    double mx = 0, my = 0;
    bool ellipse() const { return b * b - 4 * a * c < 0; }
    /// Distance of a point from the curve, to first order: |F| / |∇F|.
    double distance(double x, double y) const {
        x -= mx;
        y -= my;
        const double f = a * x * x + b * x * y + c * y * y + d * x + e * y - 1;
        const double gx = 2 * a * x + b * y + d, gy = b * x + 2 * c * y + e;
        return std::abs(f) / std::max(1e-12, std::hypot(gx, gy));
    }
};

Conic fitConic(const std::vector<XYPoint>& pts) {
    Conic k;
    for (const XYPoint& q : pts) {
        k.mx += q.x;
        k.my += q.y;
    }
    k.mx /= pts.size();
    k.my /= pts.size();
    double m[5][6] = {};
    for (const XYPoint& q : pts) {
        const double x = q.x - k.mx, y = q.y - k.my;
        const double row[5] = {x * x, x * y, y * y, x, y};
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) m[i][j] += row[i] * row[j];
            m[i][5] += row[i];
        }
    }
    for (int col = 0; col < 5; ++col) {  // Gauss-Jordan with partial pivoting
        int piv = col;
        for (int r = col + 1; r < 5; ++r)
            if (std::abs(m[r][col]) > std::abs(m[piv][col])) piv = r;
        std::swap(m[col], m[piv]);
        for (int r = 0; r < 5; ++r) {
            if (r == col) continue;
            const double f = m[r][col] / m[col][col];
            for (int j = col; j < 6; ++j) m[r][j] -= f * m[col][j];
        }
    }
    k.a = m[0][5] / m[0][0];
    k.b = m[1][5] / m[1][1];
    k.c = m[2][5] / m[2][2];
    k.d = m[3][5] / m[3][3];
    k.e = m[4][5] / m[4][4];
    return k;
}

struct Extent {
    int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
};
Extent extentOf(const std::vector<XYPoint>& pts) {
    Extent e;
    for (const XYPoint& q : pts) {
        e.x0 = std::min(e.x0, q.x);
        e.x1 = std::max(e.x1, q.x);
        e.y0 = std::min(e.y0, q.y);
        e.y1 = std::max(e.y1, q.y);
    }
    return e;
}

/// The points lie on one ellipse that spans about `shareX` of the plot's
/// width and `shareY` of its height.
void expectEllipse(const std::vector<XYPoint>& pts, const display::XYGeometry& g, double shareX, double shareY) {
    QVERIFY(pts.size() > 100);
    const Conic k = fitConic(pts);
    QVERIFY(k.ellipse());
    double worst = 0;
    for (const XYPoint& q : pts) worst = std::max(worst, k.distance(q.x, q.y));
    QVERIFY2(worst < 1.5, qPrintable(QString("a point lies %1 px off the ellipse").arg(worst)));
    const Extent e = extentOf(pts);
    QVERIFY(std::abs((e.x1 - e.x0) - shareX * g.W) < 0.05 * g.W);
    QVERIFY(std::abs((e.y1 - e.y0) - shareY * g.H) < 0.05 * g.H);
}

/// The number in a cursor label "X: 12.345kV".
double readout(const std::string& text) { return std::stod(text.substr(3)); }

std::string settingsText(const testing::RecorderProgram& p) {
    std::ifstream in(p.dir.path() / "root" / "SOFTWARE" / "Movanta.reg");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

class XYDisplayTest : public QObject {
    Q_OBJECT
private slots:
    void ellipseOfTheThreePhaseSource();
    void oscilloscopePlotsTrace2AgainstTrace1();
    void settingsAfterExitAndReopenedAfterRestart();
};

void XYDisplayTest::ellipseOfTheThreePhaseSource() {
    XYProgram x({}, [](config::Configuration& c) {
        for (int i = 0; i < 2; ++i) {
            c.channels.analog[i].ChnName = i == 0 ? "Ua" : "Ub";
            c.channels.analog[i].ChnUnits = "kV";
            c.channels.analog[i].ChnCoeA = 0.0f;
            c.channels.analog[i].ChnCoeB = 100.0f;
        }
    });
    QCOMPARE(x.xy.objectName(), u("FormXYDisplay"));
    QCOMPARE(x.xy.windowTitle(), u("X-Y图"));
    // The first four channels on screen (three sine phases and a saw-tooth),
    // magnified ten times so that the ±5 % sines fill half the plot.
    x.p.item("menuStartMovanta")->trigger();
    x.p.item("menuScope4")->trigger();
    x.p.item("menuYZoom10")->trigger();
    x.p.item("menuViewXY")->trigger();
    QVERIFY(x.xy.isVisible());
    x.fillRing();
    QCOMPARE(x.xy.source().channels, (std::vector<int32_t>{0, 1, 2, 3}));
    QCOMPARE(x.xy.curves().size(), 3u);
    const auto& vs = x.p.form->waveformView()->viewState();
    QCOMPARE(x.xy.curves()[0].size(), static_cast<std::size_t>(vs.displayWidth));
    // Ub against Ua and Uc against Ua: phases a third of a cycle apart draw ellipses.
    const display::XYGeometry g = x.xy.geometry();
    expectEllipse(x.xy.curves()[0], g, 0.5, 0.5);
    expectEllipse(x.xy.curves()[1], g, 0.5, 0.5);

    // On the picture: Ub's curve in the colour the main view gives its
    // trace (display position 1: scheme entry 5), and nowhere else (the
    // curves drawn after it cover much of it).
    const QImage shot = x.picture();
    const QColor ub = x.schemeColour(5);
    const Conic k = fitConic(x.xy.curves()[0]);
    const QFontMetrics fm(x.xy.font());
    int near = 0, off = 0;
    for (int py = 0; py < shot.height(); ++py)
        for (int px = 0; px < shot.width(); ++px) {
            if (shot.pixelColor(px, py) != ub) continue;
            if (py < g.T + 4 + 3 * fm.height() && px < g.L + 60) continue;  // the Y names
            if (py > g.T + g.H) continue;                                    // the X caption
            (k.distance(px - g.L, py - g.T) < 2.0 ? near : off) += 1;
        }
    QVERIFY2(near > 20 && off == 0, qPrintable(QString("%1 near, %2 off").arg(near).arg(off)));
    testing::keepShot(x.xy, u("FormXYDisplay"));

    // The cross cursor reads engineering units: 100 kV per volt at the input,
    // one division 2 / 10 V, the plot ±5 divisions.
    x.xy.findChild<QAction*>("menuInstCross")->trigger();
    QWidget* box = x.xy.findChild<QWidget*>("PaintBoxXY");
    struct Case {
        QPoint at;
        double x, y;  // kV
    };
    const int cx = g.L + g.W / 2, cy = g.T + g.H / 2;
    const auto kV = [&](QPoint at) {  // 100 kV/V × 5 divisions × 0.2 V × the fraction from the centre
        return Case{at, 100 * 5 * 0.2 * (at.x() - g.L - g.W / 2.0) / g.W,
                    -100 * 5 * 0.2 * (at.y() - g.T - g.H / 2.0) / g.H};
    };
    for (const Case& c : {kV({cx + g.W / 4, cy}), kV({cx - g.W / 8, cy - g.H / 3}), Case{{9999, -9999}, 50, 50},
                          Case{{-9999, 9999}, -50, -50}}) {
        QTest::mousePress(box, Qt::LeftButton, {}, c.at);
        QTest::mouseRelease(box, Qt::LeftButton, {}, c.at);
        const auto& t = x.xy.cursorTexts();
        QVERIFY(t[0].starts_with("X: ") && t[0].ends_with("kV") && t[1].starts_with("Y: ") && t[1].ends_with("kV"));
        QVERIFY2(std::abs(readout(t[0]) - c.x) < 0.0006 && std::abs(readout(t[1]) - c.y) < 0.0006,
                 (t[0] + " " + t[1]).c_str());
    }
    QCOMPARE(x.xy.cursorTexts()[0], std::string("X: -50.000kV"));
    // The cursor is drawn in red across the plot, beyond the curves.
    QTest::mousePress(box, Qt::LeftButton, {}, {cx, cy});
    const QImage cross = x.picture();
    auto redNear = [&](int px, int py) {
        for (int d = -1; d <= 1; ++d)
            if (cross.pixelColor(px, py + d) == QColor(Qt::red) || cross.pixelColor(px + d, py) == QColor(Qt::red))
                return true;
        return false;
    };
    for (int f = 1; f < 10; ++f) {
        QVERIFY(redNear(g.L + g.W * f / 10, cy));
        QVERIFY(redNear(cx, g.T + g.H * f / 10));
    }
    testing::keepShot(x.xy, u("FormXYDisplayCursor"));
}

void XYDisplayTest::oscilloscopePlotsTrace2AgainstTrace1() {
    XYProgram x(R"([OscilTool]
"ChnAd1"=dword:00000001
"ChnAD2"=dword:00000000
"YZoom1"=dword:0000000a
"YZoom2"=dword:00000005
)");
    x.p.item("menuStartOscil")->trigger();
    x.p.item("menuXZoom1")->trigger();  // the whole block: one and a half cycles
    x.p.item("menuViewXY")->trigger();
    x.p.blocks(3);
    // X is trace 1's channel, Y trace 2's, each with its trace's zoom.
    QCOMPARE(x.xy.source().channels, (std::vector<int32_t>{1, 0}));
    QVERIFY(x.xy.source().x.oscilloscope);
    QCOMPARE(x.xy.source().x.zoom, 10.0);
    QCOMPARE(x.xy.source().y.zoom, 5.0);
    const display::XYGeometry g = x.xy.geometry();
    QCOMPARE(x.xy.curves().size(), 1u);
    QCOMPARE(x.xy.curves()[0].size(), static_cast<std::size_t>(x.p.state->configuration().card.NumSamp));
    // Half the zoom on Y: the ellipse spans half the plot across and a quarter up and down.
    expectEllipse(x.xy.curves()[0], g, 0.5, 0.25);
    // Trace 2's curve colour (scheme entry 5) on the picture.
    const QImage shot = x.picture();
    const XYPoint first = x.xy.curves()[0][1];
    QCOMPARE(shot.pixelColor(g.L + first.x, g.T + first.y), x.schemeColour(5));
    testing::keepShot(x.xy, u("FormXYDisplayOscil"));

    // Paused, trace 1's offset moves the picture left by W × offset / (5000 / zoom).
    x.p.item("menuPause")->trigger();
    x.p.blocks(1);
    const std::vector<XYPoint> before = x.xy.curves()[0];
    x.p.form->findChild<QScrollBar*>("VScrollBarYOffset1")->setValue(100);
    QTest::qWait(250);  // the view's next redraw
    const std::vector<XYPoint>& after = x.xy.curves()[0];
    QCOMPARE(after.size(), before.size());
    const int shift = g.W * 100 / (5000 / 10);
    for (std::size_t i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].y, before[i].y);
        QCOMPARE(after[i].x, std::max(0, before[i].x - shift));
    }
    // Its offset also moves the X centre value: 0.002 V per unit.
    x.xy.findChild<QAction*>("menuInstCross")->trigger();
    QTest::mousePress(x.xy.findChild<QWidget*>("PaintBoxXY"), Qt::LeftButton, {},
                      QPoint(g.L + g.W / 2, g.T + g.H / 2));
    QVERIFY(std::abs(readout(x.xy.cursorTexts()[0]) - 0.2) < 0.002);
    x.xy.findChild<QAction*>("menuWhiteBG")->trigger();
    testing::keepShot(x.xy, u("FormXYDisplayOscilWhite"));
}

void XYDisplayTest::settingsAfterExitAndReopenedAfterRestart() {
    std::string stored;
    {
        XYProgram x;
        // The stored top-most value is the inverse of the item's check.
        QVERIFY(x.xy.findChild<QAction*>("menuTopMost")->isChecked());
        QVERIFY(x.xy.findChild<QAction*>("menuAutoView")->isChecked());
        for (const char* item : {"menuTopMost", "menuScatter", "menuWhiteBG", "menuInstCross"})
            x.xy.findChild<QAction*>(item)->trigger();
        x.p.item("menuViewXY")->trigger();
        x.p.form->close();
        stored = settingsText(x.p);
    }
    for (const char* line : {"\"XYDispTopMost\"=dword:00000001", "\"IdAutoView\"=dword:00000001",
                             "\"IdScatter\"=dword:00000001", "\"IdWhiteBG\"=dword:00000001",
                             "\"IdInstCross\"=dword:00000001", "\"FormXYDisp_Width\""})
        QVERIFY2(stored.find(line) != std::string::npos, line);

    // A restart on those settings: hidden at first, open after the first second.
    struct Case {
        bool autoView;
        bool reopened;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        std::string text = stored;
        const std::string on = "\"IdAutoView\"=dword:00000001";
        if (!c.autoView) text.replace(text.find(on, text.find("[XYDisplay]")), on.size(), "\"IdAutoView\"=dword:00000000");
        XYProgram x(text);
        QVERIFY(!x.xy.isVisible());
        QCOMPARE(x.xy.findChild<QAction*>("menuScatter")->isChecked(), true);
        QCOMPARE(x.xy.findChild<QAction*>("menuWhiteBG")->isChecked(), true);
        QCOMPARE(x.xy.findChild<QAction*>("menuTopMost")->isChecked(), false);
        QCOMPARE(x.xy.topMost(), false);
        x.secondPasses();
        QCOMPARE(x.xy.isVisible(), c.reopened);
    }
}

QTEST_MAIN(XYDisplayTest)
#include "xy_display_test.moc"
