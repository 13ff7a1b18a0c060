/*
 * Paints a graph model's plots with a QPainter at one unit per pixel, using the origin to flip y
 * upwards. PaintSurface does the work for both the live widget and RenderSurface, which paints
 * into an image. Each plot's shape variant is dispatched by type: lines, outlined filled
 * rectangles, texts on a filled box, and points. SurfaceWidget registers itself as the model's
 * change listener, so any change schedules a repaint. It removes that listener when the surface is
 * replaced or the widget is destroyed.
 */
#include "controls/surface_widget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <type_traits>
#include <variant>

namespace gui {
namespace {

QColor ToColor(graph::Rgb c, bool dimmed) {
  QColor q(graph::RedOf(c), graph::GreenOf(c), graph::BlueOf(c));
  if (!dimmed) return q;
  // Dimmed: black ink turns grey, as a dimmed control's text does.
  return c == graph::kBlack ? QColor(128, 128, 128) : q;
}

// Coordinates are rounded to the nearest pixel. With origin {1, 15}, x 2.6 maps to column 4 and y
// 3 maps to row 12.
int Col(const SurfaceOrigin& o, double x) { return o.column + static_cast<int>(std::lround(x)); }
int Row(const SurfaceOrigin& o, double y) { return o.row - static_cast<int>(std::lround(y)); }

}  // namespace

void PaintSurface(QPainter& p, const graph::GraphModel& surface, const QSize& size,
                  SurfaceOrigin o, graph::Rgb background) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setClipRect(QRect(QPoint(0, 0), size));
  p.fillRect(QRect(QPoint(0, 0), size), ToColor(background, false));
  // Dimming only changes plot ink; fill and text background colours stay as given.
  const bool dimmed = surface.Attrs().dimmed;
  for (const graph::Plot& plot : surface.Plots()) {
    const QColor ink = ToColor(plot.color, dimmed);
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, graph::Line>) {
            const int c1 = Col(o, s.x1), r1 = Row(o, s.y1), c2 = Col(o, s.x2), r2 = Row(o, s.y2);
            // A QRect built from two points includes both, so a horizontal line from column 3 to 7
            // fills exactly 5 pixels. Diagonal lines use the plot's pen width instead.
            if (c1 == c2 || r1 == r2) {
              // Exact pixels, ends included.
              p.fillRect(QRect(QPoint(std::min(c1, c2), std::min(r1, r2)),
                               QPoint(std::max(c1, c2), std::max(r1, r2))),
                         ink);
            } else {
              p.setPen(QPen(ink, plot.lineWidth));
              p.drawLine(c1, r1, c2, r2);
            }
          } else if constexpr (std::is_same_v<T, graph::Rectangle>) {
            const QRect r(QPoint(std::min(Col(o, s.x1), Col(o, s.x2)), std::min(Row(o, s.y1), Row(o, s.y2))),
                          QPoint(std::max(Col(o, s.x1), Col(o, s.x2)), std::max(Row(o, s.y1), Row(o, s.y2))));
            p.fillRect(r, ToColor(s.fillColor, false));
            p.setPen(QPen(ink, 1));
            p.setBrush(Qt::NoBrush);
            // A one-pixel pen outlines one pixel wider and taller than the QRect, so shrinking it
            // keeps the outline on the filled area's edge pixels.
            p.drawRect(r.adjusted(0, 0, -1, -1));
          } else if constexpr (std::is_same_v<T, graph::Text>) {
            QFont f = QApplication::font();
            f.setPointSizeF(s.font == "NIDialogMetaFont" ? 7.5 : 8.0);
            const QFontMetrics fm(f);
            const QString text = QString::fromStdString(s.text);
            const int x = Col(o, s.x), bottom = Row(o, s.y);
            // The box's top is set so that its bottom row is the text point's row. Its width is
            // the text's advance, so the background covers only the text.
            const QRect box(x, bottom - fm.height() + 1, fm.horizontalAdvance(text), fm.height());
            p.fillRect(box, ToColor(s.background, false));
            p.setFont(f);
            p.setPen(ink);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
          } else if constexpr (std::is_same_v<T, graph::Points>) {
            p.setPen(QPen(ink, plot.lineWidth));
            // Only the pairs up to the shorter of the two coordinate lists are drawn.
            for (size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i)
              p.drawPoint(Col(o, s.x[i]), Row(o, s.y[i]));
          }
        },
        plot.shape);
  }
  p.restore();
}

QImage RenderSurface(const graph::GraphModel& surface, const QSize& size, SurfaceOrigin origin,
                     graph::Rgb background) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  PaintSurface(p, surface, size, origin, background);
  return image;
}

SurfaceWidget::SurfaceWidget(QWidget* parent) : QWidget(parent) {
  // The paint event always fills the whole widget, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

SurfaceWidget::~SurfaceWidget() {
  // The listener captures this widget, so it has to be dropped before the widget goes away.
  if (surface_) surface_->SetChangeListener(nullptr);
}

void SurfaceWidget::SetSurface(graph::GraphModel* surface, SurfaceOrigin origin,
                               graph::Rgb background) {
  if (surface_) surface_->SetChangeListener(nullptr);
  surface_ = surface;
  origin_ = origin;
  background_ = background;
  if (surface_) surface_->SetChangeListener([this](graph::Change) { update(); });
  update();
}

void SurfaceWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // With no surface set, only the background is painted.
  if (!surface_) {
    p.fillRect(rect(), ToColor(background_, false));
    return;
  }
  PaintSurface(p, *surface_, size(), origin_, background_);
}

}  // namespace gui
