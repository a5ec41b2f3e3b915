#include "app/shell/data_file_creator.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "app/shell/app_tables.h"
#include "app/shell/password_hash.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "engine/storage/disk/rollback_journal.h"

namespace sdb::app {

namespace fs = std::filesystem;

namespace {

// A value of a seed row: a text (UTF-8 here, stored as code page 874), a small integer, an
// integer or a float.
struct TSmall {
  int16_t value;
};
using TSeedValue = std::variant<std::string, TSmall, int32_t, double>;
using TSeedRow = std::vector<std::pair<std::string, TSeedValue>>;

// The connection that fills a new file, and one query for its statements.
class TFileMaker {
 public:
  explicit TFileMaker(const std::string& path) {
    static std::atomic<int> serial{0};
    const std::string alias = "d_create" + std::to_string(++serial);
    database_ = &owner_.Create<TSDBDatabase>();
    database_->SetDatabaseName(alias);
    database_->SetDatabaseFileName(path);
    database_->MultiUser = true;
    database_->MaxConnections = kDataFileConnections;
    database_->SilentMode = true;
    query_ = &owner_.Create<TSDBQuery>();
    query_->SetDatabaseName(alias);
  }
  ~TFileMaker() { owner_.FreeComponents(); }

  void Create() {
    database_->CreateDatabase();
    database_->Open();
  }
  void Close() { database_->Close(); }

  void Run(const std::string& sql) {
    query_->SetSQL(sql);
    query_->ExecSQL();
  }

  // "insert into <table> (<columns>) values (:<columns>)" with the row's values as parameters.
  void Insert(const std::string& table, const TSeedRow& row) {
    std::string columns, markers;
    for (const auto& [column, value] : row) {
      columns += (columns.empty() ? "" : ", ") + column;
      markers += (markers.empty() ? ":" : ", :") + column;
    }
    query_->SetSQL("insert into " + table + " (" + columns + ") values (" + markers + ")");
    for (const auto& [column, value] : row) {
      TSDBQueryParam& param = query_->ParamByName(column);
      if (const auto* text = std::get_if<std::string>(&value))
        param.SetAsString(platform::Utf8ToCp874(*text));
      else if (const auto* small = std::get_if<TSmall>(&value))
        param.SetAsSmallInt(small->value);
      else if (const auto* integer = std::get_if<int32_t>(&value))
        param.SetAsInteger(*integer);
      else
        param.SetAsFloat(std::get<double>(value));
    }
    query_->ExecSQL();
  }

