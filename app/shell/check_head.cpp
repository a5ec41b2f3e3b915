#include "app/shell/check_head.h"

#include "app/platform/save_retry.h"
#include "app/platform/window_database.h"
#include "engine/access/field.h"

namespace sdb::app {

namespace {

TSDBQuery& MakeQuery(TSDBComponentOwner& owner, const std::string& alias) {
  TSDBQuery& query = owner.Create<TSDBQuery>();
  query.SetDatabaseName(alias);
  return query;
}

}  // namespace

TCheckHeadModel::TCheckHeadModel(TSDBComponentOwner& owner, const TDatabaseSettings& settings)
    : database_(&MakeWindowDatabase(owner, "d_c_tools", settings)),
      que_(&MakeQuery(owner, database_->DatabaseName())),
      search_(&MakeQuery(owner, database_->DatabaseName())),
      update_(&MakeQuery(owner, database_->DatabaseName())) {
  que_->SetSQL("Select *  from  que");
}

void TCheckHeadModel::Open() {
  que_->Open();
  search_->Close();
  search_->SetSQL("Select *  from  tovansys");
  search_->Open();
  for (size_t i = 0; i < prefixes_.size(); ++i)
    prefixes_[i] = search_->FieldByName("PREFIX" + std::to_string(i + 1)).AsString();
  search_->Close();
}

std::string TCheckHeadModel::Head(const TNumberedSequence& sequence) const {
  if (sequence.PrefixNo == 0) return sequence.Head;
  return prefixes_.at(static_cast<size_t>(sequence.PrefixNo - 1)) + sequence.Head;
}

void TCheckHeadModel::Adjust() {
  derived_ = {};
  // One transaction that holds `que` before it reads it, and never lowers a sequence: a
  // number deleted, closed away with its period or just issued elsewhere is not issued again.
  // Made again while another workstation is in the way.
  SaveInTransaction(*database_, [this] { derived_ = RederiveLastNumbers(*database_, prefixes_); });
  que_->Close();
  que_->Open();
}

}  // namespace sdb::app
