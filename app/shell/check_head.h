// Document numbering: the last number of each of the eight numbered document sequences, kept in
// the one row of table `que`, and the tool that derives them again from the documents on file.
//
// HeadToGreatestNumber is the one search for "the greatest number of a head": the numbering
// tool uses it for every sequence, and the document windows use it when they derive a number.
// A number is the 5-character head (4-character prefix and the mode digit) and a 6-digit running
// number, so text order is number order and " order by inv_no desc " walks the unique INV_NO
// index from the top.
//
// The searches and the update of `que` take no lock and run in no transaction: a document saved
// elsewhere between them is not counted.  That is safe because every document table's unique
// INV_NO index refuses a second document under a number already used.
//
// TCheckHeadModel holds the tool's rules (no widgets); Tcheck_head (check_head_window.h) shows
// it.  User-interface thread only.  Errors: the engine's and the components' pass unchanged.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/platform/window_database.h"
#include "engine/access/query/query.h"

namespace sdb::app {

// The document tables a head is searched in.
enum class TDocumentTable { kInvoice, kOrder0, kTmpord, kQuotation };

// The greatest document number starting with `head` (5 characters, code page 874) in `table`,
// empty when there is none.  `query` (closed or open, on the documents' database) is left open
// on the search.
std::string HeadToGreatestNumber(TSDBQuery& query, TDocumentTable table, std::string_view head);

// One numbered document sequence.
struct TNumberedSequence {
  TDocumentTable Table;
  int PrefixNo;          // 1 to 4: the head is PREFIXn + the mode digit; 0: a fixed head
  const char* Head;      // the mode digit (with a prefix) or the whole head
  const char* QueColumn;
  const char* Caption;   // UTF-8
};

// The eight sequences in the order the tool derives them.
inline constexpr std::array<TNumberedSequence, 8> kNumberedSequences = {{
    {TDocumentTable::kInvoice, 1, "1", "QUE_INV_N", "ใบจำหน่าย เหมาจ่าย"},
    {TDocumentTable::kInvoice, 2, "2", "QUE_INV_V", "ใบจำหน่าย มูลค่าเพิ่ม"},
    {TDocumentTable::kOrder0, 3, "3", "QUE_ORD_N", "ใบนำเข้า เหมาจ่าย"},
    {TDocumentTable::kOrder0, 4, "4", "QUE_ORD_V", "ใบนำเข้า มูลค่าเพิ่ม"},
    {TDocumentTable::kTmpord, 0, "TORD5", "QUE_QUO2_N", "ใบสั่งซื้อ เหมาจ่าย"},
    {TDocumentTable::kTmpord, 0, "TORD6", "QUE_QUO2_V", "ใบสั่งซื้อ มูลค่าเพิ่ม"},
    {TDocumentTable::kQuotation, 0, "TQUO7", "QUE_QUO_N", "ใบเสนอราคา เหมาจ่าย"},
    {TDocumentTable::kQuotation, 0, "TQUO8", "QUE_QUO_V", "ใบเสนอราคา มูลค่าเพิ่ม"},
}};

class TCheckHeadModel {
 public:
  // The tool's database component (alias "d_c_tools" with an instance suffix) and its three
  // queries, made in `owner` (the window, or a test's owner) on the settings' file.
  TCheckHeadModel(TSDBComponentOwner& owner, const TDatabaseSettings& settings);

  // First activation: the `que` row opened read-only, the prefixes read from `tovansys`.
  void Open();
  // Derives the eight numbers (kept in Derived() in sequence order, empty for a sequence
  // without documents), writes them and "0" for the service sequences into every `que` row in
  // one statement, and reads the row again.  An error ends it where it happens: the derived
  // numbers found so far stay in Derived(), `que` keeps what it had unless the update ran.
  void Adjust();

  // The `que` row (read-only; bound fields show it).
  TSDBQuery& Que() { return *que_; }
  TSDBDatabase& Database() { return *database_; }
  // PREFIX1 to PREFIX4 as read at Open (code page 874).
  const std::array<std::string, 4>& Prefixes() const { return prefixes_; }
  // The head of `sequence` with the prefixes read.
  std::string Head(const TNumberedSequence& sequence) const;
  const std::array<std::string, 8>& Derived() const { return derived_; }

 private:
  TSDBDatabase* database_;
  TSDBQuery* que_;
  TSDBQuery* search_;
  TSDBQuery* update_;
  std::array<std::string, 4> prefixes_;
  std::array<std::string, 8> derived_;
};

}  // namespace sdb::app
