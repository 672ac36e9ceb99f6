#pragma once

#include <QPixmap>
#include <QSize>

// The program's own pictures, painted rather than shipped: the splash, the login banner, the about box's
// side picture.
namespace Artwork {
QPixmap splash(const QSize& size);
QPixmap loginBanner(const QSize& size);
QPixmap aboutSide(const QSize& size);
} // namespace Artwork
