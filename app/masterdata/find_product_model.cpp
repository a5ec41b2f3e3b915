/*
 * Supplies the product windows with rows and stock. One query holds the products, a second one
 * reads the grouped stock sums, and a data source offers the rows to whatever displays them.
 * ReadSums should come before rows are opened, because the calculated column combines each row
 * with those sums. A search picks a statement and a parameter form by the same option number.
 */
#include "app/masterdata/find_product_model.h"

#include "app/platform/format.h"
#include "app/platform/text_bridge.h"
#include "app/shell/app_tables.h"
#include "engine/access/data_source.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// The position of an item is its option number: it selects the entry in kStatements and the case
// in SearchParameter, so the three must change together.
const QStringList& ProductSearchItems() {
  static const QStringList items = {QStringLiteral("1. ชื่อ"),  QStringLiteral("2. ส่วนของชื่อ"),
                                    QStringLiteral("3. รหัส"), QStringLiteral("4. ส่วนของรหัส"),
                                    QStringLiteral("5. กลุ่ม"), QStringLiteral("6. ทั้งหมด")};
  return items;
}

const QStringList& ProductSearchLabels() {
  static const QStringList labels = {
      QStringLiteral("ชื่อสินค้า ที่ต้องการค้นหา"),  QStringLiteral("ส่วนหนึ่งของชื่อสินค้า ที่ต้องการค้นหา"),
      QStringLiteral("รหัสสินค้า ที่ต้องการค้นหา"), QStringLiteral("ส่วนหนึ่งของรหัสสินค้า ที่ต้องการค้นหา"),
      QStringLiteral("กลุ่มสินค้า ที่ต้องการค้นหา"), QStringLiteral("สินค้าทั้งหมด")};
  return labels;
}

const std::string& ProductNoneSentinel() {
  // Control characters cannot be typed into a code, and 15 of them exceed its 13 places.
  static const std::string sentinel(15, '\x01');
  return sentinel;
}

namespace {
// The name pair and the code pair each share one statement; the two options of a pair differ only
// in the wildcards SearchParameter adds.
const char* const kStatements[] = {
    "select * from Product where pro_name like :mspr_no",
    "select * from Product where pro_name like :mspr_no",
    "select * from Product where pro_no like :mspr_no",
    "select * from Product where pro_no like :mspr_no",
    "select * from Product where pro_group like :mspr_no",
    "select * from Product where pro_no not like :mspr_no ",
};
}  // namespace

TProductListModel::TProductListModel(TSDBComponentOwner& owner, const std::string& alias,
                                     TStyle style)
    : style_(style) {
  // The owner creates and keeps the queries and the data source; this class holds plain pointers
  // and deletes nothing.
  rows_ = &owner.Create<TSDBQuery>();
  rows_->SetName("Query1");
  rows_->SetDatabaseName(alias);
  // Every column of the table as a persistent field, then the calculated stock on hand.
  for (const TColumnDef& column : FindAppTable("product")->Columns) {
    // Any column that is not text becomes a float field, which is the type Text() later tests for.
    if (column.Type == TColumnType::kText)
      rows_->AddField(column.Name, TFieldType::ftString, column.Size);
    else
      rows_->AddField(column.Name, TFieldType::ftFloat);
  }
  rows_->AddField("m_pro_total", TFieldType::ftFloat, 0, TFieldKind::fkCalculated);
  // The handler captures this model, so the model must stay at its address for as long as the
  // query can calculate rows.
  rows_->OnCalcFields = [this](TSDBDataSetBase& ds) {
    const TSDBField& total = ds.FieldByName("PRO_TOTAL");
    ds.FieldByName("m_pro_total")
        .SetAsFloat(sums_.StockOnHand(ds.FieldByName("PRO_NO").AsString(),
                                      total.IsNull() ? 0.0 : total.AsFloat()));
  };
  source_ = &owner.Create<TSDBDataSource>();
  source_->SetDataSet(rows_);
  sums_query_ = &owner.Create<TSDBQuery>();
  sums_query_->SetDatabaseName(alias);
}

void TProductListModel::ReadSums() { sums_.Read(*sums_query_); }

std::string TProductListModel::SearchParameter(int option, const QString& text) const {
  const std::string typed = ToCp874(text);
  switch (option) {
    case 0:
    case 2:
      // For "ab" the list passes "ab", a match of the whole value, and the export passes "ab%".
      // With empty text the export passes "%", which matches any value that is not null.
      return style_ == TStyle::kList ? typed : typed + "%";
    case 1:
    case 3:
    case 4:
      return "%" + typed + "%";
    default:
      return ProductNoneSentinel();
  }
}

void TProductListModel::Search(int option, const QString& text, TSort sort) {
  // An option outside the range, such as -1, lists all products and keeps the index into
  // kStatements valid.
  if (option < 0 || option > 5) option = 5;
  rows_->Close();
  rows_->SQL().Clear();
  rows_->SQL().Add(std::string(kStatements[option]) +
                   (sort == TSort::kName ? " order by  Pro_Name " : " order by  Pro_No "));
  // The new statement is in place and prepared before its parameter is looked up and filled.
  rows_->Prepare();
  rows_->ParamByName("mspr_no").SetAsString(SearchParameter(option, text));
  rows_->Open();
}

void TProductListModel::OpenAll(TSort sort) {
  rows_->Close();
  rows_->SetSQL(sort == TSort::kCode ? " select * from Product order by pro_No "
                                     : " select * from Product order by pro_Name ");
  rows_->Open();
}

bool TProductListModel::HasRow() const { return rows_->Active() && !rows_->IsEmpty(); }

std::string TProductListModel::Text(const std::string& column) const {
  const TSDBField& field = rows_->FieldByName(column);
  // Null is tested before the type, so a missing number becomes empty text and not "0".
  if (field.IsNull()) return {};
  if (field.DataType() == TFieldType::ftFloat) return FloatToStr(field.AsFloat());
  return field.AsString();
}

double TProductListModel::StockOnHand() const {
  return rows_->FieldByName("m_pro_total").AsFloat();
}

}  // namespace sdb::app
