#include "app/runtime_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <memory>

#include "channels/loaded.h"
#include "platform/status_line.h"
#include "app/help_window.h"

namespace rt {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return QDir::toNativeSeparators(s).toStdString(); }

// Popups sit over whatever window is active, as the platform's did.
QWidget* PopupParent() { return QApplication::activeWindow(); }

void PreparePlainBox(QMessageBox& box, const std::string& title, const std::string& text) {
  box.setWindowTitle(Q(title));
  // Messages are plain text with line feeds; never interpret them as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(text));
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Icons and type names from the name alone. The dialogs' own provider reads
// the first bytes of every file whose name does not tell its type, and
// reading some special files (/proc/kmsg) waits for ever: the dialog, and the
// program with it, would hang.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  QIcon icon(const QFileInfo& info) const override {
    return QFileIconProvider::icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) return QStringLiteral("Folder");
    const QMimeType mime = mimes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }

 private:
  QMimeDatabase mimes_;
};

// The detail list's Size, Type and Date Modified columns as wide as their
// contents, the name taking the rest: Qt's own widths cut the size and the
// date in the middle. The list is made when the dialog is first shown.
class FitFileColumns : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* tree = watched->findChild<QTreeView*>("treeView")) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < header->count(); ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
      }
    return false;
  }
};

}  // namespace

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent) {
  // Shared by every dialog; it outlives them all.
  static NameOnlyIconProvider provider;
  // Made in the root folder, whose listing is harmless, and given the
  // provider before it goes anywhere else.
  auto dlg = std::make_unique<QFileDialog>(parent, QString(), QDir::rootPath());
  dlg->setIconProvider(&provider);
  // Wide enough that the list shows its Size and Date Modified columns whole.
  dlg->resize(std::max(dlg->width(), 860), std::max(dlg->height(), 480));
  dlg->installEventFilter(new FitFileColumns(dlg.get()));
  return dlg;
}

namespace {

// Start directory and file dialog set-up shared by the single and multiple selections.
void PrepareFileDialog(QFileDialog& dlg, const FileSelectRequest& request) {
  dlg.setWindowTitle(Q(request.title));
  if (!request.directory.empty()) dlg.setDirectory(Q(request.directory));
  QStringList filters;
  for (const auto& f : FileDialogFilters(request)) filters << Q(f);
  dlg.setNameFilters(filters);
  if (!request.defaultName.empty() && !HasWildcard(request.defaultName))
    dlg.selectFile(Q(request.defaultName));
}

}  // namespace

std::vector<std::string> FileDialogFilters(const FileSelectRequest& request) {
  std::vector<std::string> out;
  auto add = [&out](std::string pattern) {
    // Type lists are written with or without the star (".txt", "*.txt").
    if (pattern.empty()) return;
    if (pattern[0] == '.') pattern = "*" + pattern;
    if (std::find(out.begin(), out.end(), pattern) == out.end()) out.push_back(pattern);
  };
  if (HasWildcard(request.defaultName)) add(request.defaultName);
  std::string types = request.fileTypes;
  size_t start = 0;
  while (start <= types.size()) {
    size_t end = types.find(';', start);
    if (end == std::string::npos) end = types.size();
    add(types.substr(start, end - start));
    start = end + 1;
  }
  add("*");
  return out;
}

QtRuntime::~QtRuntime() {
  if (waitCursor_ && qApp) QApplication::restoreOverrideCursor();
}

void QtRuntime::SetStatusSink(std::function<void(const StatusLine&)> sink) {
  statusSink_ = std::move(sink);
  if (statusSink_) statusSink_(lastStatus_);
}

void QtRuntime::MessagePopup(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok, PopupParent());
  PreparePlainBox(box, title, text);
  box.exec();
}

int QtRuntime::ConfirmPopup(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Question, QString(), QString(),
                  QMessageBox::Yes | QMessageBox::No, PopupParent());
  PreparePlainBox(box, title, text);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes ? 1 : 0;
}

int QtRuntime::GenericMessagePopup(const std::string& title, const std::string& text,
                                   const std::vector<std::string>& buttons, int enterButton,
                                   int escapeButton) {
  QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::NoButton,
                  PopupParent());
  PreparePlainBox(box, title, text);
  std::vector<QPushButton*> made;
  for (const auto& label : buttons) made.push_back(box.addButton(Q(label), QMessageBox::ActionRole));
  const int n = static_cast<int>(made.size());
  if (enterButton >= 1 && enterButton <= n) box.setDefaultButton(made[enterButton - 1]);
  // Without an escape button Escape and the window's close box do nothing.
  if (escapeButton >= 1 && escapeButton <= n) box.setEscapeButton(made[escapeButton - 1]);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (int i = 0; i < n; ++i)
    if (made[i] == clicked) return i + 1;
  return escapeButton;
}

int QtRuntime::PromptPopup(const std::string& title, const std::string& text, std::string& answer,
                           int maxLength) {
  QInputDialog dlg(PopupParent());
  dlg.setWindowTitle(Q(title));
  dlg.setInputMode(QInputDialog::TextInput);
  dlg.setLabelText(Q(text));
  dlg.setTextValue(QString());
  if (maxLength > 0)
    if (auto* edit = dlg.findChild<QLineEdit*>()) edit->setMaxLength(maxLength);
  if (dlg.exec() != QDialog::Accepted) return 0;
  QString value = dlg.textValue();
  if (maxLength > 0 && value.size() > maxLength) value.truncate(maxLength);
  answer = value.toStdString();
  return 1;
}

