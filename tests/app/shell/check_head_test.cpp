// Labels: shell
// Document numbering on a ready data file: each of the eight sequences becomes the greatest
// number of its head in its own table (an earlier prefix ignored, credit notes counted with the
// VAT sales), a sequence without documents becomes empty rather than "0", the service columns
// "0" and the rest of `que` untouched; the window shows what is stored.  No lock is taken: the
// unique document number refuses the clash a concurrent save would make.
#include "app/shell/check_head.h"

#include <gtest/gtest.h>

#include "app/platform/service_doubles.h"
#include "app/shell/check_head_window.h"
#include "engine/access/field.h"
#include "tests/app/shell/app_file_sql.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app::testing {
namespace {

class CheckHeadTest : public TDataFolderTest {
 protected:
  void SetUp() override {
    sql_.Exec({"update tovansys set prefix1 = 'ABCD', prefix2 = 'EFGH', prefix3 = 'IJKL', "
               "prefix4 = 'MNOP'",
               "update que set que_inv_n = 'OLD', que_srv_n = '7', que_ren_n = 'KEEP1', "
               "serv_ord_v = 'KEEP2', que_quo_v = 'TQUO8000009'"});
  }
  void Documents(const std::string& table, const std::vector<std::string>& numbers) {
    for (const std::string& number : numbers)
      sql_.Exec({"insert into " + table + " (inv_no, inv_type) values ('" + number + "', '1')"});
  }
  TDatabaseSettings Settings() const { return {data_.DatabaseFile(), 16, true}; }

  TScopedFakeAppServices fakes_;
  AppFileSql sql_{data_.DatabaseFile()};
};

TEST_F(CheckHeadTest, EachSequenceBecomesTheGreatestNumberOfItsHead) {
  // Out of order, an earlier prefix with a greater running number, a credit note (type 0) in
  // the VAT sale sequence, heads that share their first characters with another table's.
  Documents("invoice", {"ABCD1000010", "ABCD1000009", "WXYZ1999999", "EFGH2000003"});
  sql_.Exec({"insert into invoice (inv_no, inv_type) values ('EFGH2000004', '0')"});
  Documents("order0", {"IJKL3000001", "ABCD1000011"});
  Documents("tmpord", {"TORD5000002", "TORD5000001", "TORD6000001"});
  // No quotation: both quotation sequences become empty, the VAT one losing its old value.

  TSDBComponentOwner owner;
  TCheckHeadModel model(owner, Settings());
  model.Open();
  model.Adjust();
  EXPECT_EQ(model.Derived()[0], "ABCD1000010");
  const std::string columns =
      "select que_inv_n, que_inv_v, que_ord_n, que_ord_v, que_quo2_n, que_quo2_v, que_quo_n, "
      "que_quo_v, que_srv_n, que_srv_v, que_ren_n, serv_ord_v from que";
  EXPECT_EQ(sql_.Rows(columns),
            "ABCD1000010|EFGH2000004|IJKL3000001||TORD5000002|TORD6000001|||0|0|KEEP1|KEEP2");
  // An empty sequence is stored empty (NULL), never "0".
  EXPECT_EQ(sql_.Rows("select count(*) from que where que_ord_v is null and que_quo_n is null"),
            "1");
  // The query the adjustment left open reads what is stored.
  EXPECT_EQ(model.Que().FieldByName("QUE_INV_V").AsString(), "EFGH2000004");

  // Without a lock a number can be derived twice; the unique number refuses the second save.
  EXPECT_ANY_THROW(Documents("invoice", {"ABCD1000010"}));
  owner.FreeComponents();
}

TEST_F(CheckHeadTest, TheSearchWalksOneHeadOnly) {
  Documents("quotation", {"TQUO7000001", "TQUO7000120", "TQUO7000119", "TQUO8000005",
                          "TQUO70001"});
  TSDBComponentOwner owner;
  TSDBDatabase& db = MakeWindowDatabase(owner, "search", Settings());
  TSDBQuery& query = owner.Create<TSDBQuery>();
  query.SetDatabaseName(db.DatabaseName());
  struct Case {
    TDocumentTable table;
    const char* head;
    const char* greatest;
  };
  for (const Case& c : {Case{TDocumentTable::kQuotation, "TQUO7", "TQUO7000120"},
                        Case{TDocumentTable::kQuotation, "TQUO8", "TQUO8000005"},
                        Case{TDocumentTable::kQuotation, "TQUO9", ""},
                        Case{TDocumentTable::kInvoice, "TQUO7", ""},
                        Case{TDocumentTable::kQuotation, "TQUO", ""}})
    EXPECT_EQ(HeadToGreatestNumber(query, c.table, c.head), c.greatest) << c.head;
  owner.FreeComponents();
}

TEST_F(CheckHeadTest, TheWindowShowsWhatIsStoredAndReadsThePrefixesOnce) {
  Documents("invoice", {"ABCD1000042"});
  Tcheck_head window(Settings());
  ASSERT_TRUE(window.onFirstActivation());
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8(" กำหนดเลขใบสำคัญ"));
  EXPECT_EQ(window.Fields[0]->objectName(), "QUE_INV_N");
  EXPECT_EQ(window.Fields[0]->text(), "OLD");
  EXPECT_TRUE(window.Fields[0]->isReadOnly());
  // A prefix changed while the window is open is not seen.
  sql_.Exec({"update tovansys set prefix1 = 'QRST'"});
  window.onActivated();
  window.BitBtn1->click();
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
  EXPECT_EQ(window.Fields[0]->text(), "ABCD1000042");
  EXPECT_EQ(window.Fields[7]->text(), "");
  EXPECT_EQ(sql_.Rows("select que_inv_n from que"), "ABCD1000042");
}

}  // namespace
}  // namespace sdb::app::testing
