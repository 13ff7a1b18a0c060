// Helpers shared by the main window's files.
#pragma once

#include <QColor>
#include <QString>
#include <string>

#include "display/graph_model.h"

namespace gui {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline QColor ToQColor(graph::Rgb c) {
  return QColor(graph::RedOf(c), graph::GreenOf(c), graph::BlueOf(c));
}

// Menu groups whose items the display dims and checks (SetMenu).
constexpr int kSaveGroup = 2;
constexpr int kViewGroup = 25;
constexpr int kToolsGroup = 32;

}  // namespace gui
