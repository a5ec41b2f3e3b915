// Labels: datafile
// The ready data folder: every table of a made data.sdb with its columns, types, widths and
// indexes against the list below (written from the tables' description, not from the schema
// code); the rows the program needs; texts kept unpadded and cut to their width; the settings
// row kept through a restructure; keys refused twice; the kit's pictures; an existing data.sdb
// left as it was; app_path.txt; and the first user's password kept only as a hash.
#include "app/shell/data_file_creator.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/platform/window_database.h"
#include "app/shell/password_hash.h"
#include "engine/access/database.h"
#include "engine/access/database_error.h"
#include "engine/access/query/query.h"
#include "engine/access/table.h"
#include "engine/platform/codepage.h"
#include "engine/storage/core/field_types.h"
#include "tests/app/platform/qt_test_app.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app::testing {
namespace {

namespace fs = std::filesystem;

// "NAME{a-b} type" stands for NAMEa .. NAMEb of that type; a type that is a number is a text of
// that width.
std::vector<std::string> Expanded(const std::string& list) {
  // Items are parted at commas, so a type text must hold none. In "CUST_ADD{1-4} 80" the brace
  // opens at 8, the dash is at 10 and the close at 12, which gives "CUST_ADD1 80" to "CUST_ADD4
  // 80".
  std::vector<std::string> items;
  std::stringstream in(list);
  std::string item;
  // An empty list gives no items at all, which is how a table without indexes, such as que, is
  // written.
  while (std::getline(in, item, ',')) {
    // The lists part their items with ", ", so from the second item on each begins with a space
    // that would spoil both the sorting and the comparison.
    item.erase(0, item.find_first_not_of(' '));
    const size_t open = item.find('{');
    if (open == std::string::npos) {
      items.push_back(item);
      continue;
    }
    // The dash is looked for only after the brace; whatever follows the closing brace, the space
    // and the type, is copied to every made item.
    const size_t dash = item.find('-', open), close = item.find('}', open);
    const int first = std::stoi(item.substr(open + 1, dash - open - 1));
    const int last = std::stoi(item.substr(dash + 1, close - dash - 1));
    for (int n = first; n <= last; ++n)
      items.push_back(item.substr(0, open) + std::to_string(n) + item.substr(close + 1));
  }
  // Byte order puts AC10 before AC2 and capitals before small letters. Structure() sorts the same
  // way, so neither side depends on the order of the columns in the file.
  std::sort(items.begin(), items.end());
  return items;
}

// Used whole for supply and as the first part of customer, so a change here changes what both
// tables must have.
constexpr const char* kParty =
    "CUST_NO 15, CUST_FLAG 1, CUST_HEAD 6, CUST_NAME 100, CUST_CARD 13, CUST_BIRTH 10, "
    "CUST_ATTN 50, CUST_ADD{1-4} 80, CUST_ADD5 1, CUST_ZIP 5, CUST_TEL 25, CUST_FAX 25, "
    "CUST_CRE 6, CUST_DISC float, CUST_GROUP 1";
// One list for the four header tables invoice, order0, Tmpord and Quotation, which must keep the
// same columns.
constexpr const char* kHeader =
    "INV_NO 11, OF_NO 2, RET_NO 11, REF_BILL 11, P_BILL 11, INV_TYPE 1, INV_DATE 10, "
    "INV_TIME 11, WARN_DATE 10, RET_DATE 10, CUST_NO 15, CUST_NAME 100, CUST_CARD 13, "
    "CUST_BIRTH 10, SALE_NO 13, SALE_NAME 50, REF_ORDER 100, TAX_RATE float, TOTAL float, "
    "DISCOUNT float, TAX float, SUM_TOTAL float, DUE_DATE 10, GET_BILL 10, FG_BILL smallint, "
    "GET_MONEY 10, FG_MONEY smallint, MONEY_OK 10, FG_OK smallint, CUST_CRE 6, CUST_DISC float, "
    "EARN float, FP 1, FG_END 1, FG_BYE 1, id_code{1-4} 20";
// The letter case matters here: Structure() gives column names as the file holds them, so pro_pict
// in capitals would not match.
constexpr const char* kLines =
    "AUTO autoinc, INV_NO 11, CUST_NO 15, PRO_NO 15, PRO_NAME 50, PRO_GROUP 5, ATTRIB 40, "
    "ATTRIB2 40, PRO_QTY float, PRO_UNIT 10, UNIT_PRICE float, EARN float, WARN_DATE 10, "
    "DISCOUNT float, V_STATUS 1, PRICE float, S_PRICE float, FG_BILL smallint, P_BILL 11, "
    "TAX_RATE float, TAX float, TOTAL float, CUT_STOCK 1, STK_POST float, INV_REF 11, "
    "PRO_SALE float, PRO_RESULT float, OLD_TOTAL float, pro_pict 20";
// Only AUTO is unique; INV_NO repeats, since a document has as many rows as it has lines.
constexpr const char* kLineIndexes = "unique AUTO, INV_NO, PRO_NO";
// Credit notes are lines of invoice1 only; their old value finds the earlier notes' lines
// against an invoice by INV_REF.
constexpr const char* kSaleLineIndexes = "unique AUTO, INV_NO, PRO_NO, INV_REF";

// Both lists are in the notation Expanded() reads, and an index list may be empty.
struct TableCase {
  std::string table;
  std::string columns;
  std::string indexes;  // "unique COLUMN[ nocase]" or "COLUMN"
};

// Built once, at the first call, and shared by the tests of the program; callers get a const
// reference and cannot change it.
const std::vector<TableCase>& Expected() {
  static const std::vector<TableCase> cases = {
      {"customer",
       std::string(kParty) +
           ", CUST_TYPE integer, CUST_BEGIN 10, CUST_END 10, CUST_MOBILE 15, CUST_EMAIL 100, "
           "BALANCE float, CUST_SEX 10, CUST_STATUS 10, CUST_TERM 20, CUST_LIKE 100, CUST_REM memo",
       "unique CUST_NO"},
      {"supply", kParty, "unique CUST_NO"},
      {"sale",
       "SALE_NO 5, SALE_NAME 80, SALE_COM float, SALE_ADD{1-4} 80, SALE_ZIP 5, SALE_TEL 25, "
       "SALARY float",
       "unique SALE_NO"},
      {"product",
       "PRO_NO 15, PRO_NAME 50, ATTRIB 20, PRO_GROUP 5, PRO_BPRICE float, PRO_SPRICE float, "
       "PRO_RPRICE float, EARN float, FINE float, F_VAT 1, WARN_TERM 10, PRO_TOTAL float, "
       "PRO_UNIT 10, PRO_PACK 15, PRO_RORDER float, LAST_BUY 10, LAST_SALE 10, INVEN_NO 2, "
       "INV_NO 11, FP 1, PRO_SP{2-5} float, CUT_STOCK 1, TAX_RATE float",
       "unique PRO_NO"},
      {"cust_sex", "SEX_NO integer, SEX_NAME 20", "unique SEX_NO"},
      {"cust_type", "TYPE_NO integer, TYPE_NAME 20", "unique TYPE_NO"},
      {"cust_status", "STATUS_NO integer, STATUS_NAME 20", "unique STATUS_NO"},
      {"market", "USRNAME 16, PASSWD 128, NAME 40, POSITION 20, AC{1-30} smallint, PER_NO 10",
       "unique USRNAME nocase"},
      {"tovansys",
       "OF_NAME 80, OF_ADD{1-4} 80, OF_ZIP 5, OF_ADD5 1, OF_TAXID 13, OF_TEL 25, OF_FAX 25, "
       "OF_EMAIL 50, OF_MENU graphic, OF_PHEAD 1, OF_STATE 1, PREFIX{1-9} 4, LINE{1-5} 1, "
       "VIEW{1-4} 1, HEAD{1-4} 80, FOOT{1-4} 80, OF_LOGO graphic, PRN_TOP float, PRN_LEFT float, "
       "PRN_PREVIEW 1, PRN_LOGO 1, COM_PORT 1, SKIN_BUSINESS 1, SKIN_SERVICE 1, SKIN_RENT 1, "
       "TYPE_VAT 1, OF_NO 5, APP_PATH 100, PACK 1, POS_CHK_STK 1, POS_PRINT 1, LINE6 1, "
       "HAVE_VAT 1, HIDE_DATE 1, PREFIX0 4, BILL_IN 1, BILL_OUT 1, NO_COPY smallint, "
       "OPEN_CASH 1, CARD_TYPE 1",
       "unique OF_NO"},
      {"que",
       "QUE_SRV_N 11, QUE_SRV_V 11, QUE_ORD_N 11, QUE_ORD_V 11, QUE_QUO_N 11, QUE_QUO_V 11, "
       "QUE_INV_N 11, QUE_INV_V 11, QUE_QUO2_N 11, QUE_QUO2_V 11, QUE_REN_N 11, QUE_REN_V 11, "
       "QUE_RET_N 11, QUE_RET_V 11, RENT_ORD_N 11, RENT_ORD_V 11, SERV_ORD_N 11, SERV_ORD_V 11",
       ""},
      {"bank",
       "AUTO autoinc, INV_NO 11, CUST_NO 15, TRAN_DATE datetime, AMOUNT float, FG_TRAN 1, "
       "user_no 10",
       "unique AUTO, CUST_NO, TRAN_DATE, INV_NO"},
      {"scale", "SCALE{1-8} float, ATTRIB 20, AUTO autoinc", "unique AUTO"},
      {"declare_product",
       "DE_NO 3, DE_SHOW 3, DE_ALIASE 15, DE_PRO_NO 13, DE_PRO_NAME 40, DE_PICT 17",
       "unique DE_NO"},
      {"PBILL",
       "AUTO autoinc, P_BILL 11, P_DATE 10, P_COUNT smallint, P_SUMTOTAL float, CUST_NO 15, "
       "CUST_NAME 80, DUE_DATE 10, F_MONEY smallint, M_PRICE float, M_DATE 10, "
       "F_CHEQUE smallint, C_PRICE float, C_DATE 10, BANK 40, BRANCH 40, CHE_NO 7, "
       "CHE_OK smallint",
       "unique AUTO"},
      {"invoice", kHeader, "unique INV_NO"},
      {"order0", kHeader, "unique INV_NO"},
      {"Tmpord", kHeader, "unique INV_NO"},
      {"Quotation", kHeader, "unique INV_NO"},
      {"invoice1", kLines, kSaleLineIndexes},
      {"order1", kLines, kLineIndexes},
      {"Tmpord1", kLines, kLineIndexes},
      {"Quotation1", kLines, kLineIndexes},
  };
  return cases;
}

// The separator goes in front of a part only when some text is already there, so no parts give ""
// and one part comes back alone.
std::string Joined(const std::vector<std::string>& parts, const char* separator = ", ") {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a byte above 127 becomes where char is signed.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The message of what `f` raises ("" when nothing).
template <class F>
std::string MessageOf(F f) {
  // Only exceptions derived from std::exception become text; any other goes on to the test
  // framework and fails the test there.
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// Binary mode keeps line breaks as they are, so the result can be compared byte for byte. A file
// that cannot be opened reads as "".
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a fresh fixture, with the made data file open under the name "d_test". Rows(),
// Exec() and Structure() reach the file by that name, so a test that closes database_ must not
// count on the connection staying closed after calling them.
class DataFolderTest : public TDataFolderTest {
 protected:
  // The base class and the member initializers have run by now, so data_ names the data file and
  // database_ already refers to a component of window_.
  DataFolderTest() {
    database_.SetDatabaseName("d_test");
    database_.SetDatabaseFileName(data_.DatabaseFile());
    database_.MultiUser = true;
    database_.Open();
  }
  // This body runs before the members and the base class are destroyed, so the components are
  // freed while the folder object they point into still exists.
  ~DataFolderTest() override { window_.FreeComponents(); }

  // The rows of `sql`, each as its values joined by "|" (NULL as "~", texts in UTF-8), the
  // rows joined by " ".
  std::string Rows(const std::string& sql) {
    // The query belongs to window_ and not to this function, so every call adds one component that
    // stays until the window frees them.
    TSDBQuery& query = window_.Create<TSDBQuery>();
    query.SetDatabaseName("d_test");
    query.SetSQL(sql);
    query.Open();
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      std::vector<std::string> values;
      for (int32_t i = 0; i < query.FieldCount(); ++i) {
        const TSDBField& field = query.Fields(i);
        // "~" tells a NULL from an empty text, which would both be nothing otherwise. The
        // conversion lets the tests compare with plain UTF-8 literals, Thai included.
        values.push_back(field.IsNull() ? "~" : platform::Cp874ToUtf8(field.AsString()));
      }
      rows.push_back(Joined(values, "|"));
    }
    query.Close();
    return Joined(rows, " ");
  }
  void Exec(const std::string& sql) {
    // The statement goes to the engine as it is, so Thai text in it must already be in code page
    // 874. Engine errors pass through to the caller, which the tests for refused keys rely on.
    TSDBQuery& query = window_.Create<TSDBQuery>();
    query.SetDatabaseName("d_test");
    query.SetSQL(sql);
    query.ExecSQL();
  }

  // The columns and the indexes of `name` as the file holds them, in the list's notation.
  void Structure(const std::string& name, std::vector<std::string>& columns,
                 std::vector<std::string>& indexes) {
    // Results are added to the two vectors without clearing them, so callers pass empty ones; both
    // come back sorted.
    TSDBTable& table = window_.Create<TSDBTable>();
    table.SetDatabaseName("d_test");
    table.SetTableName(name);
    table.Open();
    table.UpdateIndexDefs();
    for (int32_t i = 0; i < table.AdvFieldDefs().Count(); ++i) {
      const TSDBAdvFieldDef& def = *table.AdvFieldDefs().GetItem(i);
      const std::string type(AdvancedFieldTypeName(def.DataType));
      // A CHAR column is written by its width, "CUST_NO 15", and any other by its type name in
      // small letters, "CUST_DISC float". A wrong width and a wrong type therefore both show as a
      // differing item.
      columns.push_back(def.Name + " " + (type == "CHAR" ? std::to_string(def.Size) : Lower(type)));
    }
    for (int32_t i = 0; i < table.AdvIndexDefs().Count(); ++i) {
      const TSDBAdvIndexDef& def = *table.AdvIndexDefs().GetItem(i);
      // Indexes with "temporary" in their name, in any letter case, are left out, since they are
      // no part of the expected structure.
      if (Lower(def.Name).find("temporary") != std::string::npos) continue;
      // The index's own name is not compared, only its uniqueness, its columns and its letter-case
      // rule: the user key becomes "unique USRNAME nocase".
      indexes.push_back((def.Options.Has(TIndexOption::ixUnique) ? "unique " : "") + def.Fields +
                        (def.CaseInsFields.empty() ? "" : " nocase"));
    }
    table.Close();
    std::sort(columns.begin(), columns.end());
    std::sort(indexes.begin(), indexes.end());
  }

  // Must stay declared before database_, whose initializer creates its component in it; members
  // are initialized in the order of their declaration.
  TSDBComponentOwner window_;
  TSDBDatabase& database_ = window_.Create<TSDBDatabase>();
};

TEST_F(DataFolderTest, EveryTableHasItsColumnsAndIndexes) {
  std::vector<std::string> tables;
  database_.GetTablesList(tables);
  std::vector<std::string> expected_tables;
  for (const TableCase& c : Expected()) expected_tables.push_back(Lower(c.table));
  // Both lists are lowered, so this comparison does not depend on the letter case in which the
  // file gives a table's name.
  for (std::string& table : tables) table = Lower(table);
  std::sort(tables.begin(), tables.end());
  std::sort(expected_tables.begin(), expected_tables.end());
  // Comparing the joined lists catches a table too many as well as one missing, and a failure
  // prints both lists whole.
  EXPECT_EQ(Joined(tables), Joined(expected_tables));

  for (const TableCase& c : Expected()) {
    SCOPED_TRACE(c.table);
    // New vectors for every table, because Structure() appends to what it is given.
    std::vector<std::string> columns, indexes;
    Structure(c.table, columns, indexes);
    EXPECT_EQ(Joined(columns), Joined(Expanded(c.columns)));
    EXPECT_EQ(Joined(indexes), Joined(Expanded(c.indexes)));
  }
}

TEST_F(DataFolderTest, TheNeededRowsAreThere) {
  // The settings row: every choice a digit, blank-paper documents with their dates shown, the
  // head office's branch number (a tax invoice names it) and the stock card with its in, out
  // and balance columns.
  EXPECT_EQ(Rows("select of_no, prefix1, prefix2, prefix3, prefix4, line1, hide_date, no_copy, "
                 "prn_top, prn_left, pack from tovansys"),
            "00000|SALN|SALV|BUYN|BUYV|1|1|1|0|0|1");
  // For these columns only the form is fixed, not the value: exactly one digit.
  const char* choices[] = {"LINE2",     "LINE3",        "LINE4",    "LINE5",     "LINE6",
                           "VIEW1",     "COM_PORT",     "TYPE_VAT", "HAVE_VAT",  "BILL_IN",
                           "BILL_OUT",  "OPEN_CASH",    "CARD_TYPE", "POS_CHK_STK", "POS_PRINT"};
  for (const char* column : choices) {
    const std::string value = Rows(std::string("select ") + column + " from tovansys");
    // A NULL comes back as "~", which is one character but no digit, so an unset choice fails as
    // an empty one does.
    EXPECT_TRUE(value.size() == 1 && std::isdigit(static_cast<unsigned char>(value[0])))
        << column << " " << value;
  }
  // The last two counters must be NULL, neither "0" nor an empty text; Rows() would show those
  // differently.
  EXPECT_EQ(Rows("select que_srv_n, que_srv_v, que_inv_n, serv_ord_v from que"), "0|0|~|~");
  // The first user is level 1 and names an employee that exists.
  EXPECT_EQ(Rows("select m.usrname, m.ac1, s.sale_no from market m, sale s "
                 "where m.per_no = s.sale_no"),
            "admin|1|00001");
  EXPECT_EQ(Rows("select count(*) from cust_type"), "5");
  EXPECT_EQ(Rows("select type_no from cust_type order by type_no"), "1 2 3 4 5");
  // Here the texts and their number are free; the table just must not be empty.
  EXPECT_NE(Rows("select count(*) from cust_sex"), "0");
  EXPECT_NE(Rows("select count(*) from cust_status"), "0");
  EXPECT_EQ(Rows("select scale1, scale2, scale3, scale4, scale5 from scale"), "1|6|12|24|48");
  // DE_NO is a text, so min and max compare characters; the leading zeros make that agree with the
  // order of the numbers.
  EXPECT_EQ(Rows("select count(*), min(de_no), max(de_no) from declare_product"), "20|001|020");
}

TEST_F(DataFolderTest, TextsComeBackUnpaddedAndCutToTheirWidth) {
  // "0" in a text 11 matches "0" exactly; a prefix shorter than its width reads back as given.
  EXPECT_EQ(Rows("select count(*) from que where que_srv_n = '0'"), "1");
  Exec("update tovansys set prefix1 = 'AB'");
  // Padding to the width of 4 would show here as "AB" followed by two spaces.
  EXPECT_EQ(Rows("select prefix1 from tovansys where prefix1 = 'AB'"), "AB");
  // Twelve characters into a text 11 keep the first eleven; Thai is one byte a character.
  Exec("update que set que_inv_n = '123456789012'");
  EXPECT_EQ(Rows("select que_inv_n from que"), "12345678901");
  // The Thai letter takes one byte in code page 874 and three in UTF-8. One letter and 84 "x" make
  // 85 bytes for a width of 80, so the letter and 79 "x" remain.
  Exec("update sale set sale_name = '" + platform::Utf8ToCp874("ก") + std::string(84, 'x') + "'");
  EXPECT_EQ(Rows("select sale_name from sale"), "ก" + std::string(79, 'x'));
}

// A restructure of a made file keeps the settings row: the branch key narrowed to three
// characters keeps the first three of "00000" and every other value of the row; widened, it
// keeps them too.
TEST_F(DataFolderTest, TheSettingsRowOutlivesANarrowerBranchKey) {
  // One statement is used before and after each restructure, so everything but of_no must read the
  // same every time.
  const std::string row =
      "select of_no, of_name, prefix1, prefix4, line1, hide_date, no_copy, pack from tovansys";
  EXPECT_EQ(Rows(row), "00000|สโมสร|SALN|BUYV|1|1|1|1");
  Exec("ALTER TABLE tovansys MODIFY (OF_NO char(3))");
  EXPECT_EQ(Rows(row), "000|สโมสร|SALN|BUYV|1|1|1|1");
  // Finding the row by its shortened key shows that the key can be searched after the restructure,
  // not just read.
  EXPECT_EQ(Rows("select of_name from tovansys where of_no = '000'"), "สโมสร");
  std::vector<std::string> columns, indexes;
  Structure("tovansys", columns, indexes);
  // Structure() gives the new width from the file itself, and the unique index must have come
  // through the restructure too.
  EXPECT_NE(std::find(columns.begin(), columns.end(), "OF_NO 3"), columns.end());
  EXPECT_NE(std::find(indexes.begin(), indexes.end(), "unique OF_NO"), indexes.end());
  // Widened again, the row keeps what it has and takes a longer key.
  Exec("ALTER TABLE tovansys MODIFY (OF_NO char(8))");
  // Widening does not bring back the two characters cut before: the key stays "000".
  EXPECT_EQ(Rows(row), "000|สโมสร|SALN|BUYV|1|1|1|1");
  // Eight characters fill the new width exactly; with a narrower column the text would be cut and
  // the search below would find nothing.
  Exec("update tovansys set of_no = '12345678'");
  EXPECT_EQ(Rows("select of_name from tovansys where of_no = '12345678'"), "สโมสร");
}

TEST_F(DataFolderTest, AutoNumbersIncrease) {
  // AUTO is not named in the statements, so the engine fills it. The numbers start at 1, which
  // also shows that a made bank table has had no rows.
  Exec("insert into bank (cust_no, amount, fg_tran) values ('C1', 100, '0')");
  Exec("insert into bank (cust_no, amount, fg_tran) values ('C1', 40, '1')");
  EXPECT_EQ(Rows("select auto, amount from bank order by auto"), "1|100 2|40");
}

TEST_F(DataFolderTest, ASecondRowOfAKeyIsRefused) {
  // An empty `first` means the table already holds the row that `second` collides with, so none is
  // added for it.
  struct Case {
    const char* table;
    const char* column;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"market", "USRNAME", "", "ADMIN"},  // beside the seeded "admin": one user whatever the case
      {"market", "USRNAME", "clerk", "clerk"},
      {"customer", "CUST_NO", "M0001", "M0001"},
      {"supply", "CUST_NO", "S01", "S01"},
      {"sale", "SALE_NO", "00002", "00002"},
      {"product", "PRO_NO", "P1", "P1"},
      {"invoice", "INV_NO", "SALN1000001", "SALN1000001"},
      {"order0", "INV_NO", "BUYN3000001", "BUYN3000001"},
      {"Tmpord", "INV_NO", "TORD5000001", "TORD5000001"},
      {"Quotation", "INV_NO", "TQUO7000001", "TQUO7000001"},
      {"declare_product", "DE_NO", "021", "021"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.second);
    TSDBTable& table = window_.Create<TSDBTable>();
    table.SetDatabaseName("d_test");
    table.SetTableName(c.table);
    table.Open();
    // Counting first makes the check independent of how many rows the table was made with.
    int64_t before = table.RecordCount();
    if (*c.first != '\0') {
      table.Append();
      // The key is the only column set, so the refusal can come from nothing but the repeated key.
      table.FieldByName(c.column).SetAsString(c.first);
      table.Post();
      ++before;
    }
    table.Append();
    table.FieldByName(c.column).SetAsString(c.second);
    try {
      // The duplicate is refused at Post, not when the value is set, so Post alone is inside the
      // try.
      table.Post();
      ADD_FAILURE() << "the second row was stored";
    } catch (const ESDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), -8);
    }
    // The refused row is still being edited; Cancel drops it before the rows are counted. With n
    // rows at first, the first Post makes n + 1 and the refused one must leave n + 1.
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), before);
    table.Close();
  }
  // Statements are refused too.
  for (const char* sql : {"insert into market (usrname, ac1) values ('Admin', 1)",
                          "insert into cust_type (type_no, type_name) values (3, 'x')"}) {
    SCOPED_TRACE(sql);
    // MessageOf() gives "" when the statement succeeds, so an accepted duplicate fails the next
    // check as well.
    const std::string message = MessageOf([&] { Exec(sql); });
    EXPECT_NE(message.find("Duplicate found"), std::string::npos) << message;
  }
  // The "clerk" row added above has no ac1, so the seeded user is the one row counted unless
  // 'Admin' got in.
  EXPECT_EQ(Rows("select count(*) from market where ac1 = 1"), "1");
}

