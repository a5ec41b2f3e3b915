/*
 * Reads through one shared query what a document sold and how much credit notes took back from it.
 * ReadCreditedDocument takes the header, then if asked the document's own lines, then the lines
 * that refer to it grouped by note, and gives each credit note a share of its stored credit and
 * VAT by the ratio of line nets. Because HeaderRow and the line selects reuse that query, each
 * result is read into memory before the next statement starts. OpenValueBefore then works from
 * those shares without the database.
 */
#include "app/documents/core/credited_document.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/documents/core/credit_note.h"
#include "app/documents/core/document_rows.h"
#include "engine/access/field.h"

namespace sdb::app {

namespace {

struct THeaderRow {
  std::string Type;
  int64_t Total = 0;
  int64_t Tax = 0;
};

// Closes `q` on entry and on exit, so rows still wanted from an earlier select must be copied out
// first. No row gives nullopt, which tells a missing document from one with zero totals.
std::optional<THeaderRow> HeaderRow(TSDBQuery& q, std::string_view inv_no) {
  q.Close();
  q.SetSQL(" select inv_type, total, tax from invoice where inv_no =:p_inv_no ");
  q.ParamByName("p_inv_no").SetAsString(inv_no);
  q.Open();
  std::optional<THeaderRow> row;
  if (!q.Eof())
    row = THeaderRow{q.Fields(0).AsString(), SatangOf(q.Fields(1)), SatangOf(q.Fields(2))};
  q.Close();
  return row;
}

// A line as the credit-note totals take it, with its product and PRICE.
struct TNetLine {
  std::string Product;
  TDocumentLine Line;
};

TNetLine NetLineOf(const TSDBQuery& q) {
  TNetLine l;
  l.Product = FoldedCode(q.FieldByName("PRO_NO").AsString());
  l.Line.Quantity = TicksOf(q.FieldByName("PRO_QTY"));
  l.Line.UnitPrice = TicksOf(q.FieldByName("UNIT_PRICE"));
  l.Line.Discount = TicksOf(q.FieldByName("DISCOUNT"));
  l.Line.Price = SatangOf(q.FieldByName("PRICE"));
  return l;
}

// The nets of `lines` as a credit note totals them (a positive line discount only).
int64_t Nets(const std::vector<TNetLine>& lines) {
  int64_t sum = 0;
  for (const TNetLine& l : lines) sum += LineAmounts(TotalsLineOf(l.Line)).Net;
  return sum;
}

std::string_view RunningNumber(std::string_view no) { return no.size() == 11 ? no.substr(5) : no; }

}  // namespace

bool IssuedBefore(std::string_view a, std::string_view b) {
  const std::string_view ra = RunningNumber(a);
  const std::string_view rb = RunningNumber(b);
  // Equal widths make text order the order of the digits: "AAAA2000011" comes before
  // "AAAA1000012", as 000011 is below 000012. Equal running parts fall to the whole text, so two
  // different numbers still have an order.
  if (ra.size() == rb.size() && ra != rb) return ra < rb;
  return a < b;
}

std::string FoldedCode(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

TCreditedDocument ReadCreditedDocument(TSDBQuery& q, std::string_view inv_ref, bool with_sold,
                                       std::string_view issued_before) {
  TCreditedDocument document;
  if (const std::optional<THeaderRow> header = HeaderRow(q, inv_ref)) {
    document.Found = true;
    document.Type = header->Type;
    document.Value = header->Total;
    document.Vat = header->Tax;
  }
  if (with_sold && document.Found) {
    q.SetSQL(
        " select auto, pro_no, pro_qty, price, v_status from invoice1 "
        " where inv_no =:p_inv_no order by auto ");
    q.ParamByName("p_inv_no").SetAsString(inv_ref);
    q.Open();
    for (; !q.Eof(); q.Next()) {
      const std::string product = FoldedCode(q.FieldByName("PRO_NO").AsString());
      // Looked up before operator[] below creates the entry; after it the product would always be
      // present.
      const bool first = document.Sold.count(product) == 0;
      TSoldProduct& sold = document.Sold[product];
      sold.Quantity += TicksOf(q.FieldByName("PRO_QTY"));
      sold.Price += SatangOf(q.FieldByName("PRICE"));
      if (first) sold.VStatus = q.FieldByName("V_STATUS").AsString();
    }
    q.Close();
  }

  // Every other document's lines against it, by document.
  q.SetSQL(
      " select inv_no, pro_no, pro_qty, unit_price, discount, price from invoice1 "
      " where inv_ref =:p_inv_ref ");
  q.ParamByName("p_inv_ref").SetAsString(inv_ref);
  q.Open();
  std::map<std::string, std::vector<TNetLine>> against;
  for (; !q.Eof(); q.Next()) against[q.FieldByName("INV_NO").AsString()].push_back(NetLineOf(q));
  q.Close();
  for (const auto& [inv_no, lines] : against) {
    if (!issued_before.empty() && !IssuedBefore(inv_no, issued_before)) continue;
    // Only a credit note takes back.
    const std::optional<THeaderRow> note = HeaderRow(q, inv_no);
    if (!note || note->Type != kCreditNoteType) continue;
    q.SetSQL(
        " select pro_no, pro_qty, unit_price, discount, price from invoice1 "
        " where inv_no =:p_inv_no ");
    q.ParamByName("p_inv_no").SetAsString(inv_no);
    q.Open();
    std::vector<TNetLine> all;
    for (; !q.Eof(); q.Next()) all.push_back(NetLineOf(q));
    q.Close();
    TNoteShare share;
    share.InvNo = inv_no;
    // The note's lines against other documents count here too: this is the whole that the share is
    // taken from.
    const int64_t all_nets = Nets(all);
    const int64_t these_nets = Nets(lines);
    // A note wholly against this document keeps its stored figures without rounding. Otherwise a
    // TOTAL of -10000 with nets 3000 of 4000 gives -7500. When the note's nets sum to zero the
    // share stays 0, which avoids dividing by it.
    if (these_nets == all_nets) {
      share.Credit = note->Total;
      share.Vat = note->Tax;
    } else if (all_nets != 0) {
      share.Credit = MulDivRound(note->Total, these_nets, all_nets);
      share.Vat = MulDivRound(note->Tax, these_nets, all_nets);
    }
    for (const TNetLine& l : lines) share.Prices[l.Product] += l.Line.Price;
    document.Notes.push_back(std::move(share));
  }
  std::sort(
      document.Notes.begin(), document.Notes.end(),
      [](const TNoteShare& a, const TNoteShare& b) { return IssuedBefore(a.InvNo, b.InvNo); });
  return document;
}

int64_t OpenValueBefore(const TCreditedDocument& document, std::string_view note_no) {
  int64_t value = document.Value;
  // Credit is 0 or below, so adding it lowers the value: 100000 with an earlier note of -20000
  // leaves 80000.
  for (const TNoteShare& note : document.Notes)
    if (note.InvNo != note_no && IssuedBefore(note.InvNo, note_no)) value += note.Credit;
  return value;
}

}  // namespace sdb::app
