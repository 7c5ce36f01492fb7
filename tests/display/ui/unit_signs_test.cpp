// Unit signs ("℃", "μ", "Ω", "°", "±", "²") in every font the program
// draws with: the window font, the printer and waveform fonts from the
// settings (named or left empty), on a bitmap, in an SVG copy read back,
// and on a printed PDF page rasterised again.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include "app/form_main.h"
#include "config/persistence.h"
#include "display/ui/picture_clipboard.h"
#include "display/ui/wave_print.h"

using namespace movanta;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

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

config::FontSpec spec(const char* name, int size) {
    config::FontSpec f;
    f.name = name;
    f.size = size;
    return f;
}

/// A text page printed into a PDF, as a grey bitmap at 40 dots per inch.
QImage printedPage(const QString& dir, const QString& name, const QStringList& lines, QString* text) {
    const QString pdf = dir + "/" + name + ".pdf";
    {
        QPdfWriter writer(pdf);
        display::setupPdfPage(writer);
        const QFont font = display::settingsFont({}, config::kDefaultPrinterFontSize);
        if (display::paintTextJob(writer, lines, u("测量值"), {}, font, 45000.5) != 1) return {};
    }
    QProcess::execute(u("pdftoppm"), {u("-r"), u("40"), u("-gray"), u("-png"), u("-singlefile"), pdf,
                                     dir + "/" + name});
    QProcess p;
    p.start(u("pdftotext"), {pdf, u("-")});
    p.waitForFinished(30000);
    *text = QString::fromUtf8(p.readAllStandardOutput());
    return QImage(dir + "/" + name + ".png");
}

}  // namespace

class UnitSignsTest : public QObject {
    Q_OBJECT
private slots:
    void everyDrawingFontInksTheSign_data();
    void everyDrawingFontInksTheSign();
    void printedPageShowsTheSign();
};

void UnitSignsTest::everyDrawingFontInksTheSign_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<bool>("svg");
    const QList<std::pair<const char*, QFont>> fonts{
        {"window", app::TFormMain::appFont()},
        {"printer, unnamed", display::settingsFont({}, config::kDefaultPrinterFontSize)},
        {"waveform, named", display::settingsFont(spec(config::kDefaultFontName, 9), 12)},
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
