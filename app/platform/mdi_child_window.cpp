#include "app/platform/mdi_child_window.h"

#include "engine/access/data_source.h"
#include "engine/access/query/query.h"

namespace sdb::app {

TMdiChildWindow::TMdiChildWindow(const QString& object_name, QWidget* parent) : QWidget(parent) {
  setObjectName(object_name);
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
  if (sized_) {
    resize(wanted_);
    sub_window_->resize(wanted_ + frame);
  } else {
    sub_window_->resize((sizeHint().expandedTo(minimumSizeHint()) + frame)
                            .boundedTo(area.viewport()->size())
                            .expandedTo(sub_window_->size()));
  }
  return sub_window_;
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
  resize(wanted);
  sub_window_->resize(wanted + frame);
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
