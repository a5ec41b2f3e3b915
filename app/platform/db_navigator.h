// TDbNavigator: first, prior, next, last and refresh buttons moving the dataset of a data
// source.  The buttons (objectNames "nbFirst", "nbPrior", "nbNext", "nbLast", "nbRefresh")
// are enabled as the dataset allows: none while it is closed, first and prior not at its
// beginning, next and last not at its end.  They follow the dataset from empty to rows and back:
// also when a window reopened, refreshed or changed it inside a TQuietDataSetScope, once the
// scope ends.  A move that fails shows the default error.
#pragma once

#include <QToolButton>
#include <QWidget>
#include <memory>

#include "engine/access/data_source.h"

namespace sdb::app {

class TDbNavigator : public QWidget {
  Q_OBJECT

 public:
  enum class TButton { kFirst, kPrior, kNext, kLast, kRefresh };

  explicit TDbNavigator(TSDBDataSource* source = nullptr, QWidget* parent = nullptr);
  ~TDbNavigator() override;

  void SetDataSource(TSDBDataSource* source);
  QToolButton* Button(TButton button) const;
  // What a click on `button` does.
  void BtnClick(TButton button);

 private:
  class Link;
  void UpdateButtons();

  std::unique_ptr<Link> link_;
  QToolButton* buttons_[5] = {};
};

}  // namespace sdb::app
