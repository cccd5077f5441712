/*
 * Draws the main window's banner once into a fixed 1028 × 54 image, and widens it to any window
 * width by reusing slices of that image. It also paints the client-area background from a bitmap
 * file. bannerImage caches the drawing and composeBanner takes that image and a target size;
 * paintBackground uses neither. composeBanner places its slices in twips and turns them into
 * pixels through px.
 */
#include "shell/main_window_pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pictures {
namespace {

constexpr int kBannerWidth = 1028;
constexpr int kBannerHeight = 54;
constexpr int kStripStartTwips = 8850;
constexpr int kStripTwips = 300;
constexpr int kRightPartTwips = 4000;
constexpr int kMaxStrips = 10000;

double px(double twips) { return twips / kTwipsPerPixel; }

QImage drawBanner()
{
    QImage img(kBannerWidth, kBannerHeight, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // A vertical gradient only, so that the repeated middle strip joins seamlessly.
    QLinearGradient sky(0, 0, 0, kBannerHeight);
    sky.setColorAt(0.0, QColor(0x1f, 0x4e, 0x79));
    sky.setColorAt(1.0, QColor(0x2e, 0x75, 0xb6));
    p.fillRect(img.rect(), sky);
    p.fillRect(QRect(0, kBannerHeight - 3, kBannerWidth, 3), QColor(0xf4, 0xb1, 0x83));

    // The parking sign.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xff, 0xff));
    p.drawRoundedRect(QRectF(12, 8, 36, 36), 7, 7);
    p.setBrush(QColor(0x1f, 0x4e, 0x79));
    p.drawRoundedRect(QRectF(15, 11, 30, 30), 5, 5);
    QFont sign(QStringLiteral("Noto Sans CJK SC"));
    sign.setPixelSize(24);
    sign.setBold(true);
    p.setFont(sign);
    p.setPen(Qt::white);
    p.drawText(QRectF(15, 11, 30, 30), Qt::AlignCenter, QStringLiteral("P"));

    QFont title(QStringLiteral("Noto Sans CJK SC"));
    title.setPixelSize(22);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(60, 4, 500, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantrel 停车收费管理系统"));
    QFont sub(QStringLiteral("Noto Sans CJK SC"));
    sub.setPixelSize(12);
    p.setFont(sub);
    p.setPen(QColor(0xdd, 0xeb, 0xf7));
    p.drawText(QRectF(62, 32, 500, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillon系统2011版 · 停车管理模块"));

    // The right part (from 8850 twips on): a row of parking bays with cars.
    const double right = px(kStripStartTwips);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
    for (int i = 0; i <= 8; ++i) {
        const double x = right + 40 + i * 46;
        p.drawLine(QPointF(x, 14), QPointF(x, kBannerHeight - 6));
    }
    p.setPen(Qt::NoPen);
    const QColor cars[] = {QColor(0xf4, 0xb1, 0x83), QColor(0xff, 0xff, 0xff), QColor(0xa9, 0xd1, 0x8e),
                           QColor(0xff, 0xd9, 0x66)};
    for (int i = 0; i < 8; ++i) {
        if (i == 2 || i == 5)
            continue;   // free bays
        // Each car starts 8 px into its 46 px bay and is 30 px wide. Colours cycle through the
        // four by index, and with bays 2 and 5 skipped six cars are drawn.
        const double x = right + 48 + i * 46;
        p.setBrush(cars[i % 4]);
        p.drawRoundedRect(QRectF(x, 20, 30, 24), 5, 5);
        p.setBrush(QColor(0x1f, 0x4e, 0x79, 160));
        p.drawRect(QRectF(x + 5, 24, 20, 6));
    }
    return img;
}

} // namespace

const QImage &bannerImage()
{
    static const QImage banner = drawBanner();
    return banner;
}

QImage composeBanner(const QImage &banner, int width, int height, const QColor &background)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage out(width, height, QImage::Format_RGB32);
    out.fill(background);
    QPainter p(&out);
    // Source mode copies the banner's pixels over the fill instead of blending them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QPoint(0, 0), banner);

    const double innerTwips = double(width) * kTwipsPerPixel;
    const QRectF strip(px(kStripStartTwips), 0, px(kStripTwips), banner.height());
    // For a 1028 px box, innerTwips is 15420 and strips stop once x reaches 11420. So i = 1 to 8
    // are drawn at 610 px through 750 px, and i = 9 (x = 11550) breaks. A box of 876 px or less
    // draws no strip at all, and kMaxStrips only bounds the loop.
    for (int i = 1; i <= kMaxStrips; ++i) {
        const double x = kStripStartTwips + double(kStripTwips) * i;
        if (innerTwips - kRightPartTwips <= x)
            break;
        p.drawImage(QRectF(px(x), 0, px(kStripTwips), height), banner, strip);
    }
    const QRectF rightPart(px(kStripStartTwips), 0, banner.width() - px(kStripStartTwips), banner.height());
    // The slice from 590 px to the banner's right edge (438 px) is scaled into the last 4000
    // twips. At 1028 px it lands at about 761.3 px, 266.7 px wide, on top of the end of the last
    // strip.
    p.drawImage(QRectF(px(innerTwips - kRightPartTwips), 0, px(kRightPartTwips), height), banner, rightPart);
    return out;
}

QImage paintBackground(const QSize &client, const QString &bitmapPath, const QColor &background)
{
    if (client.isEmpty())
        return {};
    QImage out(client, QImage::Format_RGB32);
    out.fill(background);
    // The file is read on every call; when it is missing or unreadable the image stays null and
    // only the fill shows.
    const QImage bitmap(bitmapPath);
    if (!bitmap.isNull()) {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), client), bitmap);
    }
    return out;
}

} // namespace pictures
