// TfrmWait: the wait window of long operations (copying, importing and restructuring tables,
// repairing and compacting a database), with a progress bar, "Abort" and "Background Mode".
//
// One instance per process, made at first use (after the QApplication) and freed by
// FreeInstance before the QApplication goes (the application's aboutToQuit does it too).  Each
// operation brackets its work with Start and Finish and reports progress with Progress, which
// answers false once the user pressed Abort.  The window appears only when its 500 ms timer finds
// the work unfinished and the bar at 50 or less, so short work never shows it.  While it is shown
// every other top-level window is disabled.
//
// "Background Mode" hides it and minimises the program's windows; when a window of the program
// is restored the wait window shows again at once, and an Abort pressed before stays pressed.
//
// Used on the user-interface thread; the progress callers let it process events.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace sdb::app {

class TfrmWait : public QWidget {
 public:
  // The process's wait window, made on first use.
  static TfrmWait& Instance();
  static void FreeInstance();

  // Message, Abort cleared, finished cleared, Abort focused, the show timer started.
  void Start(const QString& message);
  // Hidden, the program's windows restored, finished set.
  void Finish();
  // The bar at `percent`, events processed; false once Abort was pressed.
  bool Progress(int percent);
  bool Aborted() const { return aborted_; }
  bool Finished() const { return finished_; }
  bool Shown() const { return shown_; }

  // The timer's one shot (public so that tests drive it without waiting).
  void ShowTimerTimer();
  void btnCancelClick() { aborted_ = true; }
  void Button1Click();
  // A window of the program was restored from the background.
  void ApplicationRestored();

  QLabel* lMessage;
  QProgressBar* pb;
  QPushButton* btnCancel;
  QPushButton* Button1;
  QTimer* ShowTimer;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TfrmWait();
  void FormShow();
  void FormHide();
  void WatchForRestore(bool on);

  bool aborted_ = false;
  bool shown_ = false;
  bool finished_ = true;
  bool in_background_ = false;
  QPointer<QWidget> previous_active_;
  std::vector<QPointer<QWidget>> disabled_;
  std::vector<QPointer<QWidget>> minimized_;
};

}  // namespace sdb::app
