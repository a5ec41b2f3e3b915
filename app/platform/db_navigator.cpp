/*
 * Turns button clicks into moves of the linked dataset and enables each button to match the
 * dataset's position and state. Link passes dataset notifications on to UpdateButtons, which reads
 * the dataset afresh instead of keeping a copy of its state. BtnClick makes its move through
 * RunHandler and then calls the same method. While the dataset is quiet, the update is put off
 * until the scope ends or skipped.
 */
#include "app/platform/db_navigator.h"

#include <QHBoxLayout>

#include "app/platform/data_link_signals.h"
#include "app/platform/handler_guard.h"
#include "engine/access/dataset_base.h"

namespace sdb::app {

// The navigator owns this link through link_, so the reference held here stays valid for the
// link's whole life.
class TDbNavigator::Link : public TSDBDataLink {
 public:
  explicit Link(TDbNavigator& navigator) : navigator_(navigator) {}

 protected:
  void ActiveChanged() override { navigator_.UpdateButtons(); }
  void EditingChanged() override { navigator_.UpdateButtons(); }
  void DataSetChanged() override { navigator_.UpdateButtons(); }
  void DataSetScrolled(int /*distance*/) override { navigator_.UpdateButtons(); }
  // A changed field value moves no record, so the buttons stay as they are.
  void RecordChanged(const TSDBField* /*field*/) override {}

 private:
  TDbNavigator& navigator_;
};

TDbNavigator::TDbNavigator(TSDBDataSource* source, QWidget* parent)
    : QWidget(parent), link_(std::make_unique<Link>(*this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const struct {
    TButton button;
    const char* name;
    const char* text;
  } kButtons[] = {{TButton::kFirst, "nbFirst", "|<"},
                  {TButton::kPrior, "nbPrior", "<"},
                  {TButton::kNext, "nbNext", ">"},
                  {TButton::kLast, "nbLast", ">|"},
                  {TButton::kRefresh, "nbRefresh", "↻"}};
  for (const auto& b : kButtons) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setText(QString::fromUtf8(b.text));
    layout->addWidget(button);
    buttons_[static_cast<int>(b.button)] = button;
    // Copied because b refers into a local array that is gone when the click arrives.
    const TButton which = b.button;
    connect(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
  }
  // Comes last because it ends in UpdateButtons, which needs the buttons in place.
  SetDataSource(source);
}

// A callback still waiting for a quiet scope to end captures this, so it is cancelled before the
// navigator goes.
TDbNavigator::~TDbNavigator() { TQuietDataSetScope::CancelAfterQuiet(this); }

void TDbNavigator::SetDataSource(TSDBDataSource* source) {
  link_->SetDataSource(source);
  UpdateButtons();
}

QToolButton* TDbNavigator::Button(TButton button) const {
  return buttons_[static_cast<int>(button)];
}

void TDbNavigator::BtnClick(TButton button) {
  TSDBDataSetBase* dataset = link_->DataSet();
  if (dataset == nullptr || !dataset->Active()) return;
  RunHandler([&] {
    switch (button) {
      case TButton::kFirst:
        dataset->First();
        break;
      case TButton::kPrior:
        dataset->Prior();
        break;
      case TButton::kNext:
        dataset->Next();
        break;
      case TButton::kLast:
        dataset->Last();
        break;
      case TButton::kRefresh:
        dataset->Refresh();
        break;
    }
  });
  // Reached after a failed move too, since RunHandler catches the exception.
  UpdateButtons();
}

void TDbNavigator::UpdateButtons() {
  // The link exists before the constructor has made the buttons; an update that early has nothing
  // to set.
  if (buttons_[0] == nullptr) return;
  TSDBDataSetBase* dataset = link_->DataSet();
  // A dataset silenced while a window reopens, refreshes or changes it may have other rows and
  // another record when it speaks again: the buttons follow it then.  A walk that keeps the
  // rows puts the dataset back where it was, and the buttons are right as they are.
  if (dataset != nullptr && TQuietDataSetScope::IsQuiet(dataset)) {
    if (TQuietDataSetScope::RowsMayChange(dataset))
      TQuietDataSetScope::AfterQuiet(dataset, this, [this] { UpdateButtons(); });
    return;
  }
  const bool active = dataset != nullptr && dataset->Active();
  const bool browsing = active && dataset->State() == TDataSetState::dsBrowse;
  // Without an active dataset both ends count as reached, and the short circuit keeps Bof and Eof
  // from being called on a null pointer.
  const bool at_start = !active || dataset->Bof();
  const bool at_end = !active || dataset->Eof();
  Button(TButton::kFirst)->setEnabled(active && !at_start);
  Button(TButton::kPrior)->setEnabled(active && !at_start);
  Button(TButton::kNext)->setEnabled(active && !at_end);
  Button(TButton::kLast)->setEnabled(active && !at_end);
  // Refresh needs dsBrowse, so it is disabled while a record is being edited, although the moves
  // stay available.
  Button(TButton::kRefresh)->setEnabled(browsing);
}

}  // namespace sdb::app
