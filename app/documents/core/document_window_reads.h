// What the sales and credit-note windows read to show, without a user interface: the settings
// row, a party by its code or by a name pattern, the name of a member type, the staff, and the
// lists the windows' grids show (documents of a head, a document's lines, the parties by name).
// Each read runs its own statement through the window's connection with every outside value as
// a parameter, and gives back code-page-874 text and whole numbers: the window only shows them.
//
// Errors: the engine's pass unchanged.  One thread per connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/documents/core/document_core.h"
#include "app/documents/core/document_mode.h"

namespace sdb {
class TSDBDatabase;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

// The columns of the settings row (`tovansys`) the document windows use, the document core's
// among them, read in one pass; empty texts when the table has no row.
struct TDocumentWindowSettings {
  TDocumentSettings Document;  // prefixes and tax kinds, as the core takes them
  std::string Line5, View1, ComPort;
};

// A party row of `customer` or `supplier` (code page 874).
struct TPartyRow {
  std::string Code, Name, Card, Birth, Group, Term, Add1, Add2, Add4, Zip, Tel, Fax;
  int Level = 0;               // CUST_TYPE; 0 for a table without it (suppliers)
  int64_t DiscountTicks = 0;   // CUST_DISC in ten-thousandths
  int64_t DiscountSatang = 0;  // CUST_DISC in satang
};

// How a party is looked for: its code exactly, or the first whose name is LIKE the text as typed.
enum class TPartyKey { kCode, kNameLike };

TDocumentWindowSettings ReadDocumentWindowSettings(TSDBDatabase& database);
std::optional<TPartyRow> ReadPartyRow(TSDBDatabase& database, TPartyTable table, TPartyKey key,
                                      std::string_view value);
// The name of member type `level` ("" when there is none).
std::string MemberTypeName(TSDBDatabase& database, int level);

// A user of the program as the supervisor check reads them; nullopt for a name no user has.
struct TUserRow {
  std::string PasswordHash;  // PASSWD as stored
  int Level = 0;             // AC1
};
std::optional<TUserRow> ReadUser(TSDBDatabase& database, std::string_view user_name);
// True when a product of the code is stored.
bool ProductExists(TSDBDatabase& database, std::string_view pro_no);

// The statements behind the windows' grids, set on the window's own query (which a grid shows)
// and opened: the documents of `table` whose number starts with `head` and whose stored kind is
// one of `kinds` (the window's own: OwnedKinds of its mode), in number order (the search orders
// them by `order_by` as well: a column name out of the window's fixed list); a document's lines
// in `order_by` order; the parties of `table` by name.  Every path of a window to its documents
// (list, navigator, search, the document shown, printed, changed or deleted) starts from this
// list.
void OpenDocumentsOfHead(TSDBQuery& query, const char* header_table, std::string_view head,
                         const TOwnedKinds& kinds,
                         const std::vector<const char*>& order_by = {"inv_no"});
void OpenDocumentLines(TSDBQuery& query, const char* line_table, std::string_view inv_no,
                       const char* order_by = "auto");
void OpenPartyList(TSDBQuery& query, TPartyTable table);
// The staff the header's box lists (SALE_NO, SALE_NAME): in stored order, or by name.
enum class TStaffOrder { kStored, kName };
void OpenStaffList(TSDBQuery& query, TStaffOrder order);
// How the line editor's product list and product row are looked up.
enum class TProductKey { kCode, kName, kGroup };
// The products (code, name, group) ordered by `order`.
void OpenProductList(TSDBQuery& query, TProductKey order);
// The product row whose code (or name) is `value` (kGroup is not a key of a row).
void OpenProductRow(TSDBQuery& query, TProductKey key, std::string_view value);
// The unit prices `line_table` holds for the product and the party, each once.
void OpenEarlierPrices(TSDBQuery& query, const char* line_table, std::string_view pro_no,
                       std::string_view cust_no);

}  // namespace sdb::app