// An index may name its column in another letter case than the table does.
TEST_F(DataFolderTest, AnIndexMayNameItsColumnInAnotherCase) {
  // The column is named in small letters but reads back in the table's own spelling. Capitals sort
  // before "unique", hence the order expected below.
  Exec("create index customer_name on customer (cust_name)");
  std::vector<std::string> columns, indexes;
  Structure("customer", columns, indexes);
  EXPECT_EQ(Joined(indexes), "CUST_NAME, unique CUST_NO");
}

TEST_F(DataFolderTest, TheKitLoads) {
  // temp.jpg and Temp.jpg are two files on a file system that tells letter cases apart, so both
  // names are tried.
  for (const char* name : {"logo.bmp", "business.jpg", "picture/temp.jpg", "picture/Temp.jpg",
                           "product/temp.jpg"}) {
    SCOPED_TRACE(name);
    QImage image;
    // Loading decodes the picture, so a file with the right name but unusable content fails too.
    EXPECT_TRUE(image.load(QString::fromStdString(data_.DataFolder() + "/" + name)));
    EXPECT_FALSE(image.isNull());
  }
}

TEST_F(DataFolderTest, AnExistingDataFileIsLeftAsItWas) {
  // Closed before the bytes are read, so the fixture's own connection has no part in any
  // difference found later.
  database_.Close();
  const std::string before = FileBytes(data_.DatabaseFile());
  fs::remove(data_.DataFolder() + "/logo.bmp");
  // False means no data file was made. The other user given here must leave no trace, which the
  // byte comparison proves.
  EXPECT_FALSE(CreateDataFolder(data_.DataFolder(), {"other", "secret"}));
  EXPECT_EQ(FileBytes(data_.DatabaseFile()), before);
  EXPECT_TRUE(fs::exists(data_.DataFolder() + "/logo.bmp"));  // a missing picture is made
  // Not even a file that is no database is touched.
  QTemporaryDir dir;
  const std::string junk = dir.path().toStdString() + "/data.sdb";
  std::ofstream(junk, std::ios::binary) << "not a database";
  EXPECT_FALSE(CreateDataFolder(dir.path().toStdString()));
  EXPECT_EQ(FileBytes(junk), "not a database");
}

