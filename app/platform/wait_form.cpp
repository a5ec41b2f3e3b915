/*
 * Shows a progress window during long work that runs on the user-interface thread. Start arms a
 * timer, and Progress pumps events so that the timer and the buttons can act while the caller
 * works. Showing the window disables the other visible windows and hiding it enables them again,
 * whichever path shows or hides it. Background mode hides it, minimises the rest and filters their
 * events until one is restored or Finish is called.
 */
#include "app/platform/wait_form.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace sdb::app {

namespace {
QPointer<TfrmWait> g_instance;
}  // namespace

TfrmWait& TfrmWait::Instance() {
  if (g_instance.isNull()) {
    g_instance = new TfrmWait();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { FreeInstance(); });
  }
  return *g_instance;
}

// The QPointer clears itself when the window is deleted, so a second call deletes null and a later
// Instance makes a new window.
void TfrmWait::FreeInstance() { delete g_instance.data(); }

TfrmWait::TfrmWait()
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint) {
  setWindowTitle("Please Wait...");
  setFixedSize(312, 118);
  setCursor(Qt::WaitCursor);
  lMessage = new QLabel("Wait...", this);
  lMessage->setGeometry(0, 0, 312, 49);
  lMessage->setAlignment(Qt::AlignCenter);
  lMessage->setWordWrap(true);
  pb = new QProgressBar(this);
  pb->setGeometry(16, 64, 281, 16);
  pb->setRange(0, 100);
  pb->setTextVisible(false);
  btnCancel = new QPushButton("Abort", this);
  btnCancel->setGeometry(104, 89, 75, 25);
  btnCancel->setDefault(true);
  Button1 = new QPushButton("Background Mode", this);
  Button1->setGeometry(192, 88, 105, 25);
  setTabOrder(btnCancel, pb);
  setTabOrder(pb, Button1);
  ShowTimer = new QTimer(this);
  ShowTimer->setInterval(500);
  ShowTimer->setSingleShot(true);
  connect(ShowTimer, &QTimer::timeout, this, [this] { ShowTimerTimer(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TfrmWait::Start(const QString& message) {
  lMessage->setText(message);
  aborted_ = false;
  finished_ = false;
  btnCancel->setFocus();
  // A window still on screen from an earlier Start keeps its shown state, and with it the list of
  // windows to enable again.
  shown_ = isVisible() && shown_;
  ShowTimer->start();
}

void TfrmWait::Finish() {
  // The watch ends first; otherwise showNormal below would count as a restore by the user and
  // could bring the wait window back.
  WatchForRestore(false);
  ShowTimer->stop();
  hide();
  for (QPointer<QWidget>& window : minimized_)
    if (!window.isNull()) window->showNormal();
  minimized_.clear();
  finished_ = true;
}

bool TfrmWait::Progress(int percent) {
  pb->setValue(percent);
  // The caller's work blocks the event loop, so a click on Abort is handled here and is seen by
  // the return below.
  QApplication::processEvents();
  return !aborted_;
}

void TfrmWait::ShowTimerTimer() {
  ShowTimer->stop();
  // The timer fires once per Start: a bar at 50 shows the window, while at 51 the work goes on
  // without it.
  if (!finished_ && pb->value() <= 50) show();
  QApplication::processEvents();
}

void TfrmWait::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TfrmWait::hideEvent(QHideEvent* event) {
  FormHide();
  QWidget::hideEvent(event);
}

void TfrmWait::FormShow() {
  ShowTimer->stop();
  if (shown_) return;
  previous_active_ = QApplication::activeWindow();
  // The other windows wait, as under a modal window.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Only windows disabled here are listed, so one that was already disabled stays so after
    // FormHide.
    if (window == this || !window->isEnabled() || !window->isVisible()) continue;
    window->setEnabled(false);
    disabled_.emplace_back(window);
  }
  shown_ = true;
}

void TfrmWait::FormHide() {
  ShowTimer->stop();
  if (!shown_) return;
  for (QPointer<QWidget>& window : disabled_)
    if (!window.isNull()) window->setEnabled(true);
  disabled_.clear();
  if (!previous_active_.isNull()) previous_active_->activateWindow();
  shown_ = false;
}

void TfrmWait::Button1Click() {
  WatchForRestore(true);
  // Hiding runs FormHide, which enables the other windows before they are minimised.
  hide();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == this || !window->isVisible() || window->isMinimized()) continue;
    minimized_.emplace_back(window);
    window->showMinimized();
  }
  QApplication::processEvents();
}

void TfrmWait::WatchForRestore(bool on) {
  in_background_ = on;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == this) continue;
    if (on)
      window->installEventFilter(this);
    else
      window->removeEventFilter(this);
  }
}

bool TfrmWait::eventFilter(QObject* watched, QEvent* event) {
  if (in_background_ && event->type() == QEvent::WindowStateChange) {
    auto* window = qobject_cast<QWidget*>(watched);
    // Deferred to the event loop, so the wait window is not shown in the middle of delivering this
    // change. Several queued calls do no harm: the first clears in_background_ and the rest
    // return.
    if (window != nullptr && !window->isMinimized())
      QTimer::singleShot(0, this, [this] { ApplicationRestored(); });
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmWait::ApplicationRestored() {
  if (!in_background_) return;
  WatchForRestore(false);
  // Shown again at once (not after the timer, which would not show it past 50 %), and an
  // Abort pressed before the program went to the background stays pressed.
  if (!finished_) show();
  QApplication::processEvents();
}

}  // namespace sdb::app
