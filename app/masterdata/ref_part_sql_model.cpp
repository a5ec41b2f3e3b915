/*
 * Holds the product list, the add or edit state and the SQL that writes a product. BeginAdd or
 * BeginEdit opens a change, and Save or CancelEdit closes it by setting the state back to normal.
 * Values travel as text keyed by column name: Read makes them from the current row, and Save turns
 * them into numbers or code page 874 text for the parameters. Searching uses a query of its own,
 * so browsing the matches does not move the product list. Price captions and stock movement share
 * one work query, so each must finish with its result before the other runs.
 */
#include "app/masterdata/ref_part_sql_model.h"

#include <exception>

#include "app/masterdata/masterdata_messages.h"
#include "app/masterdata/product_stock.h"
#include "app/platform/app_services.h"
#include "app/platform/format.h"
#include "app/platform/text_bridge.h"
#include "app/registers/register_messages.h"
#include "engine/access/data_source.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

// The line tables that carry a product's code, and what a line of each means to the user.
const std::vector<TCodeHolder> kCodeHolders = {
    {"select pro_no from invoice1 where pro_no =:ppro_no",
     "สินค้านี้มีในรายการเอกสารขาย ไม่สามารถเปลี่ยนรหัสได้"},
    {"select pro_no from order1 where pro_no =:ppro_no",
     "สินค้านี้มีในรายการเอกสารซื้อ ไม่สามารถเปลี่ยนรหัสได้"},
    {"select pro_no from Tmpord1 where pro_no =:ppro_no",
     "สินค้านี้มีในรายการเอกสารค้างบันทึก ไม่สามารถเปลี่ยนรหัสได้"},
    {"select pro_no from Quotation1 where pro_no =:ppro_no",
     "สินค้านี้มีในรายการใบเสนอราคา ไม่สามารถเปลี่ยนรหัสได้"},
};

// Null becomes empty text, so a missing number can be told from a 0. Numbers go through
// FloatToStr, which gives 7.0 as "7", the very text that Save accepts as a tax rate.
QString FieldText(const TSDBField& field, bool number) {
  if (field.IsNull()) return {};
  return number ? QString::fromStdString(FloatToStr(field.AsFloat())) : FromCp874(field.AsString());
}

}  // namespace

// These names are the keys that Read, Save and the window's fields have in common. A new column
// also needs a field in the window and a place in both statements of Save.
const std::vector<std::string>& ProductColumns() {
  static const std::vector<std::string> columns = {
      "PRO_NO",     "PRO_NAME", "PRO_UNIT", "PRO_GROUP", "TAX_RATE", "CUT_STOCK",  "PRO_BPRICE",
      "PRO_SPRICE", "PRO_SP2",  "PRO_SP3",  "PRO_SP4",   "PRO_SP5",  "PRO_RORDER", "WARN_TERM"};
  return columns;
}

// The prefix PRO_SP covers PRO_SPRICE and PRO_SP2 to PRO_SP5. PRO_TOTAL is not among the
// register's columns but is listed because Read adds it. CUT_STOCK is absent, so its 0 or 1 is
// handled as text.
bool ProductNumberColumn(const std::string& column) {
  return column == "TAX_RATE" || column == "PRO_BPRICE" || column == "PRO_SPRICE" ||
         column.starts_with("PRO_SP") || column == "PRO_RORDER" || column == "PRO_TOTAL";
}

const QStringList& ProductWarrantyTerms() {
  static const QStringList terms = {QString(),
                                    QStringLiteral("3 ว."),
                                    QStringLiteral("7 ว."),
                                    QStringLiteral("30 ว."),
                                    QStringLiteral("45 ว."),
                                    QStringLiteral("90 ว."),
                                    QStringLiteral("120 ว."),
                                    QStringLiteral("180 ว."),
                                    QStringLiteral("1 ด."),
                                    QStringLiteral("2 ด."),
                                    QStringLiteral("3 ด."),
                                    QStringLiteral("4 ด."),
                                    QStringLiteral("5 ด."),
                                    QStringLiteral("6 ด."),
                                    QStringLiteral("1 ป."),
                                    QStringLiteral("2 ป."),
                                    QStringLiteral("3 ป.")};
  return terms;
}

TProductRegisterModel::TProductRegisterModel(TSDBComponentOwner& owner, const std::string& alias)
    : TRegisterModel(owner, alias, {" select * from product ", " order by pro_no "}, "PRO_NO",
                     "PRO_NAME") {
  // A separate query and source for the search grid, created through the owner like the other
  // components and not deleted here.
  search_ = &owner.Create<TSDBQuery>();
  search_->SetName("Query_Search");
  search_->SetDatabaseName(alias);
  search_source_ = &owner.Create<TSDBDataSource>();
  search_source_->SetDataSet(search_);
}

