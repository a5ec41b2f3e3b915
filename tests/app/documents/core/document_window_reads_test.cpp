// Labels: docmodel
// What the document windows read to show, on a copy of the seed data file: the settings row, a
// party by code or name pattern from either party table, member type names, and the lists behind
// the windows' grids (documents of one head in the order asked, a document's lines, parties, staff,
// products, earlier prices), and a user for the supervisor check.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/documents/core/credit_note.h"
#include "app/documents/core/document_window_reads.h"
#include "engine/platform/codepage.h"
#include "tests/app/documents/core/document_test_util.h"

namespace sdb::app {
namespace {

using testing::TDocumentCoreTest;

class DocumentWindowReadsTest : public TDocumentCoreTest {
 protected:
  // The INV_NO column of every row of `query`, in its order.
  static std::vector<std::string> Numbers(TSDBQuery& query) {
    // First() rewinds before the walk, so the same query can be read again after an earlier pass
    // left it at the end.
    std::vector<std::string> numbers;
    for (query.First(); !query.Eof(); query.Next()) numbers.push_back(query.FieldByName("INV_NO").AsString());
    return numbers;
  }
  // The query belongs to the fixture's owner_, so the reference stays valid until the fixture
  // frees its components. It carries a database name but no SQL; the Open... function under test
  // supplies that, and one query can be reopened for several lists in turn.
  TSDBQuery& Query() {
    TSDBQuery& query = owner_.Create<TSDBQuery>();
    query.SetDatabaseName(database_.DatabaseName());
    return query;
  }
  // Dates are plain text, day first, and Run stores the name as code page 874. The other columns,
  // INV_TYPE among them, are left unset, so these headers suit only checks that do not filter by
  // kind.
  void AddHeader(const std::string& inv_no, const std::string& date, const std::string& name) {
    Run("insert into invoice (inv_no, inv_date, cust_name) values (:p0, :p1, :p2)", {inv_no, date, name});
  }
};

TEST_F(DocumentWindowReadsTest, SettingsRowAsTheCreatorWroteIt) {
  // There is no where clause, so this changes whatever settings rows the seed holds. Only these
  // two columns are set here; the prefixes and HaveVat checked below come from the seed itself.
  Run("update tovansys set line5 = :p0, com_port = :p1", {std::string("3"), std::string("2")});
  const TDocumentWindowSettings settings = ReadDocumentWindowSettings(database_);
  EXPECT_EQ(settings.Document.Prefixes, (TDocumentPrefixes{"SALN", "SALV", "BUYN", "BUYV"}));
  EXPECT_EQ(settings.Document.HaveVat, "0");
  EXPECT_EQ(settings.Line5, "3");
  EXPECT_EQ(settings.ComPort, "2");
  // No settings row: every text empty (the window then runs without prefixes).
  Run("delete from tovansys");
  // An empty table must give a default result, not an exception or the values read before the
  // delete.
  const TDocumentWindowSettings none = ReadDocumentWindowSettings(database_);
  EXPECT_EQ(none.Document.Prefixes, TDocumentPrefixes{});
  EXPECT_EQ(none.View1, "");
}

TEST_F(DocumentWindowReadsTest, PartyByCodeOrNamePatternFromEitherTable) {
  // The discount 2.345 has a third decimal on purpose: it fits exactly in ticks but must be
  // rounded to become satang, so the two units can be told apart below.
  Run("insert into customer (cust_no, cust_name, cust_type, cust_cre, cust_disc, cust_add1, cust_zip) "
      "values (:p0, :p1, :p2, :p3, :p4, :p5, :p6)",
      {std::string("M01"), std::string("สมชาย ใจดี"), int64_t{3}, std::string("30 ว."), 2.345,
       std::string("12 ถนนหลัก"), std::string("10200")});
  // Only code and name are given, so this row also shows that a party with its other columns unset
  // can be read.
  Run("insert into customer (cust_no, cust_name) values (:p0, :p1)", {std::string("M02"), std::string("O'Neil")});
  Run("insert into supply (cust_no, cust_name, cust_disc) values (:p0, :p1, :p2)",
      {std::string("S01"), std::string("ร้านส่ง"), 1.5});
  // Run converts its UTF-8 parameters when storing, but the row read back keeps code page 874, so
  // expected Thai text has to be converted before comparing.
  const std::string thai_name = platform::Utf8ToCp874("สมชาย ใจดี");

  // The value goes straight to ReadPartyRow without Run's conversion, hence code page 874 here. A
  // code of nullopt means that no row may be found.
  struct Case {
    const char* name;
    TPartyTable table;
    TPartyKey key;
    std::string value;  // code page 874
    std::optional<std::string> code;
  };
  // M0 is the beginning of M01, so it would match if codes were compared as patterns. The value
  // with "or" in it would match every row if it were joined into the statement's text; handled as
  // a plain value it equals no code.
  const Case cases[] = {
      {"code", TPartyTable::kCustomer, TPartyKey::kCode, "M01", "M01"},
      {"code is exact", TPartyTable::kCustomer, TPartyKey::kCode, "M0", std::nullopt},
      {"name pattern", TPartyTable::kCustomer, TPartyKey::kNameLike, platform::Utf8ToCp874("สมชาย%"), "M01"},
      {"a quote is text", TPartyTable::kCustomer, TPartyKey::kNameLike, "O'N%", "M02"},
      {"a quote in a code", TPartyTable::kCustomer, TPartyKey::kCode, "M01' or '1'='1", std::nullopt},
      {"other table", TPartyTable::kSupply, TPartyKey::kCode, "M01", std::nullopt},
      {"supplier", TPartyTable::kSupply, TPartyKey::kCode, "S01", "S01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TPartyRow> row = ReadPartyRow(database_, c.table, c.key, c.value);
    // This must be an ASSERT: it leaves the test on a mismatch, so c.code is known to hold a value
    // when it is dereferenced below.
    ASSERT_EQ(row.has_value(), c.code.has_value());
    if (row) {
      EXPECT_EQ(row->Code, *c.code);
    }
  }

  // Dereferenced without a check because the "code" case above has already shown that M01 is
  // found.
  const TPartyRow member = *ReadPartyRow(database_, TPartyTable::kCustomer, TPartyKey::kCode, "M01");
  EXPECT_EQ(member.Name, thai_name);
  EXPECT_EQ(member.Level, 3);
  EXPECT_EQ(member.Term, platform::Utf8ToCp874("30 ว."));
  EXPECT_EQ(member.Add1, platform::Utf8ToCp874("12 ถนนหลัก"));
  EXPECT_EQ(member.Zip, "10200");
  // The discount in both units the windows keep, each rounded once from the stored value.
  EXPECT_EQ(member.DiscountTicks, 23450);
  // 2.345 baht is 234.5 satang, which rounds to 235; in ticks, 10000 to the baht, it is exactly
  // 23450.
  EXPECT_EQ(member.DiscountSatang, 235);
  // Suppliers have no member type.
  const TPartyRow supplier = *ReadPartyRow(database_, TPartyTable::kSupply, TPartyKey::kCode, "S01");
  // The level falls back to 0 here, where M01 got 3 from CUST_TYPE. The discount is still read
  // from the supplier table: 1.5 baht gives 150 satang.
  EXPECT_EQ(supplier.Level, 0);
  EXPECT_EQ(supplier.DiscountSatang, 150);
}

TEST_F(DocumentWindowReadsTest, MemberTypeNames) {
  // Type 2 has its name from the seed. Numbers without a name, 6 and 0, must give empty text and
  // not fail.
  EXPECT_EQ(MemberTypeName(database_, 2), platform::Utf8ToCp874("ประเภท 2"));
  EXPECT_EQ(MemberTypeName(database_, 6), "");
  EXPECT_EQ(MemberTypeName(database_, 0), "");
}

TEST_F(DocumentWindowReadsTest, DocumentsOfOneHeadInTheOrderAsked) {
  // The rows go in as 2, 1, 3, while both dates and names run 3, 2, 1. Insertion order, number
  // order and the asked orders therefore all differ, and a list in the wrong order cannot pass.
  AddHeader("SALN1000002", "02/01/2569", "ข");
  AddHeader("SALN1000001", "03/01/2569", "ค");
  AddHeader("SALN1000003", "01/01/2569", "ก");
  AddHeader("SALV2000001", "01/01/2569", "ก");  // another head
  AddHeader("XSALN100000", "01/01/2569", "ก");  // the head elsewhere in the number
  TSDBQuery& list = Query();
  // The empty braces ask for no kind filter. With no order given, the list is expected by number.
  OpenDocumentsOfHead(list, "invoice", "SALN1", {});
  EXPECT_EQ(Numbers(list), (std::vector<std::string>{"SALN1000001", "SALN1000002", "SALN1000003"}));
  // The search's orders: the last decides.
  OpenDocumentsOfHead(list, "invoice", "SALN1", {}, {"inv_no", "inv_date"});
  // Number and date order these rows in opposite ways. Had INV_NO, the first name given, decided,
  // the result would be 1, 2, 3; the date decides, so it is 3, 2, 1.
  EXPECT_EQ(Numbers(list), (std::vector<std::string>{"SALN1000003", "SALN1000002", "SALN1000001"}));
  OpenDocumentsOfHead(list, "invoice", "SALN1", {}, {"cust_name"});
  EXPECT_EQ(Numbers(list), (std::vector<std::string>{"SALN1000003", "SALN1000002", "SALN1000001"}));
  // A head with a quote finds nothing and changes nothing.
  OpenDocumentsOfHead(list, "invoice", "S'AL", {});
  EXPECT_TRUE(list.IsEmpty());
  // The count is the five headers added above, which also means the seed has no invoices of its
  // own.
  EXPECT_EQ(Count("invoice"), 5);
}

// The VAT sale head numbers sale invoices and credit notes alike: each window lists its own
// kind only, in the list and in the search's orders; the other heads hold one kind.
TEST_F(DocumentWindowReadsTest, EachWindowListsOnlyItsOwnKindOfDocument) {
  // Kinds 2, 0 and empty alternate under the one head SALV2, so a list that ignored the kind would
  // show all five numbers.
  for (const auto& [inv_no, type] :
       {std::pair{"SALV2000001", "2"}, std::pair{"SALV2000002", "0"}, std::pair{"SALV2000003", "2"},
        std::pair{"SALV2000004", "0"}, std::pair{"SALV2000005", ""}, std::pair{"SALN1000001", "1"}})
    Run("insert into invoice (inv_no, inv_type, cust_name) values (:p0, :p1, :p2)",
        {std::string(inv_no), std::string(type), std::string("x")});
  // The purchase header has an empty kind too, and must still appear in the list of mode 4.
  Run("insert into order0 (inv_no, inv_type) values (:p0, :p1)", {std::string("BUYV4000001"), std::string()});
  // The head includes the digit after the prefix. Mode 0 is this table's own marker for
  // kCreditNoteMode and is never passed to DocumentMode.
  const struct {
    int mode;  // 0: credit notes
    const char* head;
    std::vector<std::string> listed;
  } cases[] = {
      {2, "SALV2", {"SALV2000001", "SALV2000003", "SALV2000005"}},  // an empty kind is a sale
      {0, "SALV2", {"SALV2000002", "SALV2000004"}},
      {1, "SALN1", {"SALN1000001"}},
      {4, "BUYV4", {"BUYV4000001"}},
  };
  TSDBQuery& list = Query();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const TDocumentMode& mode = c.mode == 0 ? kCreditNoteMode : DocumentMode(c.mode);
    OpenDocumentsOfHead(list, mode.HeaderTable, c.head, OwnedKinds(mode));
    EXPECT_EQ(Numbers(list), c.listed);
    // Asking for an order must not drop the kind filter. The invoices all share the name "x", so
    // sorting by name leaves the expected number order as it was.
    OpenDocumentsOfHead(list, mode.HeaderTable, c.head, OwnedKinds(mode), {"inv_no", "cust_name"});
    EXPECT_EQ(Numbers(list), c.listed);
  }
}

TEST_F(DocumentWindowReadsTest, LinesOfOneDocumentPartiesAndStaff) {
  // The references run against the order of entry: P1 has B and P2 has A. P3 sits on another
  // document and must stay out of both lists.
  for (const auto& [inv_no, ref, pro_no] : {std::tuple{"SALN1000001", "B", "P1"}, std::tuple{"SALN1000001", "A", "P2"},
                                            std::tuple{"SALN1000002", "A", "P3"}})
    Run("insert into invoice1 (inv_no, inv_ref, pro_no) values (:p0, :p1, :p2)",
        {std::string(inv_no), std::string(ref), std::string(pro_no)});
  auto products = [](TSDBQuery& q) {
    std::vector<std::string> out;
    for (q.First(); !q.Eof(); q.Next()) out.push_back(q.FieldByName("PRO_NO").AsString());
    return out;
  };
  TSDBQuery& lines = Query();
  OpenDocumentLines(lines, "invoice1", "SALN1000001");
  EXPECT_EQ(products(lines), (std::vector<std::string>{"P1", "P2"}));  // as entered
  OpenDocumentLines(lines, "invoice1", "SALN1000001", "inv_ref");
  EXPECT_EQ(products(lines), (std::vector<std::string>{"P2", "P1"}));
  // An empty document number opens an empty list; it neither fails nor shows every line.
  OpenDocumentLines(lines, "invoice1", "");
  EXPECT_TRUE(lines.IsEmpty());

  // The names sort opposite to the codes, so getting M2 before M1 shows that the list is ordered
  // by name.
  AddMember("M2");
  Run("insert into customer (cust_no, cust_name) values (:p0, :p1)", {std::string("M1"), std::string("ฮ")});
  Run("insert into supply (cust_no, cust_name) values (:p0, :p1)", {std::string("S1"), std::string("ก")});
  TSDBQuery& parties = Query();
  OpenPartyList(parties, TPartyTable::kCustomer);
  std::vector<std::string> codes;
  for (parties.First(); !parties.Eof(); parties.Next()) {
    // Other customers are skipped, so only the relative order of these two is checked, whatever
    // else the table holds.
    const std::string code = parties.FieldByName("CUST_NO").AsString();
    if (code == "M1" || code == "M2") codes.push_back(code);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"M2", "M1"}));  // "สมาชิก M2" before "ฮ"
  OpenPartyList(parties, TPartyTable::kSupply);
  ASSERT_FALSE(parties.IsEmpty());
  EXPECT_EQ(parties.FieldByName("CUST_NO").AsString(), "S1");