TEST_F(DataFolderTest, ALeftoverOfAnInterruptedCreationIsMadeAfresh) {
  // A creation cut short leaves only its working file, never a half-made data.sdb.
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  // The leftover is no database, so a creation that went on from it instead of starting again
  // could not succeed.
  std::ofstream(folder + "/data.sdb.new", std::ios::binary) << "cut short";
  EXPECT_TRUE(CreateDataFolder(folder));
  EXPECT_FALSE(fs::exists(folder + "/data.sdb.new"));
  TSDBDatabase& other = window_.Create<TSDBDatabase>();
  other.SetDatabaseName("d_other");
  other.SetDatabaseFileName(folder + "/data.sdb");
  // A table found in data.sdb shows that the finished database, and not the leftover's text, ended
  // up under that name.
  EXPECT_TRUE(other.TableExists("tovansys"));
}

// The creation's working file and its rollback journal are gone afterwards, also those an
// interrupted creation left; the data file opens and changes with a journal of its own name.
TEST_F(DataFolderTest, NothingOfTheWorkingFileIsLeftBeside) {
  for (const bool leftovers : {false, true}) {
    SCOPED_TRACE(leftovers ? "after an interrupted creation" : "fresh");
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    if (leftovers)
      for (const char* name : {"/data.sdb.new", "/data.sdb.new-journal"})
        std::ofstream(folder + name, std::ios::binary) << "cut short";
    ASSERT_TRUE(CreateDataFolder(folder));
    std::vector<std::string> stray;
    // The prefix ends with a dot, so it catches data.sdb.new and data.sdb.new-journal but neither
    // data.sdb nor data.sdb-journal, which may be there.
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().rfind("data.sdb.", 0) == 0)
        stray.push_back(entry.path().filename().string());
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(stray.empty()) << stray.front();
    TSDBComponentOwner owner;
    // A separate owner lets the test free this connection before it looks at the files, while the
    // fixture's components stay.
    TSDBDatabase& other = MakeWindowDatabase(owner, "d_other", {folder + "/data.sdb", 5, true});
    TSDBQuery& insert = owner.Create<TSDBQuery>();
    insert.SetDatabaseName(other.DatabaseName());
    insert.SetSQL("insert into bank (cust_no, amount, fg_tran) values ('W1', 1, '0')");
    insert.ExecSQL();
    owner.FreeComponents();
    // The journal stays in the folder after the connection is gone, so its name can be checked
    // here.
    EXPECT_TRUE(fs::exists(folder + "/data.sdb-journal"));
    EXPECT_FALSE(fs::exists(folder + "/data.sdb.new-journal"));
  }
}

