/*
 * Runs repair and compaction as steps on one database component: Prepare points it at the file and
 * connects, Repair or Compact disconnects it and then works on the file, and Reopen connects again
 * and reruns the company-name query. The caller keeps that order, since Repair, Compact and Reopen
 * use the path Prepare set.
 */
#include "app/shell/data_tools.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "app/shell/app_state.h"
#include "app/shell/data_file_creator.h"
#include "engine/access/field.h"

namespace sdb::app {

std::string ReadAppPathFile(const std::string& working_folder) {
  const std::string file = working_folder + "/app_path.txt";
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + file + "\"");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TDataToolsModel::TDataToolsModel(TSDBComponentOwner& owner, std::string working_folder)
    : working_folder_(std::move(working_folder)),
      database_(&MakeWindowDatabase(owner, "d_h_tools", {kDataFileName, 10, true})),
      name_query_(&owner.Create<TSDBQuery>()) {
  database_->Exclusive = false;
  name_query_->SetDatabaseName(database_->DatabaseName());
  name_query_->SetSQL("Select of_name from tovansys");
}

void TDataToolsModel::Prepare() {
  // The two texts are joined as they stand, with no separator added and no line break trimmed:
  // "D:/club/" gives "D:/club/data.sdb", but "D:/club" would give "D:/clubdata.sdb".
  const std::string path = ReadAppPathFile(working_folder_) + kDataFileName;
  AppState().DatabaseFilePath = QString::fromStdString(path);
  database_->SetDatabaseFileName(path);
  database_->Open();
}

void TDataToolsModel::Disconnect() {
  if (database_->Connected()) database_->Close();
}

void TDataToolsModel::Repair(std::string& error_text) {
  Disconnect();
  database_->RepairDatabase(error_text);
}

void TDataToolsModel::Compact() {
  Disconnect();
  database_->CompactDatabase();
}

void TDataToolsModel::Reopen() {
  database_->Open();
  name_query_->Close();
  name_query_->Open();
}

std::string TDataToolsModel::CompanyName() const {
  // An open query without a row gives the empty name too.
  if (!name_query_->Active() || name_query_->Eof()) return {};
  return name_query_->FieldByName("of_name").AsString();
}

}  // namespace sdb::app
