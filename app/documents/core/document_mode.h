// The document modes: which tables, number sequence, stock code, party table, unit price and
// account row each mode of a business document uses.  The rules of the document windows look
// these up instead of testing mode numbers, so a mode is added by a row, not by branches.
//
// Modes: 1 sale by sales note (flat-rate tax), 2 sale by tax invoice (VAT), 3 purchase flat,
// 4 purchase VAT, 5 purchase order flat, 6 purchase order VAT, 7 quotation flat, 8 quotation
// VAT.  Odd modes are flat-rate, even modes VAT.  The sales window runs 1, 2, 7 and 8; the rows
// of 3 to 6 are the purchase window's (purchases and purchase orders).
//
// Pure data and functions; thread-safe.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sdb::app {

// The document tables a head is searched in (header table of a mode).
enum class TDocumentTable { kInvoice, kOrder0, kTmpord, kQuotation };

// Where a mode's parties come from.
enum class TPartyTable { kCustomer, kSupply };

// The unit price a new line of a mode starts with.
enum class TUnitPriceRule {
  kByLevel,    // the party's price level (PRO_SPRICE, PRO_SP2 .. PRO_SP5)
  kSalePrice,  // PRO_SPRICE
  kBuyPrice,   // PRO_BPRICE
};

struct TDocumentMode {
  int Mode;  // 1 to 8
  bool Vat;  // value-added tax (even modes)
  TDocumentTable Table;
  const char* HeaderTable;  // as spelled in the data file
  const char* LineTable;
  int PrefixNo;           // 1 to 4: head = PREFIXn + the mode digit; 0: the fixed head below
  const char* Head;       // the mode digit (with a prefix) or the whole head
  const char* QueColumn;  // the last number of the sequence in `que`
  const char* QueParam;   // its parameter name in the write-back
  int StockCode;          // STK_POST of the mode's lines: 1 sale, 2 purchase, 3 order, 4 quote
  TPartyTable Party;
  TUnitPriceRule Price;
  bool AccountRow;     // a row in `bank` follows the document (sales)
  bool QuantityLimit;  // a line may not sell more than the stock figure
  // The stock figure counts every product's purchases and sales whatever its CUT_STOCK, and
  // never adds back the quantity of the saved line being edited (the purchase windows).
  bool FigureOfEveryProduct;
  // A saved line of a stock-counted product may be lowered by at most the stock figure (a
  // purchase whose goods were sold meanwhile cannot be taken back below what is left).
  bool LoweringLimit;
  bool LineGroup;  // the lines' PRO_GROUP is written (not by the purchase windows)
};

