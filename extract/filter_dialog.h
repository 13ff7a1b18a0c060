// The channel filter dialog on screen: removes from a target spike channel the
// spikes inside the bursts of a filter channel, and runs the burst adjustment.
#pragma once

class QDialog;
class QWidget;

// parent null: the main window.
void ShowFilterDlg(QWidget* parent = nullptr);
// While it is loaded; null once its close button discarded it.
QDialog* GetFilterDlg();
