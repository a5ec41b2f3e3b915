// Document numbering: the last number of each of the eight numbered document sequences, kept in
// the one row of table `que`, and the tool that derives them again from the documents on file.
//
// The search for "the greatest number of a head" (HeadToGreatestNumber) and the table of the
// eight sequences live in the document core (document_numbering.h), shared with the document
// windows.
//
// A number is the 5-character head (4-character prefix and the mode digit) and a 6-digit running
// number, so text order is number order and " order by inv_no desc " walks the unique INV_NO
// index from the top.
//
// The adjustment runs in one transaction that writes `que` first (so a save elsewhere waits for
// it) and never lowers a sequence below the number it holds: a number is never issued twice,
// also after its document was deleted or closed away with its period.
//
// TCheckHeadModel holds the tool's rules (no widgets); Tcheck_head (check_head_window.h) shows
// it.  User-interface thread only.  Errors: the engine's and the components' pass unchanged.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/documents/core/document_numbering.h"
#include "app/platform/window_database.h"
#include "engine/access/query/query.h"

namespace sdb::app {

class TCheckHeadModel {
 public:
  // The tool's database component (alias "d_c_tools" with an instance suffix) and its three
  // queries, made in `owner` (the window, or a test's owner) on the settings' file.
  TCheckHeadModel(TSDBComponentOwner& owner, const TDatabaseSettings& settings);

  // First activation: the `que` row opened read-only, the prefixes read from `tovansys`.
  void Open();
  // In one transaction: "0" for the service sequences, then each of the eight sequences raised
  // to the greatest number of its head on file, never lowered below a valid number of its head
  // that it holds (RederiveLastNumbers); then the row read again.  Derived() holds the eight
  // values written, in sequence order.  An error rolls everything back and passes on.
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
