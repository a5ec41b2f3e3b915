// The stock figure of a product and the quantity limit of a sale line.
//
// The stock rule, the one every stock figure of the program takes from here (the line editor's
// figure, the product registers' stock on hand, the period close's carried stock): a
// stock-counted product (CUT_STOCK "1") has on hand its stock lines in (`order1`, stock code 2,
// purchases) less its stock lines out (`invoice1`, stock code 1, sales, and stock code 8,
// credit notes).  A credit note's line holds the returned quantity negative, so it takes the
// goods back in once, as the stock card counts it (a line of a sale document out, of a purchase
// document in).  Orders (3), quotations (4) and lines without stock (0) never count.  The figure
// shown in the line editor adds the stock carried at the last period close (PRO_TOTAL) and,
// while a saved sale line of the same product is edited, that line's own saved quantity, so the
// figure is what the line may take.
//
// Quantities are whole ten-thousandths (a stored float read once, exactly).  The lines are
// found through the line tables' PRO_NO index.  Errors: the engine's pass unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/documents/core/document_mode.h"

namespace sdb {
class TSDBDatabase;
}

namespace sdb::app {

inline constexpr char kMsgNotEnoughStock[] = "จำนวนไม่พอ...";

// A set of stock lines of the rule: its line table and the condition on its stock codes.
struct TStockLines {
  const char* Table;
  const char* StockCodes;
};
inline constexpr TStockLines kStockLinesIn = {"Order1", "stk_post = 2.00"};
inline constexpr TStockLines kStockLinesOut = {"invoice1", "(stk_post = 1.00 or stk_post = 8.00)"};

// How a statement over a set of stock lines reads them.
enum class TStockLinesOf {
  kProduct,    // the lines of one product, parameter `mPro_No`
  kByProduct,  // every line, grouped by PRO_NO (`columns` then start with pro_no)
};
// " select `columns` from <table> where ..." over `lines`: no outside value but the parameter.
std::string StockLinesSql(const TStockLines& lines, const char* columns, TStockLinesOf of);

// The lines in less the lines out of `pro_no`, in ten-thousandths; 0 when `cut_stock` is not
// "1".  Reads through `database`'s connection, in its transaction if any.
int64_t StockOnHand(TSDBDatabase& database, std::string_view pro_no, std::string_view cut_stock);

// The lines in less the lines out of `pro_no` whatever its CUT_STOCK (the purchase windows'
// figure).
int64_t StockOnHandOfEveryProduct(TSDBDatabase& database, std::string_view pro_no);

// The figure of the line editor: PRO_TOTAL + on hand + the edited saved line's quantity (pass 0
// for a new line or another product).  All in ten-thousandths.
inline int64_t StockFigure(int64_t pro_total, int64_t on_hand, int64_t own_saved_quantity) {
  return pro_total + on_hand + own_saved_quantity;
}

// Whether a line of `quantity` may be saved with `figure` available: always in a mode without
// the limit and for a product whose CUT_STOCK is "0"; otherwise when quantity <= figure.
bool QuantityAllowed(const TDocumentMode& mode, std::string_view cut_stock, int64_t quantity,
                     int64_t figure);

// Whether a saved line of a mode with the lowering limit may take `quantity`: a product whose
// CUT_STOCK is "0" always; otherwise when `quantity` is not less than `reference` (the line's
// quantity when it was opened) minus `figure`, i.e. the line is lowered by at most the stock.
bool LoweringAllowed(std::string_view cut_stock, int64_t quantity, int64_t reference,
                     int64_t figure);

}  // namespace sdb::app
