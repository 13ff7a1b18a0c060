// The zip panel: the archiver text, the save directory and the buttons that
// write the batch file.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "channels/loaded.h"
#include "export/export_panels.h"
#include "export/zip_batch.h"
#include "files/abf_file.h"
#include "settings/settings.h"

namespace export_gui {

// This only builds the widgets. InitZipPanel fills them from the settings and must run before the
// dialog is shown.
ZipPanel::ZipPanel(QWidget* parent) : QDialog(parent) {
  setObjectName("zipPanel");
  setWindowTitle("Zip Batch");
  archiver_ = new QLineEdit;
  archiver_->setObjectName("zipArchiver");
  archiver_->setMaxLength(259);
  saveDir_ = new QLabel;
  saveDir_->setObjectName("zipSaveDir");
  fileCount_ = new QLabel;
  fileCount_->setObjectName("zipFileCount");
  zip_ = new QPushButton("Zip");
  zip_->setObjectName("zipButton");
  zipAll_ = new QPushButton("Zip All");
  zipAll_->setObjectName("zipAllButton");
  auto* choose = new QPushButton("Choose Files...");
  choose->setObjectName("zipChooseButton");
  auto* close = new QPushButton("Close");
  close->setObjectName("zipCloseButton");

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {zip_, zipAll_, choose, close}) {
    // With auto-default off, pressing Enter in the archiver field does not click Zip and write a
    // batch file.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Archiver"));
  layout->addWidget(archiver_);
  layout->addWidget(saveDir_);
  layout->addWidget(fileCount_);
  layout->addLayout(buttons);

  connect(zip_, &QPushButton::clicked, this, [this] { Zip(0); });
  connect(zipAll_, &QPushButton::clicked, this, [this] { Zip(1); });
  connect(choose, &QPushButton::clicked, this, [this] {
    // A new selection changes the file count and whether Zip All applies, so the panel is read
    // again.
    if (SelectAutoFiles() == 1) InitZipPanel();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

int ZipPanel::InitZipPanel() {
  archiver_->setText(QString::fromStdString(GetIniZipPath()));
  saveDir_->setText(QString::fromStdString(GetIniSavePath()));
  // Zip needs a loaded recording, and Zip All needs at least one chosen auto file.
  zip_->setEnabled(DataLoaded() != 0);
  zipAll_->setEnabled(GetNumAutoFiles() > 0);
  fileCount_->setText(GetNumAutoFiles() > 0
                          ? QString::asprintf("%d files selected", GetNumAutoFiles())
                          : QString());
  return 1;
}

// The archiver text is passed on exactly as typed. The click handlers ignore the result, since
// doPKZip already tells the user.
int ZipPanel::Zip(int allFiles) { return doPKZip(archiver_->text().toStdString(), allFiles); }

}  // namespace export_gui

// The panel is modal and lives on the stack, so it is freed when exec returns.
void ShowPKZip(QWidget* parent) {
  export_gui::ZipPanel panel(parent);
  panel.InitZipPanel();
  panel.exec();
}
