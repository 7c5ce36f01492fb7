// Unit signs ("℃", "μ", "Ω", "°", "±", "²") in every font the program
// draws with: the window font, the printer and waveform fonts from the
// settings (named or left empty), on a bitmap, in an SVG copy read back,
// on a printed PDF page rasterised again, and in the waveform picture's
// SVG, whose texts name the fonts a viewer draws them with.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include "app/form_main.h"
#include "config/persistence.h"
#include "display/record_view.h"
#include "display/ui/picture_clipboard.h"
#include "display/ui/wave_print.h"

using namespace movanta;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

/// Dark pixels of `image` (drawn black on white).
int inked(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
    return n;
}

/// `sign` in `font`'s families and style, large enough that a thin sign
/// still leaves dark pixels.
void drawSign(QPainter& p, QFont font, const QString& sign) {
    p.fillRect(0, 0, 120, 80, Qt::white);
    font.setPixelSize(40);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(10, 60, sign);
}

QImage onBitmap(const QFont& font, const QString& sign) {
    QImage image(120, 80, QImage::Format_RGB32);
    QPainter p(&image);
    drawSign(p, font, sign);
    return image;
}

/// The picture as its SVG copy, read back and drawn into a bitmap.
QImage throughSvg(const QFont& font, const QString& sign) {
    const QByteArray svg =
        display::pictureSvg(QSize(120, 80), [&](QPainter& p, QSize) { drawSign(p, font, sign); });
    QSvgRenderer renderer(svg);
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    renderer.render(&p);
    return image;
}

config::FontSpec fontNamed(const char* name, int size) {
    config::FontSpec f;
    f.name = name;
    f.size = size;
    return f;
}

/// A text page printed into a PDF, as a grey bitmap at 40 dots per inch.
QImage printedPage(const QString& dir, const QString& name, const QStringList& lines,
                   QString* text) {
    const QString pdf = dir + "/" + name + ".pdf";
    {
        QPdfWriter writer(pdf);
        display::setupPdfPage(writer);
        const QFont font = display::settingsFont({}, config::kDefaultPrinterFontSize);
        if (display::paintTextJob(writer, lines, u("测量值"), {}, font, 45000.5) != 1) return {};
    }
    QProcess::execute(u("pdftoppm"), {u("-r"), u("40"), u("-gray"), u("-png"), u("-singlefile"),
                                      pdf, dir + "/" + name});
    QProcess p;
    p.start(u("pdftotext"), {pdf, u("-")});
    p.waitForFinished(30000);
    *text = QString::fromUtf8(p.readAllStandardOutput());
    return QImage(dir + "/" + name + ".png");
}

/// With MOVANTA_SHOTS: the picture to look at.
void keepPicture(const QImage& image, const QString& name) {
    if (const QString shots = qEnvironmentVariable("MOVANTA_SHOTS"); !shots.isEmpty())
        image.save(shots + "/" + name + ".png");
}

}  // namespace

class UnitSignsTest : public QObject {
    Q_OBJECT
private slots:
    void everyDrawingFontInksTheSign_data();
    void everyDrawingFontInksTheSign();
    void printedPageShowsTheSign();
    void waveformSvgNamesFontsThatDrawTheUnits();
};

void UnitSignsTest::everyDrawingFontInksTheSign_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<bool>("svg");
    const QList<std::pair<const char*, QFont>> fonts{
        {"window", app::TFormMain::appFont()},
        {"printer, unnamed", display::settingsFont({}, config::kDefaultPrinterFontSize)},
        {"waveform, named", display::settingsFont(fontNamed(config::kDefaultFontName, 9), 12)},
    };
    for (const char* sign : {"℃", "μ", "Ω", "°", "±", "²"}) {
        for (const auto& [name, font] : fonts)
            QTest::addRow("%s %s", name, sign) << font << u(sign) << false;
        QTest::addRow("svg copy %s", sign) << fonts[2].second << u(sign) << true;
    }
}

void UnitSignsTest::everyDrawingFontInksTheSign() {
    QFETCH(QFont, font);
    QFETCH(QString, sign);
    QFETCH(bool, svg);
    // Chinese text still comes out whole beside the sign.
    QVERIFY(inked(onBitmap(font, u("温度"))) > 100);
    QVERIFY2(inked(svg ? throughSvg(font, sign) : onBitmap(font, sign)) > 20,
             qPrintable(font.families().join(',')));
}

void UnitSignsTest::printedPageShowsTheSign() {
    QTemporaryDir dir;
    QString withSign, without;
    // The sign ends the line: drawn blank, the two pages would be alike.
    const QImage a = printedPage(dir.path(), u("with"), {u("温度 25.0℃")}, &withSign);
    const QImage b = printedPage(dir.path(), u("without"), {u("温度 25.0")}, &without);
    QVERIFY(!a.isNull() && !b.isNull());
    QVERIFY(withSign.contains(u("温度 25.0℃")));
    QCOMPARE(a.size(), b.size());
    QVERIFY(a != b);
}

QTEST_MAIN(UnitSignsTest)

#include "unit_signs_test.moc"

void UnitSignsTest::waveformSvgNamesFontsThatDrawTheUnits() {
    config::Configuration cfg;
    cfg.setDefaults(config::CardCapacity{}, config::Instance{});
    cfg.channels.Analog_Num = 4;
    cfg.channels.SW_Num = 0;
    cfg.channels.applyOneChannelPerLine();
    const char* names[] = {"温度", "电流", "电阻", "功率±"};
    const char* units[] = {"℃", "μA", "Ω", "kV²"};
    for (int ch = 0; ch < 4; ++ch) {
        cfg.channels.analog[ch].ChnName = names[ch];
        cfg.channels.analog[ch].ChnUnits = units[ch];
    }
    recording::HistoryRecord rec;
    rec.frameWords = 4;
    rec.framesPerBlock = 200;
    rec.blocks = 2;
    rec.sampleRate = 1000.0f;
    for (int q = 0; q < 400; ++q)
        for (int w = 0; w < 4; ++w)
            rec.words.push_back(
                static_cast<uint16_t>(2048 + (400 + 300 * w) * std::sin(q * 0.05 * (w + 1))));
    display::ViewModel view;
    view.setChannelModel(&cfg.channels);
    view.setBuffer(display::recordView(rec));
    view.setScopeMode(display::ScopeMode::All);
    view.state().scaleAlways = true;  // every band's scale values, with their units
    view.state().xZoom = display::kFreeWidth;
    view.state().displayWidth = 400;

    display::PictureOptions o;
    o.size = QSize(900, 560);
    o.font = display::settingsFont(cfg.channels.colors.metaFont, config::kDefaultPrinterFontSize);
    keepPicture(display::renderWaveImage(cfg, view, o), u("waveform units"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(display::writeWaveSvg(out, cfg, view, o));
    const QString svg = QString::fromUtf8(out.data());

    static const QRegularExpression text(u("font-family=\"([^\"]*)\"[^>]*>([^<]*)</text>"));
    QStringList seen;
    for (auto it = text.globalMatch(svg); it.hasNext();) {
        const auto m = it.next();
        for (const char* unit : units) {
            const QString sign = u(unit).right(1);
            if (!m.captured(2).contains(sign)) continue;
            seen << sign;
            QVERIFY2(inked(onBitmap(QFont(m.captured(1)), sign)) > 20,
                     qPrintable(m.captured(1) + ": " + m.captured(2)));
        }
    }
    for (const char* unit : units) QVERIFY2(seen.contains(u(unit).right(1)), unit);
}
