// The panels of the export tools on Qt: channel export, decimation and the
// zip batch. Each is built in code and shown modal over parent.
#pragma once

#include <QDialog>

#include "files/formats.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// opener: how the all-files buttons open each recording and show the last
// (the session's open); empty: the ABF reader alone, nothing shown after.
void ShowExport(QWidget* parent = nullptr, RecordingOpener opener = {});
void ShowDecimate(QWidget* parent = nullptr, RecordingOpener opener = {});
void ShowPKZip(QWidget* parent = nullptr);

namespace export_gui {

class ExportPanel : public QDialog {
 public:
  explicit ExportPanel(QWidget* parent = nullptr);
  int InitExportPanel();
  int Export(int allFiles);  // reads the rows and exports
  // After a batch over the auto files the last recording that loaded is the
  // loaded one: opener.showLast sets the window up for it.
  void SetOpener(RecordingOpener opener) { opener_ = std::move(opener); }

  QSpinBox* FileSelector(int row) const { return file_[row]; }
  QLineEdit* Comment(int row) const { return comment_[row]; }

 private:
  QSpinBox* file_[16] = {};
  QLineEdit* comment_[16] = {};
  QPushButton* export_ = nullptr;
  QPushButton* exportAll_ = nullptr;
  QLabel* saveDir_ = nullptr;
  QLabel* fileCount_ = nullptr;
  RecordingOpener opener_;
};

class DecimatePanel : public QDialog {
 public:
  explicit DecimatePanel(QWidget* parent = nullptr);
  void InitDecimatePanel();
  int Decimate(int allFiles);
  void SetOpener(RecordingOpener opener) { opener_ = std::move(opener); }

  QSpinBox* Samples() const { return samples_; }
  QDoubleSpinBox* Interval() const { return interval_; }
  QSpinBox* Channel() const { return channel_; }
  QCheckBox* UseRange() const { return useRange_; }

 private:
  void IntervalChanged(double interval);
  void SamplesChanged(int samples);

  QSpinBox* samples_ = nullptr;
  QDoubleSpinBox* interval_ = nullptr;
  QSpinBox* channel_ = nullptr;
  QCheckBox* useRange_ = nullptr;
  QLabel* range_ = nullptr;
  QLabel* saveDir_ = nullptr;
  QLabel* fileCount_ = nullptr;
  QPushButton* decimate_ = nullptr;
  QPushButton* decimateAll_ = nullptr;
  RecordingOpener opener_;
};

// The decimation panel, made the first time and kept (hidden) afterwards.
DecimatePanel* GetDecimatePanel(QWidget* parent = nullptr);

class ZipPanel : public QDialog {
 public:
  explicit ZipPanel(QWidget* parent = nullptr);
  int InitZipPanel();
  int Zip(int allFiles);

  QLineEdit* Archiver() const { return archiver_; }

 private:
  QLineEdit* archiver_ = nullptr;
  QLabel* saveDir_ = nullptr;
  QLabel* fileCount_ = nullptr;
  QPushButton* zip_ = nullptr;
  QPushButton* zipAll_ = nullptr;
};

}  // namespace export_gui
