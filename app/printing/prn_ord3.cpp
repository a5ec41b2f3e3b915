/*
 * Turns the full-page sale's layout into three others, each described by one constant design.
 * OrderLayoutRows writes a design's captions into a copy of the sale's element rows, and
 * TOrderLayout passes that copy to its base and then names the tables to read. From there on the
 * parity of the document kind decides the rest: TotalsKind, ApplyTitles and AfterFill all test it,
 * so a change to what odd or even means has to reach all three.
 */
#include "app/printing/prn_ord3.h"

#include "app/platform/money.h"

namespace sdb::app {
namespace {

constexpr const char* kDeliveryNote = "*** จัดส่งสินค้าตามรายการข้างบนนี้";

// The values go by position into TOrderDesign, and every member is a plain string pointer, so two
// swapped entries still compile and simply print in each other's place.
const TOrderDesign kOrder = {"d_ord3", "Tmpord",    "Tmpord1", "supply",      "รหัสผู้ขาย",
                             "ชื่อผู้ขาย", "พนักงานขาย", "ใบสั่งซื้อ",  kDeliveryNote, "ผู้สั่งซื้อ"};
const TOrderDesign kQuotation = {"d_quo",  "Quotation", "Quotation1", "customer", "รหัสลูกค้า",
                                 "ชื่อลูกค้า", "พนักงานขาย", "ใบเสนอราคา", "",         "ผู้เสนอราคา"};
const TOrderDesign kPurchase = {"d_ord3", "order0", "order1",     "supply",      "รหัสผู้ขาย",
                                "ชื่อผู้ขาย", "พนักงาน", "ใบซื้อ/นำเข้า", kDeliveryNote, "ผู้สั่งซื้อ"};

bool Even(int kind) { return kind % 2 == 0; }

}  // namespace

std::vector<TElementRow> OrderLayoutRows(const TOrderDesign& design) {
  std::vector<TElementRow> rows = PrnDO8Rows();
  for (const char* name : {"QRLabel42", "QRLabel99", "QRLabel95"}) PatchRow(rows, name, nullptr);
  // Changes a copy of the named row and hands it back through PatchRow. The return straight after
  // matters, because the loop is walking the same vector PatchRow works on. A name not found
  // changes nothing.
  const auto patch = [&rows](const char* name, auto&& change) {
    for (TElementRow row : rows) {
      if (row.name == std::string(name)) {
        change(row);
        PatchRow(rows, name, &row);
        return;
      }
    }
  };
  patch("QRLabel30", [](TElementRow& r) { r.width = 199.2; });
  patch("QRLabel48", [&](TElementRow& r) {
    r.width = 102.4;
    r.text = design.Note;
  });
  patch("QRLabel6", [&](TElementRow& r) { r.text = design.PartyCodeCaption; });
  patch("QRLabel4", [&](TElementRow& r) { r.text = design.PartyNameCaption; });
  patch("QRLabel17", [&](TElementRow& r) { r.text = design.EmployeeCaption; });
  patch("QRLabel1", [&](TElementRow& r) { r.text = design.Title; });
  patch("QRLabel25", [&](TElementRow& r) { r.text = design.FirstSignature; });
  return rows;
}

TOrderLayout::TOrderLayout(const TOrderDesign& design)
    : TPrnDO8(OrderLayoutRows(design), design.Alias), design_(design) {
  HeaderTable = design.HeaderTable;
  LinesTable = design.LinesTable;
  PartyTable = design.PartyTable;
  MemberBalance = false;
  UseNoCopy = false;
}

// Folds the kinds 3 to 8 into two: 5 and 7 total as kind 1, 6 and 8 as kind 2.
int TOrderLayout::TotalsKind() const { return Even(DocKind()) ? 2 : 1; }

void TOrderLayout::ApplyTitles() {
  // Title, second title, VAT caption, "%", rate, VAT amount, tax line, reference caption, note,
  // the three signature places, the money receiver, the payment block, the customer discount's
  // "%".
  const TTitleColumns columns = {
      {"QRLabel1"},
      {"QRLabel27"},
      {"QRLabel29"},
      {"QRLabel26"},
      {"QRDBText13"},
      {"QRLabel54"},
      {"QRLabel30"},
      {"QRLabel14"},
      {"QRLabel48"},
      {"QRLabel25", "QRShape5", "QRLabel44", "QRShape11", "QRLabel58", "QRShape2"},
      {"QRLabel24", "QRShape15"},
      {"QRLabel32", "QRLabel33", "QRLabel39", "QRLabel34", "QRLabel35"},
      {"QRLabel36"},
  };
  constexpr TVis S = TVis::kShow, H = TVis::kHide;
  const char* title = design_.Title;
  const char* note = design_.Note;
  // Odd kinds (flat-rate tax), then even kinds (VAT), print kind 1 only.
  const std::vector<TTitleRow> rows = {
      {5,
       1,
       {{title},
        {""},
        {""},
        {"", H},
        {nullptr, H},
        {""},
        {""},
        {"อ้างถึง"},
        {note, S},
        {nullptr, S},
        {nullptr, H},
        {nullptr, H},
        {"%", S}}},
      {6,
       1,
       {{title},
        {""},
        {"ภาษี [VAT]"},
        {"%", S},
        {nullptr, S},
        {""},
        {"เลขประจำตัวผู้เสียภาษี  "},
        {"อ้างถึง"},
        {note, S},
        {nullptr, S},
        {nullptr, H},
        {nullptr, H},
        {"%", S}}},
  };
  // The three layouts share the rows: a kind counts as the order's kind of its parity.
  const int kind = DocKind();
  // Purchase kind 3 and quotation kind 7 both take row 5, while 4 and 8 take row 6. A kind outside
  // 3 to 8 becomes 0, which neither row carries.
  const int row_kind = kind >= 3 && kind <= 8 ? (Even(kind) ? 6 : 5) : 0;
  ApplyTitleRows(*this, columns, rows, row_kind, PrintKindOf());
  ApplyFormMode();
  // Two signature places remain whatever the form: the first signature and the manager's.
  for (const char* name : {"QRLabel36", "QRLabel24", "QRLabel44"}) SetText(*this, name, "");
  // Has to stay behind ApplyTitleRows and ApplyFormMode: the rows above show QRShape11 and put "%"
  // in QRLabel36, and these last steps override both.
  ShowElements(*this, {"QRShape11", "QRShape15"}, false);
}

void TOrderLayout::AfterFill() {
  FillHeaderFields(*this, rows_, *Query1);
  PlacePartyRows();
  const TDocumentTotals& t = Totals();
  // An odd kind leaves the VAT amount blank instead of printing a zero, and a bill discount prints
  // only when it is above zero.
  SetText(*this, Names.Vat, Even(DocKind()) ? MoneyText(t.Tax) : QString());
  SetText(*this, Names.BillDiscount, t.BillDiscount > 0 ? MoneyText(t.BillDiscount) : QString());
}

TPrnORD3::TPrnORD3() : TOrderLayout(kOrder) {}
TPrnQUO3::TPrnQUO3() : TOrderLayout(kQuotation) {}
TPrn_TmpORD8::TPrn_TmpORD8() : TOrderLayout(kPurchase) {}

}  // namespace sdb::app
