/*
 * Passes dataset events on to links and application handlers. An event enters
 * TSDBDataSource::DataEvent, which forwards it to the links, and TSDBDataLink::DataEvent turns it
 * into a virtual notification. Links derive their active and editing flags from the source's
 * State(), which reads as inactive with no dataset or while disabled. Loops over links run on a
 * copy of the list, since a notification may attach or detach links.
 */
#include "engine/access/data_source.h"

#include <algorithm>

namespace sdb {

// --- Data source ----------------------------------------------------------------------------------

TSDBDataSource::~TSDBDataSource() {
  // SourceFreed clears the link's source pointer, so a link destroyed later does not call
  // RemoveLink on this object.
  for (TSDBDataLink* link : std::vector<TSDBDataLink*>(links_)) link->SourceFreed();
  links_.clear();
  if (dataset_ != nullptr) dataset_->RemoveDataSource(*this);
}

void TSDBDataSource::SetDataSet(TSDBDataSetBase* dataset) {
  if (dataset == dataset_) return;
  if (dataset_ != nullptr) dataset_->RemoveDataSource(*this);
  dataset_ = dataset;
  if (dataset_ != nullptr) dataset_->AddDataSource(*this);
  // Recorded without calling OnStateChange; the next deUpdateState fires it only if the state
  // differs from this one.
  last_state_ = State();
  for (TSDBDataLink* link : std::vector<TSDBDataLink*>(links_)) link->UpdateState();
}

void TSDBDataSource::DataSetFreed() {
  dataset_ = nullptr;
  last_state_ = TDataSetState::dsInactive;
  for (TSDBDataLink* link : std::vector<TSDBDataLink*>(links_)) link->UpdateState();
}

void TSDBDataSource::SetEnabled(bool value) {
  enabled_ = value;
  last_state_ = State();
  for (TSDBDataLink* link : std::vector<TSDBDataLink*>(links_)) link->UpdateState();
}

void TSDBDataSource::AddLink(TSDBDataLink& link) {
  if (std::find(links_.begin(), links_.end(), &link) == links_.end()) links_.push_back(&link);
  if (dataset_ != nullptr) dataset_->UpdateBufferCount();
}

void TSDBDataSource::RemoveLink(TSDBDataLink& link) {
  links_.erase(std::remove(links_.begin(), links_.end(), &link), links_.end());
}

void TSDBDataSource::DataEvent(TDataEvent event, const TSDBField* field, int distance) {
  // Events sent while disabled are dropped, not queued; SetEnabled(true) brings only the links'
  // active and editing flags up to date.
  if (!enabled_) return;
  if (event == TDataEvent::deUpdateState) {
    if (State() != last_state_) {
      last_state_ = State();
      if (OnStateChange) OnStateChange(*this);
    }
  } else if (event == TDataEvent::deUpdateRecord) {
    if (OnUpdateData) OnUpdateData(*this);
  }
  // The state and update handlers have run by now, while OnDataChange waits until the links have
  // been told.
  for (TSDBDataLink* link : std::vector<TSDBDataLink*>(links_)) link->DataEvent(event, field, distance);
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange)
        OnDataChange(*this, event == TDataEvent::deFieldChange ? field : nullptr);
      break;
    default:
      break;
  }
}

// --- Data link ------------------------------------------------------------------------------------

TSDBDataLink::~TSDBDataLink() {
  if (source_ != nullptr) source_->RemoveLink(*this);
}

void TSDBDataLink::SetDataSource(TSDBDataSource* source) {
  if (source == source_) return;
  if (source_ != nullptr) source_->RemoveLink(*this);
  source_ = source;
  if (source_ != nullptr) source_->AddLink(*this);
  UpdateState();
}

void TSDBDataLink::SetBufferCount(int count) {
  // A count below 1 is stored as 1, so SetBufferCount(0) still asks for one record.
  buffer_count_ = count < 1 ? 1 : count;
  if (TSDBDataSetBase* dataset = DataSet()) dataset->UpdateBufferCount();
}

void TSDBDataLink::UpdateState() {
  const TDataSetState state = source_ != nullptr ? source_->State() : TDataSetState::dsInactive;
  const bool active = state != TDataSetState::dsInactive;
  const bool editing = state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
  // Each flag is stored before its notification, so an override that reads Active() sees the new
  // value and a nested UpdateState does not repeat it. Going from dsInactive to dsEdit calls
  // ActiveChanged, then EditingChanged.
  if (active != active_) {
    active_ = active;
    ActiveChanged();
  }
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TSDBDataLink::DataEvent(TDataEvent event, const TSDBField* field, int distance) {
  switch (event) {
    case TDataEvent::deUpdateState:
      UpdateState();
      break;
    case TDataEvent::deFieldChange:
      if (active_) RecordChanged(field);
      break;
    case TDataEvent::deRecordChange:
      if (active_) RecordChanged(nullptr);
      break;
    case TDataEvent::deDataSetChange:
      if (active_) DataSetChanged();
      break;
    case TDataEvent::deDataSetScroll:
      // Unless overridden, a scroll falls through to DataSetChanged and from there to
      // RecordChanged(nullptr), so a link that overrides only RecordChanged still follows it.
      if (active_) DataSetScrolled(distance);
      break;
    case TDataEvent::deLayoutChange:
      if (active_) LayoutChanged();
      break;
    case TDataEvent::deUpdateRecord:
      UpdateData();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
  }
}

}  // namespace sdb
