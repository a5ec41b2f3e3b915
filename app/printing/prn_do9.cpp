/*
 * Derives two further sale layouts, a full-page and a half-page one, by patching the row tables of
 * TPrnDO8 and TPrnDO4s instead of repeating them. Each constructor hands the patched table to its
 * base, then clears the roles whose elements are gone. ApplyTitles runs the base's steps first and
 * puts other title texts over the result, so filling and placing stay with the base classes.
 */
#include "app/printing/prn_do9.h"

#include <functional>

namespace sdb::app {
namespace {

// `rows` with row `name` changed by `change`.
void Change(std::vector<TElementRow>& rows, const std::string& name,
            const std::function<void(TElementRow&)>& change) {
  // A name that matches no row changes nothing and gives no sign, so renaming a row in the base
  // table silently drops its change here.
  for (TElementRow& row : rows) {
    if (name == row.name) change(row);
  }
}

std::vector<TElementRow> PrnDO9Rows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  std::vector<TElementRow> rows = PrnDO8Rows();
  // Must come before the rows added below: the name QRLabel42 is taken from the balance caption
  // here and used again for the quantity caption in the footer.
  for (const char* gone : {"QRLabel95", "QRLabel42", "QRLabel99", "QRDBText1"})
    PatchRow(rows, gone, nullptr);
  // The tax line can take the full width because the reference and the balance that shared its row
  // are gone.
  Change(rows, "QRLabel30", [](TElementRow& r) { r.left = 2.6, r.width = 199.2; });
  // The first column now holds the line number instead of the product code. The heading's middle,
  // 7.9 + 11.1 / 2 = 13.45, lies over that of QRSysData1 at 13.5.
  Change(rows, "QRLabel7", [](TElementRow& r) { r.text = "ลำดับที่", r.left = 7.9, r.width = 11.1; });
  // Uses the room the narrower first column leaves. The name ends at 22.8 + 86.0 = 108.8, before
  // the quantity at 110.6, and both description lines move to the same left edge.
  Change(rows, "QRDBText2", [](TElementRow& r) { r.left = 22.8, r.width = 86.0; });
  Change(rows, "QRLabel40", [](TElementRow& r) { r.left = 22.8; });
  Change(rows, "QRLabel41", [](TElementRow& r) { r.left = 22.8; });
  Change(rows, "QRDBText9", [](TElementRow& r) { r.width = 18.3; });
  Change(rows, "QRLabel32", [](TElementRow& r) { r.top = 12.4; });
  Change(rows, "QRLabel33", [](TElementRow& r) { r.left = 2.9, r.top = 19.1; });
  // The card shares the cash row now, so its dotted line is shorter: cash ends at 19.6 and the
  // card runs from 37.8 to 119.6.
  Change(rows, "QRLabel39", [](TElementRow& r) {
    r.text =
        "(  ) บัตรเครดิต  ..........................................................................";
    r.left = 37.8, r.top = 19.1, r.width = 81.8;
  });
  Change(rows, "QRLabel34", [](TElementRow& r) { r.top = 25.4; });
  Change(rows, "QRLabel35", [](TElementRow& r) { r.top = 32.8, r.font = "EucrosiaUPC 12"; });
  for (const char* name : {"QRDBText3", "QRLabel57", "QRDBText14", "QRDBText11", "QRDBText12",
                           "QRDBText5", "QRDBText4", "QRDBText6", "QRDBText7", "QRLabel56",
                           "QRLabel55", "QRLabel59", "QRLabel54", "QRLabel53"})
    Change(rows, name, [](TElementRow& r) { r.font = "EucrosiaUPC 14"; });
  Change(rows, "QRDBText13", [](TElementRow& r) { r.font = "JasmineUPC 14"; });
  rows.push_back(
      {"QRSysData1", kDetail, kDetailNo, "", "", 5.3, 0.0, 16.4, 6.3, "EucrosiaUPC 14", kCenter});
  // The quantity total stands under its column, between the note and the money totals. These three
  // elements are in none of the lists of ApplyFormMode, so the form mode leaves them as they are.
  rows.push_back({"QRLabel42", kPageFooter, kLabel, "รวมจำนวน", "", 93.1, 6.1, 17.5, 6.6,
                  "EucrosiaUPC 14 bold", kRight});
  rows.push_back({"QRExpr1", kPageFooter, kSum, "PRO_QTY", "", 111.9, 6.1, 16.1, 7.1,
                  "EucrosiaUPC 14", kCenter});
  rows.push_back({"QRLabel43", kPageFooter, kLabel, "หน่วย", "", 130.4, 6.1, 16.1, 6.6,
                  "EucrosiaUPC 14 bold", kCenter});
  return rows;
}

// Names carry other meanings than on the full page: QRDBText2 is the product code here, not the
// product name. The columns must not touch: the code ends at 29.9, QRLabel17 runs from 30.7 to
// 105.3, and the quantity starts at 106.1.
std::vector<TElementRow> PrnDO9sRows() {
  using enum TBandKind;
  using enum TRowKind;
  using enum TTextAlign;
  std::vector<TElementRow> rows = PrnDO4sRows();
  for (const char* gone : {"QRLabel95", "QRSysData1", "QRLabel23", "QRLabel22", "QRLabel99"})
    PatchRow(rows, gone, nullptr);
  Change(rows, "QRLabel7", [](TElementRow& r) { r.text = "รหัส", r.left = 12.4, r.width = 6.6; });
  Change(rows, "QRLabel9", [](TElementRow& r) { r.left = 33.9; });
  Change(rows, "QRLabel17", [](TElementRow& r) { r.left = 30.7, r.width = 74.6; });
  Change(rows, "QRDBText5", [](TElementRow& r) { r.left = 106.1, r.width = 16.7; });
  rows.push_back(
      {"QRDBText2", kDetail, kField, "PRO_NO", "", 1.1, -0.3, 28.8, 6.3, "CordiaUPC 14", kCenter});
  return rows;
}

const TTitleColumns kDO9Columns = {{"QRLabel1"}, {"QRLabel27"}};
const std::vector<TTitleRow> kDO9Rows = {
    {1, 1, {{"ใบส่งของ"}, {"DELIVERY ORDER"}}},
    {1, 2, {{"ใบเสร็จรับเงิน"}, {"RECEIPT"}}},
    {2, 1, {{"ใบส่งสินค้า/ใบกำกับภาษี"}, {"TAX INVOICE"}}},
    {2, 2, {{"ใบเสร็จรับเงิน/ใบกำกับภาษี"}, {"RECEIPT/TAX INVOICE"}}},
    {2, 0, {{""}, {""}}},
};

const TTitleColumns kDO9sColumns = {{"QRLabel1"}};
const std::vector<TTitleRow> kDO9sRows = {
    {1, 1, {{"ใบส่งของ"}}},
    {1, 2, {{"ใบเสร็จรับเงิน"}}},
    {2, 1, {{"ใบส่งสินค้า/ใบกำกับภาษี"}}},
    {2, 2, {{"ใบเสร็จรับเงิน/ใบกำกับภาษี"}}},
    {2, 0, {{""}}},
    {3, -1, {{"ใบสั่งซื้อ"}}},
    {4, -1, {{"ใบสั่งซื้อ"}}},
};

}  // namespace

