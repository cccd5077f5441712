#pragma once
// The main window's pictures: the banner across its top, drawn to any width,
// and the background of its client area stretched from "MDI.BMP".
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace pictures {

constexpr int kTwipsPerPixel = 15;   // at 96 dots per inch

// The banner bitmap, 1028 × 54 pixels, drawn once.
const QImage &bannerImage();

// The banner as a box `width` × `height` pixels shows it: the bitmap at the
// left, its 300-twip strip at 8850 twips repeated across the middle while it
// stays clear of the last 4000 twips, and its part from 8850 twips to the
// right edge squeezed into those last 4000 twips.
QImage composeBanner(const QImage &banner, int width, int height, const QColor &background);

// The client-area background: the bitmap at `bitmapPath` stretched over
// `client`; a plain area in `background` when the file is missing or
// unreadable.
QImage paintBackground(const QSize &client, const QString &bitmapPath, const QColor &background);

} // namespace pictures
