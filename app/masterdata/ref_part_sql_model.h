// TProductRegisterModel: the rules of the product register (TRef_Part_Sql) without its widgets:
// the product list over `product` by code, the duplicate test of a new code, the insert or
// update of the fourteen columns the register owns, the delete, the search, the price-level
// captions from `cust_type` and the movement part of the stock on hand.
//
// A product's code is copied onto the document lines that sell, buy or quote it, and its stock
// on hand is summed from those lines by code; so a code change is refused, with the reason
// shown, while any document line carries the old code (its stock would silently change).
// A delete stays allowed: the lines keep their own copy of code and name.
//
// Every typed value reaches SQL as a parameter (code page 874).  Numbers are converted before
// the statement is set up, so a refused number writes nothing.  A save that fails (a number
// that is not one, a statement the database refuses, such as a code already used) shows
// "ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ " and keeps the editing state.  Messages go through
// AppServices().Dialogs.  User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/registers/register_model.h"
#include "engine/access/component.h"

namespace sdb {
class TSDBDataSource;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

// The fourteen columns the register writes, upper case as the table spells them.
const std::vector<std::string>& ProductColumns();
// True for the floating-point columns among them.
bool ProductNumberColumn(const std::string& column);
// The warranty terms offered (an empty item first; typed text is taken too).
const QStringList& ProductWarrantyTerms();

class TProductRegisterModel : public TRegisterModel {
 public:
  // The product list is " select * from product  order by pro_no ".
  TProductRegisterModel(TSDBComponentOwner& owner, const std::string& alias);

  // Reads the list again and stays on the product shown (the first when it is gone).
  void RefreshKeepingProduct();
  // The current row's fourteen columns and PRO_TOTAL as text (numbers in the shortest general
  // form, a column without a value empty); every one empty without a row.
  TValues Read() const;

  // The movement part of the stock on hand of the current product; 0 when the list is not
  // browsing a row.
  double StockMovement();
  // PRO_TOTAL + StockMovement() of the current product.
  double StockOnHand();
  // "1. " to "5. " followed by the TYPE_NAME of the rows of `cust_type` in table order; the
  // last name repeats when fewer than five rows, none follows without rows.
  std::array<QString, 5> PriceLevelNames();

  // True (and "รหัสข้อมูลซ้ำ ..." shown) when a product has `code`.
  bool CodeExists(const QString& code) override;
  bool ProductNoExists(const QString& code) { return CodeExists(code); }
  // Why the code `code` may not be changed (document lines carry it); empty when none do.
  QString CodeInUse(const QString& code) override;

  // Both remember the list's position (where cancel returns).
  void BeginAdd();
  void BeginEdit();  // also remembers the current code: the key of the update
  void CancelEdit();
  // The save of the add or edit state, checks first: the tax rate exactly "0" or "7"
  // ("อัตราภาษีผิด..."), a code ("ข้อมูลไม่ครบ ...."), an edit's new code not leaving document
  // lines behind.  False with the message and nothing written; true after the list was read
  // again (on the new code after an insert, the remembered position after an update).
  bool Save(const TValues& values);
  // Deletes the product `code` (already confirmed) and puts the list on its last row; always
  // true.
  bool Delete(const QString& code) override;
  // The list on the first product (code order) whose `column` begins with `text`, case
  // counting; false, the list where it was, when none does.
  bool FindPrefix(const std::string& column, const QString& text);
  // The search list (" select pro_no, pro_name, pro_group from product " ordered by `by`:
  // 0 code, 1 name, 2 group), read-only, opened again.
  void OpenSearch(int by);
  TSDBQuery& SearchList() const { return *search_; }
  TSDBDataSource& SearchSource() const { return *search_source_; }
  // The search list on its first row whose column `by` begins with `text` (case counting);
  // that row's value of the column (code page 874), or nothing when none matches.
  std::optional<std::string> SearchListPrefix(int by, const QString& text);
  // The list's position, saved and restored around a label sheet.
  int64_t Position();
  void Restore(int64_t position);

 private:
  TSDBQuery* search_ = nullptr;
  TSDBDataSource* search_source_ = nullptr;
};

}  // namespace sdb::app
