// A copy of the suite's seed data file for a document core test, without Qt: the file the
// data-file creator made (SDB_SEED_DATA_FOLDER) copied into a directory of the test's own, and a
// connection to it as a window's database component would have (multi-user).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

#include "app/platform/money.h"
#include "engine/access/component.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "engine/platform/timing.h"
#include "engine/sql/sql_engine.h"

namespace sdb::app::testing {

// A temporary directory holding a copy of the seed's data file; removed with the object.
class TDocumentFile {
 public:
  TDocumentFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "doccore-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    const char* seed = std::getenv("SDB_SEED_DATA_FOLDER");
    if (seed == nullptr) throw std::runtime_error("SDB_SEED_DATA_FOLDER is not set (run by ctest)");
    std::filesystem::copy_file(std::filesystem::path(seed) / "data.sdb", Path());
  }
  ~TDocumentFile() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TDocumentFile(const TDocumentFile&) = delete;
  TDocumentFile& operator=(const TDocumentFile&) = delete;
  std::string Path() const { return (std::filesystem::path(dir_) / "data.sdb").string(); }

 private:
  std::string dir_;
};

// A parameter value of Run: text (UTF-8, stored as code page 874), integer or float.
using TParam = std::variant<std::string, int64_t, double>;

// A connection of its own on `file` (alias `alias`), opened.
inline TSDBDatabase& OpenDocumentDatabase(TSDBComponentOwner& owner, const std::string& file,
                                          const std::string& alias) {
  TSDBDatabase& database = owner.Create<TSDBDatabase>();
  database.BeginLoading();
  database.SetDatabaseName(alias);
  database.SetDatabaseFileName(file);
  database.EndLoading();
  database.MaxConnections = 5;
  database.MultiUser = true;
  database.Open();
  return database;
}

class TDocumentCoreTest : public ::testing::Test {
 protected:
  struct SqlEngineScope {
    SqlEngineScope() { InstallSQLEngine(); }
    ~SqlEngineScope() { ReleaseSQLEngine(); }
  };

  TDocumentCoreTest() : database_(OpenDocumentDatabase(owner_, file_.Path(), "d_doc_test")) {
    platform::SetSleepScale(0.01);
  }
  ~TDocumentCoreTest() override {
    owner_.FreeComponents();
    platform::SetSleepScale(1);
  }

  // Runs a statement with parameters :p0, :p1, ... in order.
  void Run(const std::string& sql, std::initializer_list<TParam> params = {}) {
    TSDBComponentOwner owner;
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName(database_.DatabaseName());
    query.SetSQL(sql);
    Bind(query, params);
    query.ExecSQL();
  }
  // The first field of the first row as text ("" when there is no row), code page 874 turned
  // to UTF-8.
  std::string Text(const std::string& sql, std::initializer_list<TParam> params = {}) {
    TSDBComponentOwner owner;
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName(database_.DatabaseName());
    query.SetSQL(sql);
    Bind(query, params);
    query.Open();
    return query.Eof() ? std::string() : platform::Cp874ToUtf8(query.Fields(0).AsString());
  }
  // The first field of the first row read as satang.
  int64_t Satang(const std::string& sql, std::initializer_list<TParam> params = {}) {
    TSDBComponentOwner owner;
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName(database_.DatabaseName());
    query.SetSQL(sql);
    Bind(query, params);
    query.Open();
    return query.Eof() ? 0 : SatangFromDouble(query.Fields(0).AsFloat());
  }
  int64_t Count(const std::string& table) {
    return std::stoll(Text("select count(*) from " + table));
  }

  // A product (PRO_SPRICE and PRO_SP2..5 = `price`, 1 .. 5 baht less per level).
  void AddProduct(const std::string& pro_no, const std::string& cut_stock, double pro_total,
                  double price = 100, double tax_rate = 7) {
    Run("insert into product (pro_no, pro_name, pro_unit, pro_total, cut_stock, tax_rate, "
        "pro_sprice, pro_sp2, pro_sp3, pro_sp4, pro_sp5, pro_bprice) values "
        "(:p0, :p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11)",
        {pro_no, "สินค้า " + pro_no, "ชิ้น", pro_total, cut_stock, tax_rate, price, price - 1,
         price - 2, price - 3, price - 4, price / 2});
  }
  // A purchase line (stock code 2) of `quantity`.
  void AddPurchase(const std::string& pro_no, double quantity) {
    Run("insert into order1 (inv_no, pro_no, pro_qty, stk_post) values (:p0, :p1, :p2, 2)",
        {std::string("BUYN3000001"), pro_no, quantity});
  }
  // A sale line (stock code 1) of `quantity` on another document.
  void AddSale(const std::string& pro_no, double quantity) {
    Run("insert into invoice1 (inv_no, pro_no, pro_qty, stk_post) values (:p0, :p1, :p2, 1)",
        {std::string("SALN1999990"), pro_no, quantity});
  }
  void AddMember(const std::string& cust_no, int level = 1) {
    Run("insert into customer (cust_no, cust_name, cust_type, cust_cre) values "
        "(:p0, :p1, :p2, :p3)",
        {cust_no, "สมาชิก " + cust_no, int64_t{level}, std::string("สด")});
  }

  TSDBDataAccess access_;
  SqlEngineScope sql_;
  TDocumentFile file_;
  TSDBComponentOwner owner_;
  TSDBDatabase& database_;

 private:
  static void Bind(TSDBQuery& query, std::initializer_list<TParam> params) {
    int i = 0;
    for (const TParam& param : params) {
      TSDBQueryParam& p = query.ParamByName("p" + std::to_string(i++));
      if (const auto* text = std::get_if<std::string>(&param))
        p.SetAsString(platform::Utf8ToCp874(*text));
      else if (const auto* whole = std::get_if<int64_t>(&param))
        p.SetAsInteger(static_cast<int32_t>(*whole));
      else
        p.SetAsFloat(std::get<double>(param));
    }
  }
};

}  // namespace sdb::app::testing
