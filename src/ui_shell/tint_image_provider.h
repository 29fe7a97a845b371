#pragma once
// Images of the UI whose colours are replaced by a tint: only the picture's
// alpha is kept. Source "image://vq_tint/<name>/<rrggbb>" gives the built-in
// picture images/<name>.png in that colour.

#include <QQuickImageProvider>

namespace ui_shell {

inline constexpr const char* kTintProviderId = "vq_tint";

class TintImageProvider : public QQuickImageProvider {
 public:
  TintImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requested_size) override;
};

// The picture with every pixel's colour set to tint, alpha kept.
QImage tinted(const QImage& picture, const QColor& tint);

}  // namespace ui_shell