TEST_F(DataFolderTest, AppPathEndsWithASlashAndNoLineBreak) {
  EXPECT_EQ(FileBytes(data_.WorkingFolder() + "/app_path.txt"), data_.AppDataPath());
  QTemporaryDir dir;
  const std::string working = dir.path().toStdString() + "/w";
  // The folder "w" does not exist yet, so WriteAppPath() has to make it before it can write the
  // file.
  WriteAppPath(working, "C:\\club\\data");
  // Backslashes become slashes and the closing slash is added. The database path is made by
  // putting "data.sdb" straight after this text, so a missing slash or a line break would spoil
  // it.
  EXPECT_EQ(FileBytes(working + "/app_path.txt"), "C:/club/data/");
  // A path that already ends with a slash gets no second one, and the earlier content is replaced,
  // not added to.
  WriteAppPath(working, "/srv/club/");
  EXPECT_EQ(FileBytes(working + "/app_path.txt"), "/srv/club/");
}

TEST_F(DataFolderTest, TheFirstUsersPasswordIsKeptOnlyAsAHash) {
  const std::string seeded = Rows("select passwd from market where usrname = 'admin'");
  EXPECT_TRUE(VerifyPassword(seeded, "7192"));
  EXPECT_FALSE(VerifyPassword(seeded, "7193"));
  // A hash just made must not ask to be made again.
  EXPECT_FALSE(PasswordNeedsRehash(seeded));

  // A first-run setting gives another first user; the file holds no form of the password.
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/club";
  // Thai and ASCII together make the searches below tell more: the Thai part has different bytes
  // in UTF-8 and code page 874, while "Quorin-31" is the same in both.
  const std::string password = "รหัสลับ-Quorin-31";
  setenv("CLUB_FIRST_USER", "manager", 1);
  setenv("CLUB_FIRST_PASSWORD", password.c_str(), 1);
  // The user is read while the variables are set, and they are removed at once so that no later
  // test in this process sees them. The calls below then give the defaults again.
  const TFirstUser user = FirstRunUser();
  unsetenv("CLUB_FIRST_USER");
  unsetenv("CLUB_FIRST_PASSWORD");
  EXPECT_EQ(user.UserName, "manager");
  EXPECT_EQ(FirstRunUser().UserName, "admin");
  EXPECT_EQ(FirstRunUser().Password, "7192");
  ASSERT_TRUE(CreateDataFolder(folder, user));
  const std::string bytes = FileBytes(folder + "/data.sdb");
  EXPECT_EQ(bytes.find(password), std::string::npos);
  EXPECT_EQ(bytes.find(platform::Utf8ToCp874(password)), std::string::npos);
  // The ASCII end is looked for alone, so it would be found even if the Thai part had been stored
  // in some other encoding.
  EXPECT_EQ(bytes.find("Quorin-31"), std::string::npos);

  TSDBDatabase& other = window_.Create<TSDBDatabase>();
  other.SetDatabaseName("d_other");
  other.SetDatabaseFileName(folder + "/data.sdb");
  other.Open();
  TSDBQuery& query = window_.Create<TSDBQuery>();
  query.SetDatabaseName("d_other");
  query.SetSQL("select passwd from market where usrname = 'manager'");
  query.Open();
  // Stops the test when the user has no row, because the next line reads the current row's field.
  ASSERT_FALSE(query.Eof());
  // The stored text is checked against the password as it was set, in UTF-8, so the hash must have
  // been made from those same bytes.
  EXPECT_TRUE(VerifyPassword(query.Fields(0).AsString(), password));
  query.Close();
}

TEST(PasswordHashTest, HashesVerifyOnlyTheirPassword) {
  const std::string hash = HashPassword("7192");
  // Two hashes of one password differ, so stored hashes cannot be compared with each other;
  // VerifyPassword() is the way to check one.
  EXPECT_NE(hash, HashPassword("7192"));  // salted
  EXPECT_TRUE(VerifyPassword(hash, "7192"));
  EXPECT_FALSE(VerifyPassword(hash, ""));
  // A plain-text or empty PASSWD matches nothing and asks to be made again.
  EXPECT_FALSE(VerifyPassword("7192", "7192"));
  // An empty stored value must not let an empty password in, although the two texts are equal.
  EXPECT_FALSE(VerifyPassword("", ""));
  EXPECT_TRUE(PasswordNeedsRehash("7192"));
  EXPECT_TRUE(PasswordNeedsRehash(""));
  // PASSWD is 128 wide and texts are cut to their width, so a longer hash would lose its end when
  // stored.
  EXPECT_LE(hash.size(), 128u);
}

}  // namespace
}  // namespace sdb::app::testing