  // The staff table is emptied first because the checks below compare the whole list without
  // filtering.
  Run("delete from sale", {});
  Run("insert into sale (sale_no, sale_name) values (:p0, :p1)", {std::string("S1"), std::string("ฮ")});
  Run("insert into sale (sale_no, sale_name) values (:p0, :p1)", {std::string("S2"), std::string("ก")});
  TSDBQuery& staff = Query();
  // Each call reopens the same query in another order. S1 is stored first but its name sorts last,
  // which separates the two orders.
  auto staff_codes = [&](TStaffOrder order) {
    OpenStaffList(staff, order);
    std::vector<std::string> codes;
    for (staff.First(); !staff.Eof(); staff.Next()) codes.push_back(staff.FieldByName("SALE_NO").AsString());
    return codes;
  };
  EXPECT_EQ(staff_codes(TStaffOrder::kStored), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(staff_codes(TStaffOrder::kName), (std::vector<std::string>{"S2", "S1"}));  // "ก" before "ฮ"
}

TEST_F(DocumentWindowReadsTest, UsersProductsAndEarlierPrices) {
  // AC1 comes back as the user's Level, and PASSWD comes back exactly as stored; reading a user
  // compares no password.
  Run("insert into market (usrname, passwd, ac1) values (:p0, :p1, :p2)",
      {std::string("หัวหน้า"), std::string("stored-hash"), int64_t{2}});
  const std::optional<TUserRow> user = ReadUser(database_, platform::Utf8ToCp874("หัวหน้า"));
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->PasswordHash, "stored-hash");
  EXPECT_EQ(user->Level, 2);
  EXPECT_FALSE(ReadUser(database_, "nobody").has_value());
  // As with party codes, a quote in the name is part of the value, so this text matches no user.
  EXPECT_FALSE(ReadUser(database_, "x' or '1'='1").has_value());