int QtRuntime::FileSelectPopup(const FileSelectRequest& request, std::string& path) {
  const std::unique_ptr<QFileDialog> made = MakeFileDialog(PopupParent());
  QFileDialog& dlg = *made;
  PrepareFileDialog(dlg, request);
  if (request.saveButton) {
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // Overwriting is the caller's business: it already knows the file exists
    // from the result (1), as with the platform's popup.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  } else {
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // A load button picks a file that is there.
    dlg.setFileMode(QFileDialog::ExistingFile);
  }
  if (dlg.exec() != QDialog::Accepted) return kNoFileSelected;
  const QStringList files = dlg.selectedFiles();
  if (files.isEmpty()) return kNoFileSelected;
  path = S(files.first());
  return QFileInfo::exists(files.first()) ? kExistingFileSelected : kNewFileSelected;
}

int QtRuntime::MultiFileSelectPopup(const FileSelectRequest& request,
                                    std::vector<std::string>& paths) {
  const std::unique_ptr<QFileDialog> made = MakeFileDialog(PopupParent());
  QFileDialog& dlg = *made;
  PrepareFileDialog(dlg, request);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFiles);
  if (dlg.exec() != QDialog::Accepted) return 0;
  paths.clear();
  for (const QString& f : dlg.selectedFiles()) paths.push_back(S(f));
  return static_cast<int>(paths.size());
}

int QtRuntime::DirSelectPopup(const std::string& directory, const std::string& title,
                              bool allowMakeDir, std::string& path) {
  const std::unique_ptr<QFileDialog> made = MakeFileDialog(PopupParent());
  QFileDialog& dlg = *made;
  dlg.setWindowTitle(Q(title));
  if (!directory.empty()) dlg.setDirectory(Q(directory));
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  dlg.setOption(QFileDialog::ReadOnly, !allowMakeDir);
  if (dlg.exec() != QDialog::Accepted) return 0;
  const QStringList dirs = dlg.selectedFiles();
  if (dirs.isEmpty()) return 0;
  path = S(dirs.first());
  return 1;
}

void QtRuntime::ShowStatus(const StatusLine& status) {
  lastStatus_ = status;
  if (statusSink_) statusSink_(status);
}

void QtRuntime::SetWaitCursor(bool on) {
  // On and off do not nest: one off ends any number of ons.
  if (on == waitCursor_) return;
  waitCursor_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void QtRuntime::ProcessDrawEvents() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtRuntime::ProcessSystemEvents() {
  // During a load the window repaints and shows progress; a click or key
  // reaches it here too, and the window drops it (a command run now could
  // free or read the arrays being filled, and one run after the load would
  // act on a recording the user did not mean).
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtRuntime::PostDeferredCall(std::function<void()> call) {
  QTimer::singleShot(0, QCoreApplication::instance(), [call = std::move(call)] { call(); });
}

void QtRuntime::GetScreenSize(int& height, int& width) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    height = width = 0;
    return;
  }
  // The screen's resolution, as the start-up question names it; not the part
  // left over by task bars.
  const QRect r = screen->geometry();
  height = r.height();
  width = r.width();
}

void QtRuntime::Delay(double seconds) {
  if (!(seconds > 0)) return;
  // Sleep in the event loop so windows keep painting; the user's input waits.
  QEventLoop loop;
  // Beyond the timer's int milliseconds it would never fire.
  const double ms = std::min(seconds * 1000.0, 2.0e9);
  QTimer::singleShot(static_cast<int>(std::lround(ms)), &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace rt

namespace rt {

void QtRuntime::RegisterPanel(int panel, QWidget* widget) {
  if (widget)
    panels_[panel] = widget;
  else
    panels_.erase(panel);
}

int QtRuntime::PrintPanel(int panel, const PrintSetup& setup) {
  auto it = panels_.find(panel);
  QWidget* widget = it == panels_.end() ? nullptr : it->second.data();
  if (!widget) return kPrintFailed;
  std::unique_ptr<QPrinter> printer;
  const std::string& pdf = !setup.pdfFile.empty() ? setup.pdfFile : printFile_;
  if (!pdf.empty()) {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(Q(pdf));
  } else {
    const QPrinterInfo info = noPrinter_ ? QPrinterInfo() : QPrinterInfo::defaultPrinter();
    if (info.isNull()) return kNoPrinter;
    printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  }
  printer->setPageOrientation(setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer->setPageMargins(
      QMarginsF(setup.marginMm, setup.marginMm, setup.marginMm, setup.marginMm),
      QPageLayout::Millimeter);
  const QPixmap image = widget->grab();
  QPainter p;
  if (!p.begin(printer.get())) return kPrintFailed;
  // The panel's image, as large as the page allows, proportions kept.
  const QRect page = p.viewport();
  QSize size = image.size();
  size.scale(page.size(), Qt::KeepAspectRatio);
  p.drawPixmap(QRect(page.topLeft(), size), image);
  const bool ended = p.end();
  if (!ended || printer->printerState() == QPrinter::Error) return kPrintFailed;
  return kPrinted;
}

bool QtRuntime::HasPrinter() {
  // Printouts redirected to a file need no printer.
  if (!printFile_.empty()) return true;
  return !noPrinter_ && !QPrinterInfo::defaultPrinter().isNull();
}

int QtRuntime::SystemHelp(const std::string& page) {
  // "page.html#section" opens the page at its section.
  const size_t hash = page.find('#');
  const std::string file = page.substr(0, hash);
  const QFileInfo info(Q(file));
  if (!info.isFile() || !info.isReadable()) return 0;
  QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
  if (hash != std::string::npos) url.setFragment(Q(page.substr(hash + 1)));
  QWidget* owner = nullptr;
  for (const auto& [id, w] : panels_)
    if (w) owner = w->window();
  // Asked from a modal dialog, the help window must work while it is up.
  QWidget* modal = QApplication::activeModalWidget();
  HelpWindow::Instance(owner).ShowPage(url, owner, modal);
  return 1;
}

}  // namespace rt
