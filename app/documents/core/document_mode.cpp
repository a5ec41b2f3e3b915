/*
 * Answers mode questions from the constant table: FormDocumentMode settles the mode, a lookup
 * gives its row, and DocumentHead and OwnedKinds derive the number head and the owned kinds from
 * that row.
 */
#include "app/documents/core/document_mode.h"

#include <stdexcept>

namespace sdb::app {

const TDocumentMode* FindDocumentMode(int mode) {
  // Rows are found by position, so the row of mode n must stay at index n - 1.
  if (mode < 1 || mode > static_cast<int>(kDocumentModes.size())) return nullptr;
  return &kDocumentModes[static_cast<size_t>(mode - 1)];
}

const TDocumentMode& DocumentMode(int mode) {
  const TDocumentMode* found = FindDocumentMode(mode);
  if (found == nullptr) throw std::out_of_range("no document mode " + std::to_string(mode));
  return *found;
}

int FormDocumentMode(int doc_kind, std::string_view have_vat) {
  // Kind 3 with "1" gives 4, while kind 4 stays 4 even with "0".
  const bool flat_kind = doc_kind == 1 || doc_kind == 3 || doc_kind == 5 || doc_kind == 7;
  if (flat_kind && have_vat == "1") return doc_kind + 1;
  return doc_kind;
}

std::string DocumentHead(const TDocumentMode& mode, const TDocumentPrefixes& prefixes) {
  if (mode.PrefixNo == 0) return mode.Head;
  return prefixes.at(static_cast<size_t>(mode.PrefixNo - 1)) + mode.Head;
}

const char* PartyTableName(TPartyTable party) {
  return party == TPartyTable::kCustomer ? "Customer" : "Supply";
}

TOwnedKinds OwnedKinds(const TDocumentMode& mode) {
  using TMatch = TOwnedKinds::TMatch;
  if (mode.Table != TDocumentTable::kInvoice) return {};
  // kDocumentModes has no row with Mode 0, so kOnly needs a row built outside that table.
  return {mode.Mode == 0 ? TMatch::kOnly : TMatch::kAllBut, kCreditNoteType};
}

bool OwnsKind(const TOwnedKinds& kinds, std::string_view inv_type) {
  switch (kinds.Match) {
    case TOwnedKinds::TMatch::kOnly:
      return inv_type == kinds.Type;
    case TOwnedKinds::TMatch::kAllBut:
      return inv_type != kinds.Type;
    case TOwnedKinds::TMatch::kAny:
      break;
  }
  return true;
}

}  // namespace sdb::app
