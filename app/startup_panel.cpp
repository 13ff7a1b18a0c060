/*
 * Builds a fixed 360 x 120 frameless splash widget holding one centred bold label, one and a half
 * times the default point size, on a grey background. SetText and Text pass the label's text to
 * and from std::string.
 */
#include "app/startup_panel.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace gui {

StartupPanel::StartupPanel(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), text_(new QLabel(this)) {
  setObjectName("startupPanel");
  // Without auto-fill, the palette's grey window colour would not be painted.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(192, 192, 192));
  setPalette(pal);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 30, 40, 30);
  QFont f = text_->font();
  f.setPointSizeF(f.pointSizeF() * 1.5);
  f.setBold(true);
  text_->setFont(f);
  text_->setAlignment(Qt::AlignCenter);
  layout->addWidget(text_);
  setFixedSize(360, 120);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void StartupPanel::SetText(const std::string& text) { text_->setText(QString::fromStdString(text)); }

std::string StartupPanel::Text() const { return text_->text().toStdString(); }

}  // namespace gui
