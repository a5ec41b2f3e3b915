// A document credited by credit notes, as the notes' figures need it: what it sold (its stored
// value before VAT and its VAT, and each product's lines) and what every credit note took back
// from it.  Only reads; each function closes any open statement of the query it is given and
// leaves it closed.
//
// A credit note takes back from a document its stored credit (TOTAL) and VAT (TAX); a note
// over several documents shares them out by its nets (a positive line discount only) against
// each.  Notes count "earlier" in the order they were issued: by their running number in the
// sequence they share with VAT sale invoices, never by the order their lines were entered.
//
// Money in satang, quantities in ten-thousandths; products compared with their Latin letters
// made small, as the credit-note window finds a credited line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/query/query.h"

namespace sdb::app {

// What one credit note took back from the document.
struct TNoteShare {
  std::string InvNo;
  int64_t Credit = 0;                     // its share of its stored TOTAL (0 or below)
  int64_t Vat = 0;                        // its share of its stored TAX
  std::map<std::string, int64_t> Prices;  // product -> sum of PRICE of its lines against it
};

// One product as the document sold it: the sum over its lines of that product.
struct TSoldProduct {
  int64_t Quantity = 0;  // PRO_QTY
  int64_t Price = 0;     // PRICE, in the VAT mode the lines were sold under
  std::string VStatus;   // V_STATUS of the product's first line (AUTO order)
};

struct TCreditedDocument {
  bool Found = false;
  std::string Type;                          // INV_TYPE
  int64_t Value = 0;                         // TOTAL: the value before VAT its tax invoice shows
  int64_t Vat = 0;                           // TAX
  std::map<std::string, TSoldProduct> Sold;  // product -> what the document's lines sold
  std::vector<TNoteShare> Notes;  // every credit note with lines against it, in issue order
};

// True when document number `a` was issued before `b`: by the running number after the kind
// digit when both are full numbers (eleven characters), by the whole text otherwise.
bool IssuedBefore(std::string_view a, std::string_view b);

// `text` with its Latin capitals made small (Thai letters have no case).
std::string FoldedCode(std::string_view text);

// `inv_ref`'s header, its credit notes' shares and, with `with_sold`, its own lines by product.
// With `issued_before` not empty, only the notes issued before that number are read: what an
// old value needs, without reading the other notes' rows.
TCreditedDocument ReadCreditedDocument(TSDBQuery& query, std::string_view inv_ref, bool with_sold,
                                       std::string_view issued_before = {});

// The value before VAT of `document` still open to credit note `note_no`: the document's value
// less what notes issued before `note_no` took back from it.
int64_t OpenValueBefore(const TCreditedDocument& document, std::string_view note_no);

}  // namespace sdb::app
