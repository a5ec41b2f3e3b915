/*
 * Resolves the named master fields anew on each activation, layout or name change, then notifies
 * the detail through two callbacks; record changes are filtered against that list.
 */
#include "engine/access/master_data_link.h"

#include <algorithm>

#include "engine/access/component.h"
#include "engine/access/dataset_base.h"

namespace sdb {

void TSDBMasterDataLink::SetFieldNames(const std::string& names) {
  if (names == field_names_) return;
  field_names_ = names;
  ActiveChanged();
}

void TSDBMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active()) {
    if (TSDBDataSetBase* master = DataSet()) {
      try {
        for (const std::string& name : SplitFieldNames(field_names_))
          fields_.push_back(&master->FieldByName(name));
      } catch (...) {
        // Drops a partly resolved list: for "A;X" with no field X, A goes too before the error
        // passes on.
        fields_.clear();
        throw;
      }
    }
  }
  if (!detail_.Active() || detail_.Destroying()) return;
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TSDBMasterDataLink::RecordChanged(const TSDBField* field) {
  if (DataSource() == nullptr || DataSource()->State() == TDataSetState::dsSetKey) return;
  if (!detail_.Active() || fields_.empty()) return;
  // A null field means the whole record changed and passes; with "A;B" linked, a write to C stops
  // here.
  if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end())
    return;
  if (OnMasterChange) OnMasterChange();
}

void TSDBMasterDataLink::CheckBrowseMode() {
  if (detail_.Active()) detail_.CheckBrowseMode();
}

}  // namespace sdb
