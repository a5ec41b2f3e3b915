// Labels: members products suppliers staff multiuser
// Two workstations editing one register row, the other one a real process: a save over a row
// that the other workstation changed since the edit began is refused with a message, writes
// nothing and shows the row as stored; the next edit saves.  A change to a column the register
// does not write (a product's last sale) does not stop the save.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/masterdata/ref_part_sql.h"
#include "app/masterdata/ref_sale_sql.h"
#include "app/masterdata/ref_supply_sql.h"
#include "app/members/ref_cust_sql.h"
#include "tests/app/members/member_test_util.h"
#include "tests/app/platform/child_workstation.h"

namespace sdb::app {
namespace {

using testing::TMemberFolderTest;

// The other workstation: runs one statement in its own transaction and commits it when told.
class OtherWorkstation : public testing::TChildWorkstation {
 public:
  OtherWorkstation(const std::string& file, const std::string& statement)
      : TChildWorkstation(SDB_RECEIVE_TEST_CHILD, {file, "0.01", statement}) {}
  // The statement committed; false when the engine refused it.
  bool Commit() {
    if (ReadLine() != "held") return false;
    Send("commit");
    return ReadLine() == "committed";
  }
};

// One register: how its window is made, the row it edits and where that row is stored.
struct RegisterCase {
  const char* name;
  std::function<std::unique_ptr<TRegisterWindow>(const TDatabaseSettings&)> open;
  const char* seed;    // the row (none when it is seeded with the file)
  const char* table;
  const char* code_column;
  const char* code;
  const char* column;  // a column the register writes
};

class RegisterConflictTest : public TMemberFolderTest {
 protected:
  QString Stored(const RegisterCase& c, const char* column) {
    return file_.Value(std::string("select ") + column + " from " + c.table + " where " +
                           c.code_column + " = :p1",
                       {c.code});
  }
  std::string Update(const RegisterCase& c, const char* column, const char* value) {
    return std::string("update ") + c.table + " set " + column + " = '" + value + "' where " +
           c.code_column + " = '" + c.code + "'";
  }
};

const RegisterCase kRegisters[] = {
    {"members",
     [](const TDatabaseSettings& s) { return std::make_unique<TRef_Cust_Sql>(s); },
     "insert into customer (cust_no, cust_name, cust_type, cust_cre, cust_disc, cust_birth, "
     "cust_begin, cust_end) values ('M1', 'first', 5, 'x', 0, '01/02/2520', '01/01/2567', "
     "'31/12/2569')",
     "customer", "cust_no", "M1", "CUST_NAME"},
    {"products",
     [](const TDatabaseSettings& s) { return std::make_unique<TRef_Part_Sql>(s); },
     "insert into product (pro_no, pro_name, pro_group, tax_rate, cut_stock, pro_bprice, "
     "pro_sprice) values ('P1', 'first', '1', 7, '1', 5, 10)",
     "product", "pro_no", "P1", "PRO_NAME"},
    {"suppliers",
     [](const TDatabaseSettings& s) { return std::make_unique<TRef_Supply_Sql>(s); },
     "insert into supply (cust_no, cust_name, cust_cre, cust_disc) values ('S1', 'first', "
     "'x', 0)",
     "supply", "cust_no", "S1", "CUST_NAME"},
    {"staff",
     [](const TDatabaseSettings& s) { return std::make_unique<TRef_Sale_Sql>(s); }, nullptr,
     "sale", "sale_no", "00001", "SALE_NAME"},
};

TEST_F(RegisterConflictTest, ASaveOverAnotherWorkstationsChangeIsRefusedAndShowsTheStoredRow) {
  for (const RegisterCase& c : kRegisters) {
    SCOPED_TRACE(c.name);
    if (c.seed != nullptr) {
      file_.Exec(c.seed);
      // The credit term the registers accept.
      if (std::string(c.table) != "product" && std::string(c.table) != "sale")
        file_.Exec(std::string("update ") + c.table + " set cust_cre = :p1", {"สด"});
    }
    fakes_.Boxes.Log.clear();
    std::unique_ptr<TRegisterWindow> window = c.open(Settings());
    window->onActivated();
    ASSERT_EQ(window->Value(c.code_column == std::string("sale_no") ? "SALE_NO"
                            : c.code_column == std::string("pro_no")  ? "PRO_NO"
                                                                      : "CUST_NO"),
              QString::fromLatin1(c.code));

    // The other workstation saves the row after this edit began: this save is refused.
    window->EditClick();
    window->SetValue(c.column, QStringLiteral("ของเครื่องนี้"));
    OtherWorkstation other(data_.DatabaseFile(), Update(c, c.column, "theirs"));
    ASSERT_TRUE(other.Commit());
    window->SaveClick();
    ASSERT_FALSE(fakes_.Boxes.Log.empty());
    EXPECT_EQ(fakes_.Boxes.Texts().back(), kMsgRowChanged);
    EXPECT_EQ(Stored(c, c.column), QStringLiteral("theirs"));
    EXPECT_EQ(window->EditStateText(), "normal");
    EXPECT_EQ(window->Value(c.column), QStringLiteral("theirs"));
    EXPECT_FALSE(window->SaveButton->isEnabled());

    // Edited again from the stored row, the save goes through.
    fakes_.Boxes.Log.clear();
    window->EditClick();
    window->SetValue(c.column, QStringLiteral("ของเครื่องนี้"));
    window->SaveClick();
    EXPECT_TRUE(fakes_.Boxes.Log.empty());
    EXPECT_EQ(Stored(c, c.column), QStringLiteral("ของเครื่องนี้"));
    EXPECT_EQ(window->EditStateText(), "normal");
    window->close();
  }
}

TEST_F(RegisterConflictTest, AColumnTheRegisterDoesNotWriteMayChangeMeanwhile) {
  const RegisterCase& c = kRegisters[1];
  file_.Exec(c.seed);
  TRef_Part_Sql window(Settings());
  window.onActivated();
  window.EditClick();
  window.SetValue("PRO_NAME", QStringLiteral("ชื่อใหม่"));
  // A sale elsewhere stamps the product's last sale date.
  OtherWorkstation other(data_.DatabaseFile(), Update(c, "last_sale", "01/02/2567"));
  ASSERT_TRUE(other.Commit());
  window.SaveClick();
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
  EXPECT_EQ(Stored(c, "pro_name"), QStringLiteral("ชื่อใหม่"));
  EXPECT_EQ(Stored(c, "last_sale"), QStringLiteral("01/02/2567"));
}

}  // namespace
}  // namespace sdb::app
