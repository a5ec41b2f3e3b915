// TMdiChildWindow: the base of the program's child windows (everything but the main window).
//
// A child window is the TSDBComponentOwner of its database component, queries and tables:
// they are set up between BeginSetup and EndSetup (each component loading, as a stored form is
// read) and freed with the window, the last created first.  Its objectName is the class name
// the window is known by ("TPoke", "Tmobile"), so that tests and the main window find it.
//
// Activation: shown in the main window's QMdiArea (ShowIn), the window hears
// QMdiArea::subWindowActivated; every activation runs FirstActivation once (under a mark set at
// creation) and then EveryActivation.  Tests call onFirstActivation() / onActivated() directly.
// Handlers run through RunHandler (handler_guard.h): an engine or component error becomes the
// default error box, never an exception in the event loop.
//
// The window frees itself when its sub-window closes.  User-interface thread only.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <utility>

#include "app/platform/handler_guard.h"
#include "app/platform/window_database.h"
#include "engine/access/component.h"
#include "engine/access/database.h"

namespace sdb {
class TSDBDataSetBase;
class TSDBDataSource;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

class TMdiChildWindow : public QWidget, public TSDBComponentOwner {
  Q_OBJECT

 public:
  explicit TMdiChildWindow(const QString& object_name, QWidget* parent = nullptr);
  ~TMdiChildWindow() override;

  // Adds the window to `area` as a sub-window that frees the window when closed, follows the
  // area's activations and shows it, over the whole viewport (FillWorkspace), at the size the
  // window set (ResizeWindow) or else at what its layout asks for, each bounded by the area's
  // viewport (never below what the layout needs), and wholly inside the viewport where it fits
  // (else from its top-left corner).  A window that later grows (ResizeWindow, a layout asking
  // for more) is kept inside the same way.
  QMdiSubWindow* ShowIn(QMdiArea& area);
  QMdiSubWindow* SubWindow() const { return sub_window_; }
  // The window's own "เลิก": closes its sub-window (which frees the window), or the window
  // itself when it is shown alone; closing only the widget would leave an empty frame behind.
  void CloseWindow();

  // The one-time set-up, once (later calls do nothing); false when it raised (the error shown).
  bool onFirstActivation();
  // An activation: the one-time set-up when not yet done, then EveryActivation.
  void onActivated();
  bool FirstActivationDone() const { return first_done_; }

  // The window's database component (MakeDatabase); null before.
  TSDBDatabase* Database() const { return database_; }
  // The alias the window's datasets name (its database component's).
  const std::string& Alias() const;

 protected:
  // The window's one-time set-up (its first activation).
  virtual void FirstActivation() {}
  // What the window does at every activation.
  virtual void EveryActivation() {}

  // Components created between the two load as from a stored form; EndSetup applies them in
  // creation order.
  void BeginSetup() { setting_up_ = true; }
  void EndSetup();
  // A component of this window (loading when inside BeginSetup / EndSetup).
  template <class T, class... Args>
  T& Component(Args&&... args) {
    T& component = Create<T>(std::forward<Args>(args)...);
    if (setting_up_) component.BeginLoading();
    return component;
  }
  // A layout that asks for more room than the window has (buttons shown after a processing, a
  // panel opened) grows the sub-window to show its fields whole.
  bool event(QEvent* event) override;
  // Sets the window's own size; shown in a sub-window, the sub-window grows or shrinks with it
  // (resizing the widget alone would squeeze its contents into the old frame).
  void ResizeWindow(int width, int height);
  // The window opens as wide and as tall as its workspace's viewport lets it be (never below
  // what its layout needs): for a window whose fields and lines want all the room there is.
  // Called before ShowIn, it sizes the window there; after, at once.  Nothing while the window
  // is shown alone.
  void FillWorkspace();
  // `wanted` (the window's own size) bounded by the workspace's room, never below the layout's
  // minimum; as wanted while the window is shown alone or its workspace is hidden.
  QSize Fitted(QSize wanted) const;
  // Moves the sub-window back inside the workspace's viewport where it fits.
  void KeepInside();

  // The window's database component: `alias` with an instance suffix, pointed at the settings.
  TSDBDatabase& MakeDatabase(std::string_view alias, const TDatabaseSettings& settings,
                             std::string_view name = "");
  // A query of this window named `name`, on its database component (REQUIRES: MakeDatabase).
  TSDBQuery* NamedQuery(const char* name);
  // A data source of this window over `data_set`.
  TSDBDataSource* SourceOf(TSDBDataSetBase* data_set);

 private:
  QPointer<QMdiSubWindow> sub_window_;
  TSDBDatabase* database_ = nullptr;
  bool first_done_ = false;
  bool setting_up_ = false;
  bool sized_ = false;  // ResizeWindow was called, asking for wanted_
  bool fills_ = false;  // FillWorkspace was called: the window asks for the whole viewport
  QSize wanted_;
};

}  // namespace sdb::app
