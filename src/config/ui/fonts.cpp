#include "config/ui/fonts.h"

#include <QPainterPath>
#include <QRawFont>
#include <QStringList>

namespace movanta::configui {

namespace {

constexpr char32_t kUnitSigns[] = {U'℃', U'℉', U'μ', U'µ', U'Ω', U'Ω', U'°', U'±', U'²', U'³'};

/// The faces put before a font that draws a unit sign blank. The condensed
/// cut comes first: its Latin widths are close to those of the Chinese
/// font's own Latin letters, which the windows are laid out for.
const QStringList& latinFaces() {
    static const QStringList faces{QStringLiteral("DejaVu Sans Condensed"),
                                   QStringLiteral("DejaVu Sans")};
    return faces;
}

enum class Outline { Missing, Empty, Drawn };

Outline outlineOf(const QRawFont& raw, char32_t c) {
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
    if (glyphs.isEmpty() || glyphs.front() == 0) return Outline::Missing;
    return raw.pathForGlyph(glyphs.front()).isEmpty() ? Outline::Empty : Outline::Drawn;
}

}  // namespace

bool drawsUnitSignBlank(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid()) return false;
    // A face drawn from bitmaps alone has no outlines to tell by.
    if (outlineOf(raw, U'0') != Outline::Drawn) return false;
    for (const char32_t c : kUnitSigns)
        if (outlineOf(raw, c) == Outline::Empty) return true;
    return false;
}

QFont withUnitSigns(QFont font) {
    if (!drawsUnitSignBlank(font)) return font;
    QStringList families = font.families();
    if (families.isEmpty()) families << font.family();
    font.setFamilies(latinFaces() + families);
    return font;
}

}  // namespace movanta::configui