 private:
  TSDBComponentOwner owner_;
  TSDBDatabase* database_ = nullptr;
  TSDBQuery* query_ = nullptr;
};

// The settings row: every choice a digit, so the windows that convert them find numbers.
TSeedRow SettingsRow() {
  // The head office ("00000"): a tax invoice names the seller's branch.
  TSeedRow row = {{"OF_NO", std::string("00000")}, {"OF_NAME", std::string("สโมสร")}};
  const std::pair<const char*, const char*> prefixes[] = {
      {"PREFIX1", "SALN"}, {"PREFIX2", "SALV"}, {"PREFIX3", "BUYN"}, {"PREFIX4", "BUYV"}};
  for (const auto& [column, prefix] : prefixes) row.emplace_back(column, std::string(prefix));
  // Sales documents on blank paper, dates shown, the stock card with its in, out and balance
  // columns; every other choice its first value.
  row.emplace_back("LINE1", std::string("1"));
  row.emplace_back("HIDE_DATE", std::string("1"));
  row.emplace_back("PACK", std::string("1"));
  for (const char* column :
       {"OF_ADD5",     "OF_PHEAD",    "OF_STATE",  "LINE2",         "LINE3",        "LINE4",
        "LINE5",       "LINE6",       "VIEW1",     "VIEW2",         "VIEW3",        "VIEW4",
        "PRN_PREVIEW", "PRN_LOGO",    "COM_PORT",  "SKIN_BUSINESS", "SKIN_SERVICE", "SKIN_RENT",
        "TYPE_VAT",    "POS_CHK_STK", "POS_PRINT", "HAVE_VAT",      "BILL_IN",      "BILL_OUT",
        "OPEN_CASH",   "CARD_TYPE"})
    row.emplace_back(column, std::string("0"));
  row.emplace_back("PRN_TOP", 0.0);
  row.emplace_back("PRN_LEFT", 0.0);
  row.emplace_back("NO_COPY", TSmall{1});
  return row;
}

void FillRows(TFileMaker& maker, const TFirstUser& first_user) {
  maker.Insert("tovansys", SettingsRow());
  // The last document numbers: the service heads start at "0", the others empty until the
  // first document of each mode asks for its first number.
  maker.Insert("que", {{"QUE_SRV_N", std::string("0")}, {"QUE_SRV_V", std::string("0")}});

  // The first user, level 1, linked to an employee so that login names one.
  const std::string employee = "00001";
  maker.Insert("sale", {{"SALE_NO", employee}, {"SALE_NAME", std::string("ผู้ดูแลระบบ")}});
  TSeedRow user = {{"USRNAME", first_user.UserName},
                   {"PASSWD", HashPassword(first_user.Password)},
                   {"NAME", std::string("ผู้ดูแลระบบ")},
                   {"AC1", TSmall{1}},
                   {"PER_NO", employee}};
  for (int n = 2; n <= 30; ++n) user.emplace_back("AC" + std::to_string(n), TSmall{0});
  maker.Insert("market", user);

  // Member types 1 to 5 also caption the five selling-price levels.
  for (int32_t n = 1; n <= 5; ++n)
    maker.Insert("cust_type", {{"TYPE_NO", n}, {"TYPE_NAME", "ประเภท " + std::to_string(n)}});
  int32_t sex_no = 0;
  for (const char* name : {"ชาย", "หญิง"})
    maker.Insert("cust_sex", {{"SEX_NO", ++sex_no}, {"SEX_NAME", std::string(name)}});
  int32_t status_no = 0;
  for (const char* name : {"โสด", "สมรส", "หย่าร้าง", "หม้าย"})
    maker.Insert("cust_status", {{"STATUS_NO", ++status_no}, {"STATUS_NAME", std::string(name)}});

  // The quantity thresholds of the five price levels, as the editor's own example gives them.
  TSeedRow scale;
  const double thresholds[] = {1, 6, 12, 24, 48, 0, 0, 0};
  for (int n = 1; n <= 8; ++n) scale.emplace_back("SCALE" + std::to_string(n), thresholds[n - 1]);
  maker.Insert("scale", scale);

  // Twenty empty quick-sale buttons "001" to "020".
  for (int n = 1; n <= 20; ++n) {
    std::string no = std::to_string(n);
    no.insert(0, 3 - no.size(), '0');
    maker.Insert("declare_product", {{"DE_NO", no}, {"DE_SHOW", std::to_string(n)}});
  }
}

void MakeDatabase(const fs::path& folder, const TFirstUser& first_user) {
  const fs::path target = folder / kDataFileName;
  // The working name is ours alone: a leftover of an interrupted creation goes first, with the
  // rollback journal the engine keeps beside it.
  const fs::path working = folder / (std::string(kDataFileName) + ".new");
  const fs::path working_journal = TSDBRollbackJournal::PathFor(working.string());
  fs::remove(working);
  fs::remove(working_journal);
  try {
    TFileMaker maker(working.string());
    maker.Create();
    for (const TTableDef& table : AppTables()) {
      maker.Run(CreateTableStatement(table));
      for (const TTableIndexDef& index : table.Indexes)
        maker.Run(CreateIndexStatement(table, index));
    }
    FillRows(maker, first_user);
    maker.Close();
  } catch (...) {
    std::error_code ignored;
    fs::remove(working, ignored);
    fs::remove(working_journal, ignored);
    throw;
  }
  // Closed cleanly, the file's journal is empty and belongs to the working name alone: the
  // data file gets its own beside it at its first open.
  fs::remove(working_journal);
  fs::rename(working, target);
}

void SavePicture(const fs::path& path, const char* format) {
  if (fs::exists(path)) return;
  fs::create_directories(path.parent_path());
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(Qt::white));
  if (!image.save(QString::fromStdString(path.string()), format))
    throw std::runtime_error("cannot write the picture " + path.string());
}

}  // namespace

TFirstUser FirstRunUser() {
  TFirstUser user;
  if (const char* name = std::getenv("CLUB_FIRST_USER"); name != nullptr && *name != '\0')
    user.UserName = name;
  if (const char* password = std::getenv("CLUB_FIRST_PASSWORD");
      password != nullptr && *password != '\0')
    user.Password = password;
  return user;
}

bool CreateDataFolder(const std::string& folder, const TFirstUser& first_user) {
  const fs::path root(folder);
  fs::create_directories(root);
  const bool make = !fs::exists(root / kDataFileName);
  if (make) MakeDatabase(root, first_user);
  SavePicture(root / "logo.bmp", "BMP");
  SavePicture(root / "business.jpg", "JPG");
  // Both spellings are loaded by name on a file system that tells them apart.
  SavePicture(root / "picture" / "temp.jpg", "JPG");
  SavePicture(root / "picture" / "Temp.jpg", "JPG");
  SavePicture(root / "product" / "temp.jpg", "JPG");
  return make;
}

void WriteAppPath(const std::string& working_folder, const std::string& data_folder) {
  std::string text = data_folder;
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text.empty() || text.back() != '/') text += '/';
  const fs::path folder(working_folder);
  fs::create_directories(folder);
  std::ofstream out(folder / "app_path.txt", std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + (folder / "app_path.txt").string());
}

}  // namespace sdb::app
