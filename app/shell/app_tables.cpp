/*
 * Describes the program's database tables as data and turns each description into its create
 * statements; nothing is executed here. Small helpers make the column and index entries, one
 * function per table or family of tables puts them together, and MakeTables gathers the results.
 * AppTables builds that list once and hands out the same one from then on, and FindAppTable
 * searches it by name. Columns are created in the order in which they are appended.
 */
#include "app/shell/app_tables.h"

#include <strings.h>

#include <initializer_list>
#include <utility>

namespace sdb::app {

namespace {

using T = TColumnType;

TColumnDef Text(std::string name, int size) { return {std::move(name), T::kText, size}; }
// Leaves the size 0, which TypeText reads for texts only; a text column made this way would come
// out as char(0).
TColumnDef Of(std::string name, TColumnType type) { return {std::move(name), type, 0}; }

// `prefix` + first .. last, each of `type` (`size` for a text).
void AppendNumbered(std::vector<TColumnDef>& columns, const std::string& prefix, int first,
                    int last, TColumnType type, int size = 0) {
  // Both ends are included: "AC", 1, 30 gives AC1 to AC30. A `last` below `first` adds nothing.
  for (int n = first; n <= last; ++n)
    columns.push_back({prefix + std::to_string(n), type, type == T::kText ? size : 0});
}

// The index is named after table and column, such as customer_CUST_NO, so two tables that index
// the same column get different index names. With `nocase`, values differing only in case count as
// duplicates.
TTableIndexDef Unique(const std::string& table, const std::string& column, bool nocase = false) {
  return {table + "_" + column, column, true, nocase};
}
TTableIndexDef Plain(const std::string& table, const std::string& column) {
  return {table + "_" + column, column, false, false};
}

// The first eighteen columns of `customer`, which `supply` has alone.
std::vector<TColumnDef> PartyColumns() {
  // Seven columns, four address lines and seven more make the eighteen. A column added here
  // reaches both tables, and in `customer` it comes before CUST_TYPE.
  std::vector<TColumnDef> c = {
      Text("CUST_NO", 15),   Text("CUST_FLAG", 1),   Text("CUST_HEAD", 6), Text("CUST_NAME", 100),
      Text("CUST_CARD", 13), Text("CUST_BIRTH", 10), Text("CUST_ATTN", 50)};
  AppendNumbered(c, "CUST_ADD", 1, 4, T::kText, 80);
  // CUST_ADD5 stays out of the numbered run because it holds one character, not 80. The loop takes
  // each entry by value, since the elements of a braced list are const and could not be moved
  // from.
  for (TColumnDef def :
       {Text("CUST_ADD5", 1), Text("CUST_ZIP", 5), Text("CUST_TEL", 25), Text("CUST_FAX", 25),
        Text("CUST_CRE", 6), Of("CUST_DISC", T::kFloat), Text("CUST_GROUP", 1)})
    c.push_back(std::move(def));
  return c;
}

TTableDef Customer() {
  std::vector<TColumnDef> c = PartyColumns();
  for (TColumnDef def : {Of("CUST_TYPE", T::kInteger), Text("CUST_BEGIN", 10), Text("CUST_END", 10),
                         Text("CUST_MOBILE", 15), Text("CUST_EMAIL", 100), Of("BALANCE", T::kFloat),
                         Text("CUST_SEX", 10), Text("CUST_STATUS", 10), Text("CUST_TERM", 20),
                         Text("CUST_LIKE", 100), Of("CUST_REM", T::kMemo)})
    c.push_back(std::move(def));
  return {"customer", std::move(c), {Unique("customer", "CUST_NO")}};
}

TTableDef Sale() {
  std::vector<TColumnDef> c = {Text("SALE_NO", 5), Text("SALE_NAME", 80),
                               Of("SALE_COM", T::kFloat)};
  AppendNumbered(c, "SALE_ADD", 1, 4, T::kText, 80);
  for (TColumnDef def : {Text("SALE_ZIP", 5), Text("SALE_TEL", 25), Of("SALARY", T::kFloat)})
    c.push_back(std::move(def));
  return {"sale", std::move(c), {Unique("sale", "SALE_NO")}};
}

TTableDef Product() {
  std::vector<TColumnDef> c = {Text("PRO_NO", 15),          Text("PRO_NAME", 50),
                               Text("ATTRIB", 20),          Text("PRO_GROUP", 5),
                               Of("PRO_BPRICE", T::kFloat), Of("PRO_SPRICE", T::kFloat),
                               Of("PRO_RPRICE", T::kFloat), Of("EARN", T::kFloat),
                               Of("FINE", T::kFloat),       Text("F_VAT", 1),
                               Text("WARN_TERM", 10),       Of("PRO_TOTAL", T::kFloat),
                               Text("PRO_UNIT", 10),        Text("PRO_PACK", 15),
                               Of("PRO_RORDER", T::kFloat), Text("LAST_BUY", 10),
                               Text("LAST_SALE", 10),       Text("INVEN_NO", 2),
                               Text("INV_NO", 11),          Text("FP", 1)};
  // The run starts at 2, giving PRO_SP2 to PRO_SP5; there is no PRO_SP1.
  AppendNumbered(c, "PRO_SP", 2, 5, T::kFloat);
  c.push_back(Text("CUT_STOCK", 1));
  c.push_back(Of("TAX_RATE", T::kFloat));
  return {"product", std::move(c), {Unique("product", "PRO_NO")}};
}

// The shape shared by three small tables: an integer number, unique, and a name of 20.
// Lookup("cust_sex", "SEX_NO", "SEX_NAME") also gets the index cust_sex_SEX_NO.
TTableDef Lookup(const std::string& table, const std::string& number, const std::string& name) {
  return {table, {Of(number, T::kInteger), Text(name, 20)}, {Unique(table, number)}};
}

TTableDef Market() {
  // PASSWD holds libsodium's password hash string (crypto_pwhash_STRBYTES), never the password.
  std::vector<TColumnDef> c = {Text("USRNAME", 16), Text("PASSWD", 128), Text("NAME", 40),
                               Text("POSITION", 20)};
  AppendNumbered(c, "AC", 1, 30, T::kSmallInt);
  c.push_back(Text("PER_NO", 10));
  // Login finds the user ignoring case, so "ADMIN" beside "admin" is one user too many.
  return {"market", std::move(c), {Unique("market", "USRNAME", true)}};
}

TTableDef Tovansys() {
  std::vector<TColumnDef> c = {
      Text("OF_NAME", 80), Text("OF_ADD1", 80), Text("OF_ADD2", 80),  Text("OF_ADD3", 80),
      Text("OF_ADD4", 80), Text("OF_ZIP", 5),   Text("OF_ADD5", 1),   Text("OF_TAXID", 13),
      Text("OF_TEL", 25),  Text("OF_FAX", 25),  Text("OF_EMAIL", 50), Of("OF_MENU", T::kGraphic),
      Text("OF_PHEAD", 1), Text("OF_STATE", 1)};
  // The runs make PREFIX1 to PREFIX9 and LINE1 to LINE5; PREFIX0 and LINE6 are separate entries
  // much further down, so the column order does not follow the numbers.
  AppendNumbered(c, "PREFIX", 1, 9, T::kText, 4);
  AppendNumbered(c, "LINE", 1, 5, T::kText, 1);
  AppendNumbered(c, "VIEW", 1, 4, T::kText, 1);
  AppendNumbered(c, "HEAD", 1, 4, T::kText, 80);
  AppendNumbered(c, "FOOT", 1, 4, T::kText, 80);
  for (TColumnDef def : {Of("OF_LOGO", T::kGraphic),
                         Of("PRN_TOP", T::kFloat),
                         Of("PRN_LEFT", T::kFloat),
                         Text("PRN_PREVIEW", 1),
                         Text("PRN_LOGO", 1),
                         Text("COM_PORT", 1),
                         Text("SKIN_BUSINESS", 1),
                         Text("SKIN_SERVICE", 1),
                         Text("SKIN_RENT", 1),
                         Text("TYPE_VAT", 1),
                         Text("OF_NO", 5),
                         Text("APP_PATH", 100),
                         Text("PACK", 1),
                         Text("POS_CHK_STK", 1),
                         Text("POS_PRINT", 1),
                         Text("LINE6", 1),
                         Text("HAVE_VAT", 1),
                         Text("HIDE_DATE", 1),
                         Text("PREFIX0", 4),
                         Text("BILL_IN", 1),
                         Text("BILL_OUT", 1),
                         Of("NO_COPY", T::kSmallInt),
                         Text("OPEN_CASH", 1),
                         Text("CARD_TYPE", 1)})
    c.push_back(std::move(def));
  return {"tovansys", std::move(c), {Unique("tovansys", "OF_NO")}};
}

// Nine heads with two columns each make 18, from QUE_SRV_N and QUE_SRV_V to SERV_ORD_N and
// SERV_ORD_V. The table has no index.
TTableDef Que() {
  std::vector<TColumnDef> c;
  for (const char* head : {"QUE_SRV", "QUE_ORD", "QUE_QUO", "QUE_INV", "QUE_QUO2", "QUE_REN",
                           "QUE_RET", "RENT_ORD", "SERV_ORD"}) {
    c.push_back(Text(std::string(head) + "_N", 11));
    c.push_back(Text(std::string(head) + "_V", 11));
  }
  return {"que", std::move(c), {}};
}

// Only AUTO is unique: a customer, a date or a document number may stand on several rows.
// TRAN_DATE is a real datetime, unlike the ten-character date texts of the document tables.
TTableDef Bank() {
  return {"bank",
          {Of("AUTO", T::kAutoInc), Text("INV_NO", 11), Text("CUST_NO", 15),
           Of("TRAN_DATE", T::kDateTime), Of("AMOUNT", T::kFloat), Text("FG_TRAN", 1),
           Text("user_no", 10)},
          // INV_NO: a sale's account row is updated and deleted by its document's number.
          {Unique("bank", "AUTO"), Plain("bank", "CUST_NO"), Plain("bank", "TRAN_DATE"),
           Plain("bank", "INV_NO")}};
}

TTableDef Scale() {
  std::vector<TColumnDef> c;
  AppendNumbered(c, "SCALE", 1, 8, T::kFloat);
  c.push_back(Text("ATTRIB", 20));
  c.push_back(Of("AUTO", T::kAutoInc));
  return {"scale", std::move(c), {Unique("scale", "AUTO")}};
}

TTableDef DeclareProduct() {
  return {"declare_product",
          {Text("DE_NO", 3), Text("DE_SHOW", 3), Text("DE_ALIASE", 15), Text("DE_PRO_NO", 13),
           Text("DE_PRO_NAME", 40), Text("DE_PICT", 17)},
          {Unique("declare_product", "DE_NO")}};
}

// Unique by AUTO alone, so several rows may carry the same P_BILL. The table name is in capitals,
// but FindAppTable ignores case.
TTableDef PBill() {
  return {"PBILL",
          {Of("AUTO", T::kAutoInc), Text("P_BILL", 11), Text("P_DATE", 10),
           Of("P_COUNT", T::kSmallInt), Of("P_SUMTOTAL", T::kFloat), Text("CUST_NO", 15),
           Text("CUST_NAME", 80), Text("DUE_DATE", 10), Of("F_MONEY", T::kSmallInt),
           Of("M_PRICE", T::kFloat), Text("M_DATE", 10), Of("F_CHEQUE", T::kSmallInt),
           Of("C_PRICE", T::kFloat), Text("C_DATE", 10), Text("BANK", 40), Text("BRANCH", 40),
           Text("CHE_NO", 7), Of("CHE_OK", T::kSmallInt)},
          {Unique("PBILL", "AUTO")}};
}

// One layout for invoice, order0, Tmpord and Quotation, so a changed column changes all four.
// INV_NO is unique inside each table, but the same number may stand in two of them.
TTableDef DocumentHeader(const std::string& table) {
  std::vector<TColumnDef> c = {
      Text("INV_NO", 11),          Text("OF_NO", 2),          Text("RET_NO", 11),
      Text("REF_BILL", 11),        Text("P_BILL", 11),        Text("INV_TYPE", 1),
      Text("INV_DATE", 10),        Text("INV_TIME", 11),      Text("WARN_DATE", 10),
      Text("RET_DATE", 10),        Text("CUST_NO", 15),       Text("CUST_NAME", 100),
      Text("CUST_CARD", 13),       Text("CUST_BIRTH", 10),    Text("SALE_NO", 13),
      Text("SALE_NAME", 50),       Text("REF_ORDER", 100),    Of("TAX_RATE", T::kFloat),
      Of("TOTAL", T::kFloat),      Of("DISCOUNT", T::kFloat), Of("TAX", T::kFloat),
      Of("SUM_TOTAL", T::kFloat),  Text("DUE_DATE", 10),      Text("GET_BILL", 10),
      Of("FG_BILL", T::kSmallInt), Text("GET_MONEY", 10),     Of("FG_MONEY", T::kSmallInt),
      Text("MONEY_OK", 10),        Of("FG_OK", T::kSmallInt), Text("CUST_CRE", 6),
      Of("CUST_DISC", T::kFloat),  Of("EARN", T::kFloat),     Text("FP", 1),
      Text("FG_END", 1),           Text("FG_BYE", 1)};
  AppendNumbered(c, "id_code", 1, 4, T::kText, 20);
  return {table, std::move(c), {Unique(table, "INV_NO")}};
}

TTableDef DocumentLines(const std::string& table) {
  // INV_NO and PRO_NO can repeat, as a document may have many lines and a product may be on many
  // documents, so only AUTO is unique.
  std::vector<TTableIndexDef> indexes = {Unique(table, "AUTO"), Plain(table, "INV_NO"),
                                         Plain(table, "PRO_NO")};
  // A credit note's old value gathers the earlier notes' lines against the credited invoice by
  // INV_REF; only invoice1 holds credit notes.
  if (table == "invoice1") indexes.push_back(Plain(table, "INV_REF"));
  // PRO_NO, PRO_NAME, PRO_GROUP and PRO_UNIT are as wide as in `product`, so a product's values
  // fit a line whole; keep the widths in step.
  return {table,
          {Of("AUTO", T::kAutoInc),    Text("INV_NO", 11),          Text("CUST_NO", 15),
           Text("PRO_NO", 15),         Text("PRO_NAME", 50),        Text("PRO_GROUP", 5),
           Text("ATTRIB", 40),         Text("ATTRIB2", 40),         Of("PRO_QTY", T::kFloat),
           Text("PRO_UNIT", 10),       Of("UNIT_PRICE", T::kFloat), Of("EARN", T::kFloat),
           Text("WARN_DATE", 10),      Of("DISCOUNT", T::kFloat),   Text("V_STATUS", 1),
           Of("PRICE", T::kFloat),     Of("S_PRICE", T::kFloat),    Of("FG_BILL", T::kSmallInt),
           Text("P_BILL", 11),         Of("TAX_RATE", T::kFloat),   Of("TAX", T::kFloat),
           Of("TOTAL", T::kFloat),     Text("CUT_STOCK", 1),        Of("STK_POST", T::kFloat),
           Text("INV_REF", 11),        Of("PRO_SALE", T::kFloat),   Of("PRO_RESULT", T::kFloat),
           Of("OLD_TOTAL", T::kFloat), Text("pro_pict", 20)},
          std::move(indexes)};
}

std::vector<TTableDef> MakeTables() {
  std::vector<TTableDef> tables = {Customer()};
  TTableDef supply{"supply", PartyColumns(), {Unique("supply", "CUST_NO")}};
  tables.push_back(std::move(supply));
  tables.push_back(Sale());
  tables.push_back(Product());
  tables.push_back(Lookup("cust_sex", "SEX_NO", "SEX_NAME"));
  tables.push_back(Lookup("cust_type", "TYPE_NO", "TYPE_NAME"));
  tables.push_back(Lookup("cust_status", "STATUS_NO", "STATUS_NAME"));
  tables.push_back(Market());
  tables.push_back(Tovansys());
  tables.push_back(Que());
  tables.push_back(Bank());
  tables.push_back(Scale());
  tables.push_back(DeclareProduct());
  tables.push_back(PBill());
  for (const char* header : {"invoice", "order0", "Tmpord", "Quotation"})
    tables.push_back(DocumentHeader(header));
  // Each header table above has its line table here under the same name with a 1 added, except
  // order0, whose partner is order1; a new document kind needs a name in both lists.
  for (const char* lines : {"invoice1", "order1", "Tmpord1", "Quotation1"})
    tables.push_back(DocumentLines(lines));
  return tables;
}

// Gives the type as the create statement writes it, with the size for texts only: Text("CUST_NO",
// 15) becomes char(15).
std::string TypeText(const TColumnDef& column) {
  switch (column.Type) {
    case T::kText:
      return "char(" + std::to_string(column.Size) + ")";
    case T::kInteger:
      return "integer";
    case T::kSmallInt:
      return "smallint";
    case T::kFloat:
      return "float";
    case T::kDateTime:
      return "datetime";
    case T::kMemo:
      return "memo";
    case T::kAutoInc:
      return "autoinc";
    case T::kGraphic:
      return "graphic";
  }
  return {};
}

}  // namespace

// Built at the first call and kept to the end of the program, so the references and pointers given
// out here and by FindAppTable stay good.
const std::vector<TTableDef>& AppTables() {
  static const std::vector<TTableDef> tables = MakeTables();
  return tables;
}

const TTableDef* FindAppTable(std::string_view name) {
  // `name` need not end in a zero byte, so the lengths are compared first and strncasecmp stops at
  // that length. "TMPORD" finds Tmpord, while "invoice" does not match invoice1, 7 characters
  // against 8.
  for (const TTableDef& table : AppTables())
    if (table.Name.size() == name.size() &&
        strncasecmp(table.Name.c_str(), name.data(), name.size()) == 0)
      return &table;
  return nullptr;
}

// For cust_sex the result is: create table cust_sex (SEX_NO integer, SEX_NAME char(20)). No key is
// written here; uniqueness comes from the statements of CreateIndexStatement.
std::string CreateTableStatement(const TTableDef& table) {
  std::string sql = "create table " + table.Name + " (";
  for (size_t i = 0; i < table.Columns.size(); ++i) {
    if (i != 0) sql += ", ";
    sql += table.Columns[i].Name + " " + TypeText(table.Columns[i]);
  }
  return sql + ")";
}

// The index for market reads: create unique index market_USRNAME on market (USRNAME nocase). A
// plain one leaves out both words, as in: create index bank_CUST_NO on bank (CUST_NO).
std::string CreateIndexStatement(const TTableDef& table, const TTableIndexDef& index) {
  return std::string("create ") + (index.Unique ? "unique " : "") + "index " + index.Name + " on " +
         table.Name + " (" + index.Column + (index.NoCase ? " nocase" : "") + ")";
}

}  // namespace sdb::app
