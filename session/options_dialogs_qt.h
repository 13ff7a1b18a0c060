// The option dialogs on screen: analysis options, extraction options, graph
// options and about. Each opens modally without blocking its caller; OK hands
// the fields to settings/options_dialogs.h.
#pragma once

class QDialog;
class QWidget;

// parent null: the main window.
void ShowAnylOptDlg(int mode, int which, QWidget* parent = nullptr);
void ShowExtOptDlg(int mode, int which, QWidget* parent = nullptr);
void ShowAboutDlg(QWidget* parent = nullptr);
void doGraphOpt(int graphIndex, QWidget* parent = nullptr);

// The dialogs while they exist (null before first use, and for the graph
// options once discarded).
QDialog* GetAnylOptDlg();
QDialog* GetExtOptDlg();
QDialog* GetAboutDlg();
QDialog* GetGraphOptDlg();