// The base constructor has just set these roles, so they are cleared in the body. Left in place,
// BalanceCaption would point at QRLabel42, which is now the caption of the quantity total.
TPrnDO9::TPrnDO9() : TPrnDO8(PrnDO9Rows()) {
  Names.Balance = Names.Reference = Names.BalanceCaption = "";
  MemberBalance = false;
  UseNoCopy = false;
}

void TPrnDO9::ApplyTitles() {
  // The sales note's steps (captions, payment block, signatures, form mode, document set), then
  // the titles that call the document a delivery note or a receipt; their texts only.
  TPrnDO8::ApplyTitles();
  // Has to follow the base call, which would otherwise write its own titles over these.
  ApplyTitleRows(*this, kDO9Columns, kDO9Rows, DocKind(), PrintKindOf());
}

// Words is cleared here as well, as the row QRLabel23 is dropped; the full page keeps that row and
// its role.
TPrnDO9s::TPrnDO9s() : TPrnDO4s(PrnDO9sRows()) {
  Names.Balance = Names.Reference = Names.BalanceCaption = Names.Words = "";
  MemberBalance = false;
  UseNoCopy = false;
}

void TPrnDO9s::ApplyTitles() {
  TPrnDO4s::ApplyTitles();
  ApplyTitleRows(*this, kDO9sColumns, kDO9sRows, DocKind(), PrintKindOf());
}

}  // namespace sdb::app
