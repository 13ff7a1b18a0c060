// The extraction dialog on screen: thresholds, regions and parameters of the
// active raw graph's channel. Opens modally without blocking its caller.
#pragma once

class QDialog;
class QWidget;

// parent null: the main window. Loaded on first use and kept.
void ShowExtDlg(QWidget* parent = nullptr);
QDialog* GetExtDlg();