  AddProduct("B2", "1", 0);
  AddProduct("A1", "1", 0);
  // The groups are given against the codes: A1 gets Z and B2 gets A. Ordering by code gives A1, B2
  // and ordering by group gives B2, A1.
  Run("update product set pro_group = :p0 where pro_no = 'A1'", {std::string("Z")});
  Run("update product set pro_group = :p0 where pro_no = 'B2'", {std::string("A")});
  EXPECT_TRUE(ProductExists(database_, "A1"));
  // "A" is only the beginning of A1, so the check needs the whole code to match.
  EXPECT_FALSE(ProductExists(database_, "A"));
  TSDBQuery& products = Query();
  // Products other than the two added here are skipped, so the lists can be compared whatever else
  // the table holds.
  auto codes = [&products] {
    std::vector<std::string> out;
    for (products.First(); !products.Eof(); products.Next()) {
      const std::string code = products.FieldByName("PRO_NO").AsString();
      if (code == "A1" || code == "B2") out.push_back(code);
    }
    return out;
  };
  const std::pair<TProductKey, std::vector<std::string>> orders[] = {
      {TProductKey::kCode, {"A1", "B2"}}, {TProductKey::kGroup, {"B2", "A1"}}};
  for (const auto& [order, expected] : orders) {
    OpenProductList(products, order);
    EXPECT_EQ(codes(), expected);
  }
  // AddProduct builds the name from the code, so this name belongs to B2 alone.
  OpenProductRow(products, TProductKey::kName, platform::Utf8ToCp874("สินค้า B2"));
  EXPECT_EQ(codes(), std::vector<std::string>{"B2"});
  OpenProductRow(products, TProductKey::kCode, "B2");
  // 100 is AddProduct's default price, since no price was passed above.
  EXPECT_EQ(products.FieldByName("PRO_SPRICE").AsFloat(), 100);

  // Each earlier price of the product to the party once; other parties' prices are not shown.
  for (const auto& [cust_no, price] : {std::pair{"M1", 90.0}, std::pair{"M1", 90.0}, std::pair{"M1", 85.5},
                                       std::pair{"M2", 70.0}})
    Run("insert into invoice1 (inv_no, pro_no, cust_no, unit_price) values (:p0, :p1, :p2, :p3)",
        {std::string("SALN1000001"), std::string("A1"), std::string(cust_no), price});
  TSDBQuery& earlier = Query();
  // M1 has three lines at 90, 90 and 85.5, which must come back as two prices; the 70 belongs to
  // M2.
  OpenEarlierPrices(earlier, "invoice1", "A1", "M1");
  std::vector<double> prices;
  for (earlier.First(); !earlier.Eof(); earlier.Next()) prices.push_back(earlier.Fields(0).AsFloat());
  // Sorted here so that the test does not depend on the order in which the prices are listed.
  std::sort(prices.begin(), prices.end());
  EXPECT_EQ(prices, (std::vector<double>{85.5, 90}));
}

}  // namespace
}  // namespace sdb::app
