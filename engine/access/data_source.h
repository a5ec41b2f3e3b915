// TSDBDataSource and TSDBDataLink: how bound controls (a grid, an edit box) follow a dataset.
//
// A data source joins one dataset to any number of data links.  The dataset reports every
// change through it: a field written, the current record changed or scrolled, the state
// changed, a pending edit to be written back before a post (UpdateData).  While the dataset's
// controls are disabled nothing is reported until EnableControls sends one dataset change.
//
// Ownership: a data source borrows its dataset and its links and tells both when it goes; a
// dataset tells its data sources when it goes.  One thread.
#pragma once

#include <functional>
#include <vector>

#include "engine/access/component.h"
#include "engine/access/dataset_base.h"

namespace sdb {

class TSDBDataLink;

class TSDBDataSource : public TSDBComponent {
 public:
  explicit TSDBDataSource(TSDBComponentOwner* owner) : TSDBComponent(owner) {}
  ~TSDBDataSource() override;

  TSDBDataSetBase* DataSet() const { return dataset_; }
  void SetDataSet(TSDBDataSetBase* dataset);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  TDataSetState State() const {
    return dataset_ != nullptr && enabled_ ? dataset_->State() : TDataSetState::dsInactive;
  }

  // A field changed (the field), or the record, the window or the layout (null).
  std::function<void(TSDBDataSource&, const TSDBField*)> OnDataChange;
  std::function<void(TSDBDataSource&)> OnStateChange;
  std::function<void(TSDBDataSource&)> OnUpdateData;

  // For the dataset and the links.
  void DataEvent(TDataEvent event, const TSDBField* field, int distance);
  void AddLink(TSDBDataLink& link);
  void RemoveLink(TSDBDataLink& link);
  const std::vector<TSDBDataLink*>& Links() const { return links_; }
  // Its dataset goes: the links become inactive.
  void DataSetFreed();

 private:
  TSDBDataSetBase* dataset_ = nullptr;
  std::vector<TSDBDataLink*> links_;
  bool enabled_ = true;
  TDataSetState last_state_ = TDataSetState::dsInactive;
};

class TSDBDataLink {
 public:
  TSDBDataLink() = default;
  virtual ~TSDBDataLink();
  TSDBDataLink(const TSDBDataLink&) = delete;
  TSDBDataLink& operator=(const TSDBDataLink&) = delete;

  TSDBDataSource* DataSource() const { return source_; }
  void SetDataSource(TSDBDataSource* source);
  TSDBDataSetBase* DataSet() const { return source_ != nullptr ? source_->DataSet() : nullptr; }
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  // Records this link shows at once (a grid's rows); the dataset's window is at least as large.
  int BufferCount() const { return buffer_count_; }
  void SetBufferCount(int count);

  // For the data source.
  void DataEvent(TDataEvent event, const TSDBField* field, int distance);
  void SourceFreed() { source_ = nullptr; UpdateState(); }
  void UpdateState();

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void RecordChanged(const TSDBField* /*field*/) {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}

 private:
  TSDBDataSource* source_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  int buffer_count_ = 1;
};

}  // namespace sdb
