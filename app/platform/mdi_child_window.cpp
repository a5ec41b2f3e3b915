#include "app/platform/mdi_child_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "engine/access/data_source.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

// Enter on a focused button clicks it, as Space does.  Qt gives Enter to a push button only
// inside a dialog; elsewhere the key would go to the button's parents and be lost.  Seen
// before the button itself, so a field whose Enter moves the focus to a button does not click
// that button with the same key.
class TEnterClicksButtons : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !button->isEnabled() || !button->isVisible()) return false;
    // A check box or a radio button keeps Enter for its window; a dialog's own buttons click
    // by themselves.
    if (qobject_cast<QCheckBox*>(button) != nullptr ||
        qobject_cast<QRadioButton*>(button) != nullptr)
      return false;
    if (auto* push = qobject_cast<QPushButton*>(button); push != nullptr && push->autoDefault())
      return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    button->click();
    return true;
  }
};

void InstallEnterClicksButtons() {
  static QPointer<QObject> installed;
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || installed != nullptr) return;
  installed = new TEnterClicksButtons(application);
  application->installEventFilter(installed);
}

}  // namespace

TMdiChildWindow::TMdiChildWindow(const QString& object_name, QWidget* parent) : QWidget(parent) {
  setObjectName(object_name);
  InstallEnterClicksButtons();
}

// Components go before the widgets: a bound control outliving its data source is told, the
// other way round a dataset would report to freed controls.
TMdiChildWindow::~TMdiChildWindow() { FreeComponents(); }

QMdiSubWindow* TMdiChildWindow::ShowIn(QMdiArea& area) {
  sub_window_ = area.addSubWindow(this);
  sub_window_->setAttribute(Qt::WA_DeleteOnClose);
  connect(&area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
    if (window != nullptr && window == sub_window_) onActivated();
  });
  sub_window_->show();
  const QSize frame = sub_window_->size() - size();
  if (fills_) {
    sized_ = true;
    wanted_ = area.viewport()->size() - frame;
  }
  if (sized_) {
    // Never below what the layout needs to show its fields whole.
    const QSize wanted = Fitted(wanted_);
    resize(wanted);
    sub_window_->resize(wanted + frame);
  } else {
    const QSize asked =
        (sizeHint().expandedTo(minimumSizeHint()) + frame).expandedTo(sub_window_->size()) - frame;
    sub_window_->resize(Fitted(asked) + frame);
  }
  KeepInside();
  return sub_window_;
}

void TMdiChildWindow::FillWorkspace() {
  fills_ = true;
  if (sub_window_ == nullptr || sub_window_->mdiArea() == nullptr) return;
  const QSize room = sub_window_->mdiArea()->viewport()->size() - (sub_window_->size() - size());
  ResizeWindow(room.width(), room.height());
}

QSize TMdiChildWindow::Fitted(QSize wanted) const {
  if (sub_window_ != nullptr && sub_window_->mdiArea() != nullptr &&
      sub_window_->mdiArea()->isVisible()) {
    // The workspace's room less the sub-window's frame: a window that can be smaller than the
    // workspace opens inside it, its grids and lists taking what the layout leaves them.
    const QSize frame = sub_window_->size() - size();
    wanted = wanted.boundedTo(sub_window_->mdiArea()->viewport()->size() - frame);
  }
  return wanted.expandedTo(minimumSizeHint());
}

void TMdiChildWindow::KeepInside() {
  if (sub_window_ == nullptr || sub_window_->mdiArea() == nullptr ||
      !sub_window_->mdiArea()->isVisible() || sub_window_->isMaximized() ||
      sub_window_->isMinimized())
    return;
  // The workspace placed the sub-window for the size it had when it was added; grown since,
  // it may reach past the workspace's right or bottom edge.  Moved back so that it lies
  // wholly inside where it fits, else from the top-left corner.
  const QSize room = sub_window_->mdiArea()->viewport()->size();
  const QRect frame = sub_window_->geometry();
  const int x = std::max(0, std::min(frame.x(), room.width() - frame.width()));
  const int y = std::max(0, std::min(frame.y(), room.height() - frame.height()));
  if (x != frame.x() || y != frame.y()) sub_window_->move(x, y);
}

bool TMdiChildWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest && sub_window_ != nullptr &&
      sub_window_->isVisible()) {
    const QSize least = minimumSizeHint();
    if (least.isValid() && (width() < least.width() || height() < least.height())) {
      const QSize frame = sub_window_->size() - size();
      sub_window_->resize(size().expandedTo(least) + frame);
      KeepInside();
    }
  }
  return handled;
}

void TMdiChildWindow::CloseWindow() {
  if (sub_window_ != nullptr)
    sub_window_->close();
  else
    close();
}

void TMdiChildWindow::ResizeWindow(int width, int height) {
  sized_ = true;
  wanted_ = QSize(width, height);
  const QSize wanted(width, height);
  if (sub_window_ == nullptr) {
    resize(wanted);
    return;
  }
  const QSize frame = sub_window_->size() - size();
  const QSize whole = Fitted(wanted);
  resize(whole);
  sub_window_->resize(whole + frame);
  KeepInside();
}

bool TMdiChildWindow::onFirstActivation() {
  if (first_done_) return true;
  first_done_ = true;
  return RunHandler([this] { FirstActivation(); });
}

void TMdiChildWindow::onActivated() {
  onFirstActivation();
  RunHandler([this] { EveryActivation(); });
}

const std::string& TMdiChildWindow::Alias() const {
  static const std::string none;
  return database_ != nullptr ? database_->DatabaseName() : none;
}

void TMdiChildWindow::EndSetup() {
  setting_up_ = false;
  for (TSDBComponent* component : Components())
    if (component->Loading()) component->EndLoading();
}

TSDBDatabase& TMdiChildWindow::MakeDatabase(std::string_view alias,
                                            const TDatabaseSettings& settings,
                                            std::string_view name) {
  database_ = &MakeWindowDatabase(*this, alias, settings, name);
  return *database_;
}

TSDBQuery* TMdiChildWindow::NamedQuery(const char* name) {
  TSDBQuery& query = Create<TSDBQuery>();
  query.SetName(name);
  query.SetDatabaseName(Alias());
  return &query;
}

TSDBDataSource* TMdiChildWindow::SourceOf(TSDBDataSetBase* data_set) {
  TSDBDataSource& source = Create<TSDBDataSource>();
  source.SetDataSet(data_set);
  return &source;
}

}  // namespace sdb::app
