#include "app/documents/core/document_numbering.h"

#include <stdexcept>

#include "engine/access/database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"

namespace sdb::app {

namespace {

std::string_view SearchPiece(TDocumentTable table) {
  switch (table) {
    case TDocumentTable::kInvoice: return " select inv_no from invoice ";
    case TDocumentTable::kOrder0: return " select inv_no from order0 ";
    case TDocumentTable::kTmpord: return " select inv_no from tmpord ";
    case TDocumentTable::kQuotation: return " select inv_no from quotation ";
  }
  return {};
}

}  // namespace

std::string SequenceHead(const TNumberedSequence& sequence, const TDocumentPrefixes& prefixes) {
  if (sequence.PrefixNo == 0) return sequence.Head;
  return prefixes.at(static_cast<size_t>(sequence.PrefixNo - 1)) + sequence.Head;
}

std::string HeadToGreatestNumber(TSDBQuery& query, TDocumentTable table, std::string_view head) {
  query.Close();
  query.SetSQL(std::string(SearchPiece(table)) +
               " where substring(inv_no from 1 for 5) = :head_bill " + " order by inv_no desc ");
  query.Prepare();
  query.ParamByName("head_bill").SetAsString(head);
  query.Open();
  if (query.Eof()) return {};
  return query.FieldByName("inv_no").AsString();
}

std::string ReadLastDocumentNo(TSDBQuery&, const TDocumentMode&, bool*) {
  throw std::logic_error("not yet");
}
std::vector<std::string> CheckFirstNumber(std::string_view) { throw std::logic_error("not yet"); }
TNextNumber FormNextNumber(std::string_view, std::string_view, const std::optional<std::string>&,
                           const TAskFirstNumber&, const TShowMessage&) {
  throw std::logic_error("not yet");
}
bool WriteBackLastNumber(TSDBQuery&, const TDocumentMode&, const TNextNumber&) {
  throw std::logic_error("not yet");
}
bool IsNumberOfHead(std::string_view, std::string_view) { throw std::logic_error("not yet"); }
std::array<std::string, 8> RederiveLastNumbers(TSDBDatabase&, const TDocumentPrefixes&) {
  throw std::logic_error("not yet");
}

}  // namespace sdb::app
