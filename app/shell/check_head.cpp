#include "app/shell/check_head.h"

#include <cctype>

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
  for (size_t i = 0; i < kNumberedSequences.size(); ++i)
    derived_[i] = HeadToGreatestNumber(*search_, kNumberedSequences[i].Table,
                                       Head(kNumberedSequences[i]));
  search_->Close();

  update_->Close();
  update_->SetSQL(
      " update que \n set \n que_srv_n=:pque_srv_n,que_srv_v=:pque_srv_v, \n"
      " que_ord_n=:pque_ord_n,que_ord_v=:pque_ord_v, \n"
      " que_quo_n=:pque_quo_n,que_quo_v=:pque_quo_v, \n"
      " que_inv_n=:pque_inv_n,que_inv_v=:pque_inv_v, \n"
      " que_quo2_n=:pque_quo2_n,que_quo2_v=:pque_quo2_v ");
  update_->ParamByName("pque_srv_n").SetAsString("0");
  update_->ParamByName("pque_srv_v").SetAsString("0");
  for (size_t i = 0; i < kNumberedSequences.size(); ++i) {
    std::string param = "p" + std::string(kNumberedSequences[i].QueColumn);
    for (char& c : param) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    update_->ParamByName(param).SetAsString(derived_[i]);
  }
  update_->ExecSQL();

  que_->Close();
  que_->Open();
}

}  // namespace sdb::app
