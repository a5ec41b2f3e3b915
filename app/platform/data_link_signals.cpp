/*
 * Forwards a dataset's link notifications as Qt signals and holds them back while a
 * TQuietDataSetScope stands for that dataset. The live scopes and the postponed actions sit in two
 * process-wide lists without a lock, so all use belongs on one thread. A signal held back is
 * dropped, not replayed: whoever must catch up registers through AfterQuiet, and the last scope to
 * end on the dataset runs those actions.
 */
#include "app/platform/data_link_signals.h"

#include <algorithm>
#include <vector>

#include "app/platform/text_bridge.h"
#include "engine/access/field.h"

namespace sdb::app {

namespace {

struct TQuietEntry {
  const TSDBDataSetBase* DataSet;
  TQuietDataSetScope::TKind Kind;
};

// One entry per live scope, so nested scopes on the same dataset add up and it stays quiet until
// the last is gone.
std::vector<TQuietEntry>& QuietDataSets() {
  static std::vector<TQuietEntry> quiet;
  return quiet;
}

struct TAfterQuiet {
  const TSDBDataSetBase* DataSet;
  const void* Owner;
  std::function<void()> Action;
};

std::vector<TAfterQuiet>& AfterQuietActions() {
  static std::vector<TAfterQuiet> actions;
  return actions;
}

}  // namespace

TQuietDataSetScope::TQuietDataSetScope(const TSDBDataSetBase* dataset, TKind kind)
    : dataset_(dataset), kind_(kind) {
  QuietDataSets().push_back({dataset, kind});
}

TQuietDataSetScope::~TQuietDataSetScope() {
  auto& quiet = QuietDataSets();
  const auto mine = std::find_if(quiet.rbegin(), quiet.rend(), [this](const TQuietEntry& e) {
    return e.DataSet == dataset_ && e.Kind == kind_;
  });
  // base() of a reverse iterator points one past its element, so it is advanced first to erase the
  // entry found.
  quiet.erase(std::next(mine).base());
  if (IsQuiet(dataset_)) return;
  // The dataset speaks again: those who asked learn of it now, each once, in the order asked.
  // Each is taken out just before it runs, so an owner that an earlier action freed (and that
  // cancelled) is not run.
  auto& actions = AfterQuietActions();
  for (;;) {
    // Searched afresh each round, because an action may add or cancel entries and invalidate
    // iterators.
    const auto next = std::find_if(actions.begin(), actions.end(),
                                   [this](const TAfterQuiet& a) { return a.DataSet == dataset_; });
    if (next == actions.end()) break;
    // Moved to a local so that the callable outlives its erased entry while it runs.
    const std::function<void()> action = std::move(next->Action);
    actions.erase(next);
    action();
  }
}

bool TQuietDataSetScope::IsQuiet(const TSDBDataSetBase* dataset) {
  const auto& quiet = QuietDataSets();
  return dataset != nullptr &&
         std::any_of(quiet.begin(), quiet.end(),
                     [dataset](const TQuietEntry& e) { return e.DataSet == dataset; });
}

bool TQuietDataSetScope::RowsMayChange(const TSDBDataSetBase* dataset) {
  const auto& quiet = QuietDataSets();
  return std::any_of(quiet.begin(), quiet.end(), [dataset](const TQuietEntry& e) {
    return e.DataSet == dataset && e.Kind == kRowsMayChange;
  });
}

void TQuietDataSetScope::AfterQuiet(const TSDBDataSetBase* dataset, const void* owner,
                                    std::function<void()> action) {
  auto& actions = AfterQuietActions();
  for (TAfterQuiet& pending : actions)
    if (pending.DataSet == dataset && pending.Owner == owner) {
      // A repeated request replaces the action but keeps its place in the queue.
      pending.Action = std::move(action);
      return;
    }
  actions.push_back({dataset, owner, std::move(action)});
}

// Drops the owner's actions for every dataset. An owner must call this before it dies if its
// action refers to it.
void TQuietDataSetScope::CancelAfterQuiet(const void* owner) {
  auto& actions = AfterQuietActions();
  actions.erase(std::remove_if(actions.begin(), actions.end(),
                               [owner](const TAfterQuiet& a) { return a.Owner == owner; }),
                actions.end());
}

class TDataLinkSignals::Link : public TSDBDataLink {
 public:
  explicit Link(TDataLinkSignals& owner) : owner_(owner) {}

 protected:
  void ActiveChanged() override { State(); }
  void EditingChanged() override { State(); }
  void RecordChanged(const TSDBField* field) override {
    // Asked at each notification, as the link may have been moved to another dataset.
    if (TQuietDataSetScope::IsQuiet(DataSet())) return;
    if (field != nullptr)
      emit owner_.fieldChanged(QString::fromStdString(field->FieldName()));
    else
      emit owner_.currentRowChanged();
  }

 private:
  void State() {
    if (!TQuietDataSetScope::IsQuiet(DataSet())) emit owner_.stateChanged();
  }
  TDataLinkSignals& owner_;
};

TDataLinkSignals::TDataLinkSignals(TSDBDataSource* source, QObject* parent)
    : QObject(parent), link_(std::make_unique<Link>(*this)) {
  link_->SetDataSource(source);
}

// Defaulted here because unique_ptr needs the complete Link type to delete it.
TDataLinkSignals::~TDataLinkSignals() = default;

void TDataLinkSignals::SetDataSource(TSDBDataSource* source) { link_->SetDataSource(source); }
TSDBDataSource* TDataLinkSignals::DataSource() const { return link_->DataSource(); }
TSDBDataSetBase* TDataLinkSignals::DataSet() const { return link_->DataSet(); }

}  // namespace sdb::app
