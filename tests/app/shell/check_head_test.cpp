// Labels: shell multiuser
// Document numbering on a ready data file: each of the eight sequences becomes the greatest
// number of its head in its own table (an earlier prefix ignored, credit notes counted with the
// VAT sales), a sequence without documents or number stays empty rather than "0", the service
// columns "0" and the rest of `que` untouched; a sequence is never lowered below the number it
// holds (a deleted document, a period close), also beside a workstation saving sales as a real
// process; the window shows what is stored.
#include "app/shell/check_head.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/platform/service_doubles.h"
#include "app/shell/check_head_window.h"
#include "engine/access/field.h"
#include "tests/app/shell/app_file_sql.h"
#include "tests/app/platform/child_workstation.h"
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
  // No quotation: the flat-rate quotation sequence stays empty, the VAT one keeps its number.

  TSDBComponentOwner owner;
  TCheckHeadModel model(owner, Settings());
  model.Open();
  model.Adjust();
  EXPECT_EQ(model.Derived()[0], "ABCD1000010");
  const std::string columns =
      "select que_inv_n, que_inv_v, que_ord_n, que_ord_v, que_quo2_n, que_quo2_v, que_quo_n, "
      "que_quo_v, que_srv_n, que_srv_v, que_ren_n, serv_ord_v from que";
  EXPECT_EQ(sql_.Rows(columns),
            "ABCD1000010|EFGH2000004|IJKL3000001||TORD5000002|TORD6000001||TQUO8000009|0|0|"
            "KEEP1|KEEP2");
  // An empty sequence is stored empty (NULL), never "0".
  EXPECT_EQ(sql_.Rows("select count(*) from que where que_ord_v is null and que_quo_n is null"),
            "1");
  // The query the adjustment left open reads what is stored.
  EXPECT_EQ(model.Que().FieldByName("QUE_INV_V").AsString(), "EFGH2000004");
  owner.FreeComponents();
}

TEST_F(CheckHeadTest, ASequenceIsNeverLoweredBelowTheNumberItHolds) {
  // The last sale deleted, the purchases closed away with their period, a number of an earlier
  // prefix (not of this head: replaced), a purchase number beyond the stored one (raised).
  sql_.Exec({"update que set que_inv_n = 'ABCD1000007', que_inv_v = 'EFGH2000002', "
             "que_ord_n = 'IJKL3000040', que_ord_v = 'WXYZ4000099', que_quo2_n = 'TORD5000003'"});
  Documents("invoice", {"ABCD1000005", "ABCD1000006", "EFGH2000002"});
  Documents("order0", {"MNOP4000001"});
  Documents("tmpord", {"TORD5000009"});
  TSDBComponentOwner owner;
  TCheckHeadModel model(owner, Settings());
  model.Open();
  model.Adjust();
  EXPECT_EQ(sql_.Rows("select que_inv_n, que_inv_v, que_ord_n, que_ord_v, que_quo2_n from que"),
            "ABCD1000007|EFGH2000002|IJKL3000040|MNOP4000001|TORD5000009");
  EXPECT_EQ(model.Derived()[0], "ABCD1000007");
  owner.FreeComponents();
}

// The document core's child program as the workstation that sells meanwhile.
class Seller : public testing::TChildWorkstation {
 public:
  Seller(const std::string& file, int count)
      : TChildWorkstation(SDB_DOCUMENT_TEST_CHILD,
                          {file, "0.01", "sell", std::to_string(count), "M1", "P1", "1"}) {}
};

TEST_F(CheckHeadTest, AdjustingBesideASellingWorkstationIssuesNoNumberTwice) {
  sql_.Exec({"update que set que_srv_n = '0'",
             "insert into customer (cust_no, cust_name, cust_type) values ('M1', 'M1', 1)",
             "insert into product (pro_no, pro_name, pro_unit, cut_stock, pro_total, tax_rate, "
             "pro_sprice) values ('P1', 'P1', 'u', '1', 1000, 7, 10)"});
  // The seller's first number starts the sequence; then the window adjusts while it sells.
  Documents("invoice", {"ABCD1000001"});
  sql_.Exec({"update que set que_inv_n = 'ABCD1000001'"});
  constexpr int kSales = 30;
  TSDBComponentOwner owner;
  TCheckHeadModel model(owner, Settings());
  model.Open();
  Seller seller(data_.DatabaseFile(), kSales);
  seller.Send("go");
  std::vector<std::string> numbers;
  std::string done;
  for (std::string line = seller.ReadLine(); !line.empty(); line = seller.ReadLine()) {
    if (line.rfind("N ", 0) == 0) {
      numbers.push_back(line.substr(2));
      // Between the seller's saves, with a save of the next one under way.
      for (int tries = 0;; ++tries) {
        try {
          model.Adjust();
          break;
        } catch (const std::exception&) {
          ASSERT_LT(tries, 100) << "the numbering never got `que`";  // held by a save: again
        }
      }
    } else {
      done = line;
    }
  }
  EXPECT_EQ(done, "done 30 30 0");
  ASSERT_EQ(numbers.size(), static_cast<size_t>(kSales));
  // Every sale its own number, following on from 000001 without a gap.
  std::sort(numbers.begin(), numbers.end());
  for (int i = 0; i < kSales; ++i) {
    const std::string running = std::to_string(i + 2);
    EXPECT_EQ(numbers[static_cast<size_t>(i)],
              "ABCD1" + std::string(6 - running.size(), '0') + running);
  }
  model.Adjust();
  EXPECT_EQ(sql_.Rows("select que_inv_n from que"), numbers.back());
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
  EXPECT_EQ(window.Fields[7]->text(), "TQUO8000009");  // no quotation: kept, never lowered
  EXPECT_EQ(sql_.Rows("select que_inv_n from que"), "ABCD1000042");
}

}  // namespace
}  // namespace sdb::app::testing