namespace {
// Indexed by the search kind, in the same order as kOrders in OpenSearch.
const char* const kSearchColumns[] = {"PRO_NO", "PRO_NAME", "PRO_GROUP"};

// Moves `rows` to its first row whose `column` begins with `prefix` (bytes compared, so case
// counts); returns to where it stood when none does.
bool MoveToPrefix(TSDBQuery& rows, const char* column, const std::string& prefix) {
  // A closed or empty list has no row to stand on or return to.
  if (!rows.Active() || rows.IsEmpty()) return false;
  const int64_t position = rows.RecNo();
  // Walks the rows in list order and stops on the first match, leaving the list there. An empty
  // prefix matches the first row.
  for (rows.First(); !rows.Eof(); rows.Next())
    if (rows.FieldByName(column).AsString().starts_with(prefix)) return true;
  rows.SetRecNo(position);
  return false;
}

}  // namespace

void TProductRegisterModel::OpenSearch(int by) {
  // A kind outside 0 to 2, such as the -1 of a combo box without a selection, falls back to index
  // 1, the order by name.
  static const char* const kOrders[] = {" order by pro_no ", " order by pro_name ",
                                        " order by pro_group "};
  search_->Close();
  search_->SQL().Clear();
  search_->SQL().Add(" select pro_no, pro_name, pro_group from product ");
  search_->SQL().Add(kOrders[by < 0 || by > 2 ? 1 : by]);
  search_->Open();
}

// The range test has to come first, as it guards the array index in the same condition. Unlike
// OpenSearch, a kind out of range finds nothing here.
std::optional<std::string> TProductRegisterModel::SearchListPrefix(int by, const QString& text) {
  if (by < 0 || by > 2 || !MoveToPrefix(*search_, kSearchColumns[by], ToCp874(text)))
    return std::nullopt;
  return search_->FieldByName(kSearchColumns[by]).AsString();
}

// Goes by code and not by row number, because rows may have come or gone: the product on row 5 is
// on row 6 once another workstation has added a lower code. The code has to be read before Refresh
// replaces the rows.
void TProductRegisterModel::RefreshKeepingProduct() {
  const std::string code = HasRow() ? list_->FieldByName("PRO_NO").AsString() : std::string();
  Refresh();
  if (!HasRow()) return;
  for (list_->First(); !list_->Eof(); list_->Next())
    if (list_->FieldByName("PRO_NO").AsString() == code) return;
  list_->First();
}

// Without a row every key is still present with empty text, so callers can use at() on the result.
TProductRegisterModel::TValues TProductRegisterModel::Read() const {
  TValues values;
  const bool row = HasRow();
  std::vector<std::string> columns = ProductColumns();
  columns.push_back("PRO_TOTAL");
  for (const std::string& column : columns)
    values[column] =
        row ? FieldText(list_->FieldByName(column), ProductNumberColumn(column)) : QString();
  return values;
}

double TProductRegisterModel::StockMovement() {
  if (!HasRow() || list_->State() != TDataSetState::dsBrowse) return 0.0;
  return ProductStockMovement(*work_, list_->FieldByName("PRO_NO").AsString());
}

// A null PRO_TOTAL counts as 0. With a total of 10 and a movement of -3 the result is 7; when the
// list is not browsing, the movement is 0 and the total stands alone.
double TProductRegisterModel::StockOnHand() {
  if (!HasRow()) return 0.0;
  const TSDBField& total = list_->FieldByName("PRO_TOTAL");
  return (total.IsNull() ? 0.0 : total.AsFloat()) + StockMovement();
}

std::array<QString, 5> TProductRegisterModel::PriceLevelNames() {
  work_->Close();
  work_->SetSQL("Select * from cust_type");
  work_->Open();
  std::array<QString, 5> names;
  QString last;
  work_->First();
  // Once the rows run out, the last name read is used again: two types A and B give "1. A", "2.
  // B", "3. B", "4. B" and "5. B".
  for (int level = 0; level < 5; ++level) {
    if (!work_->Eof()) {
      last = FromCp874(work_->FieldByName("TYPE_NAME").AsString());
      work_->Next();
    }
    names[level] = QString::number(level + 1) + QStringLiteral(". ") + last;
  }
  work_->Close();
  return names;
}

bool TProductRegisterModel::CodeExists(const QString& code) {
  return Duplicate(" Select pro_no from product  where pro_no =:m_pro_no ", "m_pro_no", code);
}

// The parameter name must match the one written in each kCodeHolders statement.
QString TProductRegisterModel::CodeInUse(const QString& code) {
  return FirstHolder(kCodeHolders, "ppro_no", code);
}

int64_t TProductRegisterModel::Position() { return HasRow() ? list_->RecNo() : 0; }

