// The fonts every window, picture and printout draws with. The Chinese font
// the program uses maps "℃" (and "℉") to an empty outline, so a channel
// unit such as "℃" came out blank; a font only hands a character over to
// another font when it has no glyph for it at all, not when its glyph is
// empty. Such a font therefore gets a Latin face with those signs put
// before it: Latin letters, digits and signs come from that face, Chinese
// characters still from the named font.
#pragma once

#include <QFont>

namespace movanta::configui {

/// True when the face `font` resolves to maps one of the signs units use
/// ("℃", "℉", "μ", "Ω", "°", "±", "²", "³") to an empty outline.
bool drawsUnitSignBlank(const QFont& font);

/// `font` itself when it draws every unit sign; otherwise the same font
/// (size and style kept) with the Latin face before its own families.
QFont withUnitSigns(QFont font);

}  // namespace movanta::configui
