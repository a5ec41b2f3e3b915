#include "app/platform/data_link_signals.h"

#include <algorithm>
#include <vector>

#include "app/platform/text_bridge.h"
#include "engine/access/field.h"

namespace sdb::app {

namespace {
std::vector<const TSDBDataSetBase*>& QuietDataSets() {
  static std::vector<const TSDBDataSetBase*> quiet;
  return quiet;
}
}  // namespace

TQuietDataSetScope::TQuietDataSetScope(const TSDBDataSetBase* dataset) : dataset_(dataset) {
  QuietDataSets().push_back(dataset);
}

TQuietDataSetScope::~TQuietDataSetScope() {
  auto& quiet = QuietDataSets();
  quiet.erase(std::find(quiet.begin(), quiet.end(), dataset_));
}

bool TQuietDataSetScope::IsQuiet(const TSDBDataSetBase* dataset) {
  const auto& quiet = QuietDataSets();
  return dataset != nullptr && std::find(quiet.begin(), quiet.end(), dataset) != quiet.end();
}

class TDataLinkSignals::Link : public TSDBDataLink {
 public:
  explicit Link(TDataLinkSignals& owner) : owner_(owner) {}

 protected:
  void ActiveChanged() override { State(); }
  void EditingChanged() override { State(); }
  void RecordChanged(const TSDBField* field) override {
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

TDataLinkSignals::~TDataLinkSignals() = default;

void TDataLinkSignals::SetDataSource(TSDBDataSource* source) { link_->SetDataSource(source); }
TSDBDataSource* TDataLinkSignals::DataSource() const { return link_->DataSource(); }
TSDBDataSetBase* TDataLinkSignals::DataSet() const { return link_->DataSet(); }

}  // namespace sdb::app
