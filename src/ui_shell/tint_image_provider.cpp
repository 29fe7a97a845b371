/*
 * Serves tinted images to QML. `requestImage` splits the id into a picture name and a colour,
 * loads the built-in PNG, recolours it with `tinted` and, when asked, scales it to the requested
 * size.
 */
#include "ui_shell/tint_image_provider.h"

#include <QColor>

namespace ui_shell {

QImage tinted(const QImage& picture, const QColor& tint) {
  // ARGB32 gives one 32-bit QRgb per pixel with alpha not premultiplied, which is what allows the
  // scanline cast and keeps alpha independent of the colour.
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  const QRgb colour = tint.rgb();
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    // For example, tint #ff0000 over a pixel with alpha 128 gives (255, 0, 0, 128).
    for (int x = 0; x < out.width(); ++x) line[x] = qRgba(qRed(colour), qGreen(colour), qBlue(colour), qAlpha(line[x]));
  }
  return out;
}

QImage TintImageProvider::requestImage(const QString& id, QSize* size, const QSize& requested_size) {
  // The last slash splits the id: "icons/arrow/ff8800" yields name "icons/arrow" and tint
  // "#ff8800". With no slash, the tint is white.
  const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
  const QString name = slash < 0 ? id : id.left(slash);
  const QColor tint = slash < 0 ? QColor(Qt::white) : QColor(QStringLiteral("#") + id.mid(slash + 1));
  QImage picture(QStringLiteral(":/qt/qml/VqUi/images/%1.png").arg(name));
  // A missing picture returns the null image and leaves `*size` unset.
  if (picture.isNull()) return picture;
  QImage out = tinted(picture, tint.isValid() ? tint : QColor(Qt::white));
  if (requested_size.isValid() && requested_size != out.size())
    out = out.scaled(requested_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (size) *size = out.size();
  return out;
}

}  // namespace ui_shell
