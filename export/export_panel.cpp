// The channel-export panel: an output-file selector and a comment for each of
// the 16 channel rows, and the buttons that export.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>

#include "channels/loaded.h"
#include "channels/channels.h"
#include "display/display.h"
#include "export/export_abf.h"
#include "export/export_panels.h"
#include "files/abf_file.h"
#include "settings/settings.h"

namespace export_gui {

// Builds one grid row for each channel slot 0 to 15. Every row and both export buttons start
// disabled, and InitExportPanel enables those that apply.
ExportPanel::ExportPanel(QWidget* parent) : QDialog(parent) {
  setObjectName("exportPanel");
  setWindowTitle("Export Channels");
  auto* rows = new QGridLayout;
  rows->addWidget(new QLabel("Channel"), 0, 0);
  rows->addWidget(new QLabel("File"), 0, 1);
  rows->addWidget(new QLabel("Comment"), 0, 2);
  for (int i = 0; i < kExportRows; ++i) {
    rows->addWidget(new QLabel(QString::number(i)), i + 1, 0);
    file_[i] = new QSpinBox;
    file_[i]->setObjectName(QString("exportFile%1").arg(i));
    file_[i]->setRange(0, kExportRows);
    // Value 0 shows as "-" and means the row is not exported. 1 to 16 pick the output file, as in
    // ExportChoices::fileOfRow.
    file_[i]->setSpecialValueText("-");
    file_[i]->setEnabled(false);
    rows->addWidget(file_[i], i + 1, 1);
    comment_[i] = new QLineEdit;
    comment_[i]->setObjectName(QString("exportComment%1").arg(i));
    comment_[i]->setMaxLength(kExportCommentLength);
    comment_[i]->setEnabled(false);
    rows->addWidget(comment_[i], i + 1, 2);
  }
  saveDir_ = new QLabel;
  saveDir_->setObjectName("exportSaveDir");
  fileCount_ = new QLabel;
  fileCount_->setObjectName("exportFileCount");
  export_ = new QPushButton("Export");
  export_->setObjectName("exportButton");
  exportAll_ = new QPushButton("Export All");
  exportAll_->setObjectName("exportAllButton");
  auto* choose = new QPushButton("Choose Files...");
  choose->setObjectName("exportChooseButton");
  auto* close = new QPushButton("Close");
  close->setObjectName("exportCloseButton");
  export_->setEnabled(false);
  exportAll_->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {export_, exportAll_, choose, close}) {
    // No button is auto-default, so pressing Enter in a comment field presses none of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(rows);
  layout->addWidget(saveDir_);
  layout->addWidget(fileCount_);
  layout->addLayout(buttons);

  // Export(0) writes the loaded recording only, and Export(1) writes every auto file.
  connect(export_, &QPushButton::clicked, this, [this] { Export(0); });
  connect(exportAll_, &QPushButton::clicked, this, [this] { Export(1); });
  // Choosing files here leaves the panel as it opened.
  connect(choose, &QPushButton::clicked, this, [] { SelectAutoFiles(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// With no recording loaded it returns 0 and leaves everything disabled. Otherwise it enables the
// rows up to the channel count: 4 channels enable rows 0 to 3, and 20 enable all 16. Export All is
// enabled only when auto files are selected.
int ExportPanel::InitExportPanel() {
  if (DataLoaded() != 1) return 0;
  export_->setEnabled(true);
  const int n = GetNumChannels();
  for (int i = 0; i < kExportRows && i < n; ++i) {
    file_[i]->setEnabled(true);
    comment_[i]->setEnabled(true);
  }
  saveDir_->setText(QString::fromStdString(GetIniSavePath()));
  if (GetNumAutoFiles() > 0) {
    exportAll_->setEnabled(true);
    fileCount_->setText(QString::asprintf("%d files selected", GetNumAutoFiles()));
  }
  return 1;
}

// Every row is read whether enabled or not. A row that was never enabled still holds 0, so it is
// not exported.
int ExportPanel::Export(int allFiles) {
  std::array<int, kExportRows> files{};
  std::array<std::string, kExportRows> comments;
  for (int i = 0; i < kExportRows; ++i) {
    files[static_cast<size_t>(i)] = file_[i]->value();
    comments[static_cast<size_t>(i)] = comment_[i]->text().toStdString();
  }
  ReadExportChoices(files, comments);
  // An empty opener_.open makes DoExport open each auto file with the ABF reader alone.
  int result = DoExport(allFiles, opener_.open);
  // showLast runs only after a successful export over the auto files, and only when it was set.
  if (allFiles && result == 1 && opener_.showLast) opener_.showLast();
  return result;
}

}  // namespace export_gui

// A new panel is made for each call and shown modal. The opener is set before InitExportPanel and
// exec so that the buttons use it, and the panel opens even when InitExportPanel returns 0.
void ShowExport(QWidget* parent, RecordingOpener opener) {
  export_gui::ExportPanel panel(parent);
  panel.SetOpener(std::move(opener));
  panel.InitExportPanel();
  panel.exec();
}
