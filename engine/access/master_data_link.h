// TSDBMasterDataLink: how a detail dataset follows the current record of its master.
//
// The link sits on the master's data source.  FieldNames names master fields ("A;B"); while
// the master is open the link holds those field objects (an unknown name raises the master's
// "Field '%s' not found").  It calls OnMasterChange when the link becomes active with fields,
// when the master's current record changes (scrolled, re-read, or one of the named fields
// written; not while the master edits range keys) and when FieldNames changes; it calls
// OnMasterDisable when the link goes inactive or loses its fields.  Neither is called while the
// detail is closed or being destroyed.  Before the master posts or moves it asks the detail to
// leave its own editing (CheckBrowseMode).
//
// Owned by the detail dataset; borrows the data source and the master's fields (dropped when
// the master closes, since the link then goes inactive).  One thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/access/data_source.h"

namespace sdb {

class TSDBField;

class TSDBMasterDataLink : public TSDBDataLink {
 public:
  explicit TSDBMasterDataLink(TSDBDataSetBase& detail) : detail_(detail) {}

  const std::string& FieldNames() const { return field_names_; }
  void SetFieldNames(const std::string& names);
  // The master's fields named by FieldNames, in that order; empty while inactive.
  const std::vector<TSDBField*>& Fields() const { return fields_; }

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void RecordChanged(const TSDBField* field) override;
  void LayoutChanged() override { ActiveChanged(); }
  void CheckBrowseMode() override;

 private:
  TSDBDataSetBase& detail_;
  std::string field_names_;
  std::vector<TSDBField*> fields_;
};

}  // namespace sdb