// Positions count from 1, so the 0 that Position gives for an empty list is ignored. So is a
// position past the end: 12 saved with 11 rows left does not move the list.
void TProductRegisterModel::Restore(int64_t position) {
  if (HasRow() && position > 0 && position <= list_->RecordCount()) list_->SetRecNo(position);
}

// Only the position and the state change. The list itself is not put into insert mode, as Save
// writes with a statement of its own.
void TProductRegisterModel::BeginAdd() {
  old_position_ = Position();
  state_ = TEditState::kAdd;
}

void TProductRegisterModel::BeginEdit() { RememberForEdit(); }

void TProductRegisterModel::CancelEdit() {
  Restore(old_position_);
  state_ = TEditState::kNormal;
}

bool TProductRegisterModel::Save(const TValues& given) {
  // Works on a copy because operator[] may add a missing key; such a column then counts as empty.
  TValues values = given;
  const QString tax = values["TAX_RATE"];
  // Compared as text, so "07" or "7.0" is refused as well.
  if (tax != QStringLiteral("0") && tax != QStringLiteral("7")) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgBadTaxRate));
    return false;
  }
  const QString code = values["PRO_NO"];
  if (code.isEmpty()) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgIncomplete));
    return false;
  }
  // Neither adding nor editing, so there is nothing to write; it returns without a message.
  if (state_ == TEditState::kNormal) return false;
  const bool insert = state_ == TEditState::kAdd;
  try {
    // Inside the try, so an exception thrown by this check also ends in the save-failed message.
    if (!ChangeAllowed(code)) return false;
    // Converted before the statement is set up, so a refused value writes nothing.
    TRowParams params;
    // A text that is no number makes StrToFloat throw, and the catch below ends the save before
    // WriteRow is reached.
    for (const std::string& column : ProductColumns()) {
      if (ProductNumberColumn(column))
        // A column without a value shows empty; saved again it is 0, as a new product's.
        params.Numbers[column] =
            values[column].isEmpty() ? 0.0 : StrToFloat(values[column].toStdString());
      else
        params.Texts[column] = ToCp874(values[column]);
    }
    // Both statements name every column of ProductColumns. The update finds its row by the old
    // code in popro_no, while ppro_no carries the new one: renaming A1 to A2 sets pro_no to A2
    // where it is A1.
    const std::vector<std::string> lines =
        insert ? std::vector<std::string>{" insert into product ",
                                          " (pro_no,pro_name,pro_unit,pro_group,tax_rate,cut_stock,"
                                          "pro_bprice,pro_sprice, ",
                                          " pro_sp2,pro_sp3,pro_sp4,pro_sp5,pro_rorder,warn_term) ",
                                          " values ",
                                          " (:ppro_no,:ppro_name,:ppro_unit,:ppro_group,:ptax_rate,"
                                          ":pcut_stock,:ppro_bprice, ",
                                          " :ppro_sprice,:ppro_sp2,:ppro_sp3,:ppro_sp4,:ppro_sp5,:"
                                          "ppro_rorder,:pwarn_term )  "}
               : std::vector<std::string>{
                     " update product ",
                     " set ",
                     " pro_no=:ppro_no,pro_name=:ppro_name,pro_unit=:ppro_unit, ",
                     " pro_group=:ppro_group,tax_rate=:ptax_rate,cut_stock=:pcut_stock,pro_bprice=:"
                     "ppro_bprice, ",
                     " pro_sprice=:ppro_sprice,pro_sp2=:ppro_sp2,pro_sp3=:ppro_sp3, ",
                     " pro_sp4=:ppro_sp4,pro_sp5=:ppro_sp5,pro_rorder=:ppro_rorder,warn_term=:"
                     "pwarn_term ",
                     " where pro_no =:popro_no "};
    // A refusal here can already have ended the edit state, which is why the window looks at
    // State() as well as at the result.
    if (!WriteRow(lines, params, insert)) return false;
  } catch (const std::exception&) {
    AppServices().Dialogs.Info(QString::fromUtf8(kMsgSaveFailed));
    return false;
  }
  // The row is written by now. Reading the list again stands outside the try, so an error here is
  // not reported as a failed save.
  Refresh();
  if (insert)
    list_->Locate("PRO_NO", {TSDBValue(ToCp874(code))}, {true, false});
  else
    Restore(old_position_);
  state_ = TEditState::kNormal;
  return true;
}

bool TProductRegisterModel::Delete(const QString& code) {
  DeleteRow(" delete from product  where pro_no =:ppro_no ", code);
  return true;
}

// Moves the product list itself, not the search list, so the match becomes the current product.
// The list is ordered by code: of several products with a matching name or group, the one with the
// lowest code is taken.
bool TProductRegisterModel::FindPrefix(const std::string& column, const QString& text) {
  return MoveToPrefix(*list_, column.c_str(), ToCp874(text));
}

}  // namespace sdb::app
