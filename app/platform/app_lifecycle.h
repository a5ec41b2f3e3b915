// The end of the program: the main window's close path and the settings window (which ends the
// program at once so that new settings take effect at the next start) ask for it here.
#pragma once

namespace sdb::app {

class IAppLifecycle {
 public:
  virtual ~IAppLifecycle() = default;
  // An orderly end: the event loop stops after the current handler returns, the windows close
  // and free their components on the way out.
  virtual void Terminate() = 0;
  // True once Terminate was asked for: a window closed on the way out knows it is not being
  // closed by the user (the main window's backup reminder is for the user's own close).
  virtual bool Terminating() const { return false; }
};

// QApplication: every top-level window is closed, then the event loop quits.
class TQtAppLifecycle : public IAppLifecycle {
 public:
  void Terminate() override;
  bool Terminating() const override { return terminating_; }

 private:
  bool terminating_ = false;
};

}  // namespace sdb::app