// One row per mode, every field named (clang-format would set each on a line of its own).
// clang-format off
inline constexpr std::array<TDocumentMode, 8> kDocumentModes = {{
    {.Mode = 1, .Vat = false, .Table = TDocumentTable::kInvoice, .HeaderTable = "invoice",
     .LineTable = "invoice1", .PrefixNo = 1, .Head = "1", .QueColumn = "QUE_INV_N",
     .QueParam = "pque_inv_n", .StockCode = 1, .Party = TPartyTable::kCustomer,
     .Price = TUnitPriceRule::kByLevel, .AccountRow = true, .QuantityLimit = true,
     .FigureOfEveryProduct = false, .LoweringLimit = false, .LineGroup = true},
    {.Mode = 2, .Vat = true, .Table = TDocumentTable::kInvoice, .HeaderTable = "invoice",
     .LineTable = "invoice1", .PrefixNo = 2, .Head = "2", .QueColumn = "QUE_INV_V",
     .QueParam = "pque_inv_v", .StockCode = 1, .Party = TPartyTable::kCustomer,
     .Price = TUnitPriceRule::kByLevel, .AccountRow = true, .QuantityLimit = true,
     .FigureOfEveryProduct = false, .LoweringLimit = false, .LineGroup = true},
    {.Mode = 3, .Vat = false, .Table = TDocumentTable::kOrder0, .HeaderTable = "order0",
     .LineTable = "order1", .PrefixNo = 3, .Head = "3", .QueColumn = "QUE_ORD_N",
     .QueParam = "pque_ord_n", .StockCode = 2, .Party = TPartyTable::kSupply,
     .Price = TUnitPriceRule::kBuyPrice, .AccountRow = false, .QuantityLimit = false,
     .FigureOfEveryProduct = true, .LoweringLimit = true, .LineGroup = false},
    {.Mode = 4, .Vat = true, .Table = TDocumentTable::kOrder0, .HeaderTable = "order0",
     .LineTable = "order1", .PrefixNo = 4, .Head = "4", .QueColumn = "QUE_ORD_V",
     .QueParam = "pque_ord_v", .StockCode = 2, .Party = TPartyTable::kSupply,
     .Price = TUnitPriceRule::kBuyPrice, .AccountRow = false, .QuantityLimit = false,
     .FigureOfEveryProduct = true, .LoweringLimit = true, .LineGroup = false},
    {.Mode = 5, .Vat = false, .Table = TDocumentTable::kTmpord, .HeaderTable = "Tmpord",
     .LineTable = "Tmpord1", .PrefixNo = 0, .Head = "TORD5", .QueColumn = "QUE_QUO2_N",
     .QueParam = "pque_tmp_n", .StockCode = 3, .Party = TPartyTable::kSupply,
     .Price = TUnitPriceRule::kBuyPrice, .AccountRow = false, .QuantityLimit = false,
     .FigureOfEveryProduct = true, .LoweringLimit = false, .LineGroup = false},
    {.Mode = 6, .Vat = true, .Table = TDocumentTable::kTmpord, .HeaderTable = "Tmpord",
     .LineTable = "Tmpord1", .PrefixNo = 0, .Head = "TORD6", .QueColumn = "QUE_QUO2_V",
     .QueParam = "pque_tmp_v", .StockCode = 3, .Party = TPartyTable::kSupply,
     .Price = TUnitPriceRule::kBuyPrice, .AccountRow = false, .QuantityLimit = false,
     .FigureOfEveryProduct = true, .LoweringLimit = false, .LineGroup = false},
    {.Mode = 7, .Vat = false, .Table = TDocumentTable::kQuotation, .HeaderTable = "Quotation",
     .LineTable = "Quotation1", .PrefixNo = 0, .Head = "TQUO7", .QueColumn = "QUE_QUO_N",
     .QueParam = "pque_quo_n", .StockCode = 4, .Party = TPartyTable::kCustomer,
     .Price = TUnitPriceRule::kSalePrice, .AccountRow = false, .QuantityLimit = false,
     .FigureOfEveryProduct = false, .LoweringLimit = false, .LineGroup = true},
    {.Mode = 8, .Vat = true, .Table = TDocumentTable::kQuotation, .HeaderTable = "Quotation",
     .LineTable = "Quotation1", .PrefixNo = 0, .Head = "TQUO8", .QueColumn = "QUE_QUO_V",
     .QueParam = "pque_quo_v", .StockCode = 4, .Party = TPartyTable::kCustomer,
     .Price = TUnitPriceRule::kSalePrice, .AccountRow = false, .QuantityLimit = false,
     .FigureOfEveryProduct = false, .LoweringLimit = false, .LineGroup = true},
}};
// clang-format on

// The row of `mode`; nullptr outside 1 to 8.
const TDocumentMode* FindDocumentMode(int mode);
// The row of `mode`; std::out_of_range outside 1 to 8.
const TDocumentMode& DocumentMode(int mode);

// The mode a window runs from the opener's DocKind and the settings' HAVE_VAT: a kind of 1, 3,
// 5 or 7 stays with "0" and becomes the next (VAT) mode with "1"; anything else is unchanged.
int FormDocumentMode(int doc_kind, std::string_view have_vat);

// PREFIX1 to PREFIX4 of the settings row (code page 874).
using TDocumentPrefixes = std::array<std::string, 4>;

// The 5-character head of a mode's numbers: PREFIXn + the mode digit, or the fixed head.
std::string DocumentHead(const TDocumentMode& mode, const TDocumentPrefixes& prefixes);

// The table name of a party table ("Customer", "Supply").
const char* PartyTableName(TPartyTable party);

// The stored kind (INV_TYPE) of a credit note.
inline constexpr char kCreditNoteType[] = "0";

// The stored kinds (INV_TYPE) of its head a window owns.  The VAT sale head numbers two kinds of
// document in the sale tables, the sale invoices and the credit notes, told apart by INV_TYPE
// alone: a sale window owns every document of its head but the credit notes, the credit-note
// window (mode 0) the credit notes only, so neither lists, shows, changes or prints the other's.
// The heads of the other tables hold one kind each.
struct TOwnedKinds {
  enum class TMatch { kAny, kOnly, kAllBut };
  TMatch Match = TMatch::kAny;
  const char* Type = "";  // the INV_TYPE kOnly takes and kAllBut leaves out
};
TOwnedKinds OwnedKinds(const TDocumentMode& mode);
// Whether a document stored with `inv_type` is one of `kinds` (an empty INV_TYPE is no credit
// note).
bool OwnsKind(const TOwnedKinds& kinds, std::string_view inv_type);

}  // namespace sdb::app
