// The rules of a business document without any window: the header and line records, the totals
// of a document from its saved lines, the number of a new document, and the three saves (header,
// line, delete), each one transaction of the window's own database component.
//
// Every save writes all of its rows or none: a failure at any statement rolls back and leaves
// `que`, the header, the lines and the account row as they were.  A new document's number is
// formed before the transaction (a first-number box may be asked for) and written back inside
// it as a compare-and-set; a number taken meanwhile by another workstation makes the save try
// again with a fresh number, and after kNumberTries the lock message is shown.
//
// A sale's quantity limit is checked again inside the line save, after the line is written: the
// transaction's write lock makes another workstation's line wait for the commit, so two
// workstations cannot both sell the last units.
//
// A sale's account row (`bank`) carries the document's SUM_TOTAL, which a bill discount never takes
// below 0, and the document's party.  It is updated inside the same transaction as the totals.
//
// Between workstations: every save that writes a document's lines or totals first holds the
// header table's write lock through the document's header (LockHeader) and keeps it to its
// commit, in the one order `que`, header, lines, account row.  So a line is never saved for a
// header another workstation deleted (kMissing), a document is never deleted while a line of it
// is being saved, and every total written is computed inside the save's transaction from the
// header and lines as stored (the stored CUST_DISC, not the window's copy).  A new number that
// the unique INV_NO index finds on file already makes the save take the next one.  In VAT modes
// each line's TAX and TOTAL hold its share of the document's tax (LineTaxes), so the lines add
// up to the document.
//
// Every save totals a document, and prices a line added to it, under the VAT pricing the
// document was issued with (document_vat_mode.h: its lines' V_STATUS), never under TYPE_VAT as
// it is now: after the club changes the setting, a document saved again keeps every amount,
// its account row included, and a line added to it is priced as its other lines were.  Only a
// document without lines takes today's setting.
//
// Text is code page 874; messages (UTF-8) go to TDocumentUi::Show.  Money: satang (int64) for
// amounts, ten-thousandths (int64) for quantities, prices, per cents and rates, read once from
// the stored floats.  One thread per connection; no event processing may happen inside a save
// (the callbacks are called only outside the transactions).
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/documents/core/document_mode.h"
#include "app/documents/core/document_numbering.h"
#include "app/documents/core/document_totals.h"
#include "app/platform/edit_state.h"
#include "app/platform/money.h"
#include "app/platform/save_retry.h"

namespace sdb {
class TSDBDatabase;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

inline constexpr char kMsgLocked[] =
    "ยังไม่สามารถบันทึกได้ตอนนี้ USER อื่น กำลัง  LOCK  ข้อมูลอยู่ รอสักครู่.  แล้วลองใหม่อีกครั้ง ... ";
inline constexpr char kMsgCannotSave[] = "ไม่สามารถบันทึกข้อมูลได้...";
inline constexpr char kMsgConfirmDeleteFirst[] =
    "การลบ จะลบใบสำคัญออกจากระบบ อาจทำให้เลขใบสำคัญกระโดดไม่ต่อเนื่องได้... ยืนยันการลบหรือไม่ ? ";
inline constexpr char kMsgHasLines[] = "มีข้อมูลรายละเอียดอยู่ ต้องลบข้อมูลออกก่อน...";
inline constexpr char kMsgConfirmDelete[] = "ยืนยันการลบใบสำคัญ .. ";
inline constexpr char kMsgCannotDelete[] = "ไม่สามารถลบข้อมูลนี้ได้...";
inline constexpr char kMsgSaved[] = "บันทึกข้อมูลเสร็จแล้ว...";
// A line or header save of a document another workstation deleted.
inline constexpr char kMsgDocumentNotFound[] = "ไม่พบข้อมูล";
// A document's number is formed again this many times when `que` changed under the save.
inline constexpr int kNumberTries = 3;

// The settings a document needs, read from the settings row (`tovansys`).
struct TDocumentSettings {
  TDocumentPrefixes Prefixes;  // PREFIX1 to PREFIX4
  std::string TypeVat;         // TYPE_VAT: "0" prices without the tax, "1" with it
  std::string HaveVat;         // HAVE_VAT
};
TDocumentSettings ReadDocumentSettings(TSDBDatabase& database);
// The same columns from a settings row already read (the query stands on it).
TDocumentSettings DocumentSettingsOf(const TSDBQuery& row);

// The header row (tables invoice, order0, Tmpord, Quotation), in the insert's column order.
struct TDocumentHeader {
  std::string InvNo, OfNo, RetNo, RefBill, PBill, InvType, InvDate, InvTime, WarnDate, RetDate;
  std::string CustNo, CustName, CustCard, CustBirth, SaleNo, SaleName, RefOrder;
  int64_t TaxRate = 0;   // ten-thousandths of a per cent (7 % = 70000)
  int64_t Total = 0;     // satang
  int64_t Discount = 0;  // satang
  int64_t Tax = 0;       // satang
  int64_t SumTotal = 0;  // satang
  std::string DueDate, GetBill;
  int32_t FgBill = 0;
  std::string GetMoney;
  int32_t FgMoney = 0;
  std::string MoneyOk;
  int32_t FgOk = 0;
  std::string CustCre;
  int64_t CustDisc = 0;  // the bill discount, satang
  int64_t Earn = 0;      // ten-thousandths
  std::string Fp, FgEnd, FgBye;
};

// A line row (tables invoice1, order1, Tmpord1, Quotation1).
struct TDocumentLine {
  int64_t Auto = 0;  // assigned by the insert
  std::string InvNo, CustNo, ProNo, ProName, ProGroup, Attrib, Attrib2;
  int64_t Quantity = 0;  // ten-thousandths
  std::string ProUnit;
  int64_t UnitPrice = 0;  // ten-thousandths of a baht
  int64_t Earn = 10000;   // ten-thousandths
  std::string WarnDate;
  int64_t Discount = 0;  // ten-thousandths of a per cent
  std::string VStatus = "0";
  int64_t Price = 0;   // satang: the net after the line discount
  int64_t SPrice = 0;  // ten-thousandths
  int32_t FgBill = 0;
  std::string PBill;
  int64_t TaxRate = 0;  // ten-thousandths of a per cent
  int64_t Tax = 0;      // satang
  int64_t Total = 0;    // satang
  std::string CutStock = "0";
  int32_t StkPost = 0;
  // The line's figures exactly as read (PRO_QTY, UNIT_PRICE, EARN, DISCOUNT, PRICE, S_PRICE,
  // TAX_RATE, TAX, TOTAL in this order), kept beside the rounded ones above: a line copied into
  // another document (THeaderSaveContext::CopiedLines) is written with them, so the copy holds
  // what its source holds.  Empty for a line that was not read from a table.
  std::optional<std::array<double, 9>> AsStored;
};

enum class TSaveResult {
  kSaved,
  kInvalid,    // refused before any write (the number could not be formed): message shown
  kNotEnough,  // the sale quantity limit: "จำนวนไม่พอ..." shown, nothing written
  kLocked,     // the engine refused (or the number was taken each try, or another workstation
               // was in the way of every try): rolled back, kMsgLocked or kMsgSaveConflict
  kHasLines,   // a document with lines is not deleted: message shown
  kDeclined,   // the user answered No
  kFailed,     // a delete that the engine refused: rolled back, kMsgCannotDelete shown
  kMissing,    // the document is no longer on file: rolled back, kMsgDocumentNotFound shown
};

struct TSaveOutcome {
  TSaveResult Result = TSaveResult::kFailed;
  std::string Number;      // the document's number (header save)
  int64_t Auto = 0;        // the line's AUTO (line save)
  TDocumentTotals Totals;  // the totals written (saves that write them)
  std::string Error;       // the engine's text of a refusal
  bool ok() const { return Result == TSaveResult::kSaved; }
};

// What the core asks of its window.  Every member may be empty: no message, the default first
// number, Yes.
struct TDocumentUi {
  TShowMessage Show;                                       // a message box (UTF-8)
  TShowMessage Notice;                                     // a passing notice (re-derivation)
  TAskFirstNumber AskFirstNumber;                          // the first-number box
  std::function<bool(std::string_view question)> Confirm;  // Yes/No
};

// The header save's values that come from the workstation rather than the record.
struct THeaderSaveContext {
  TEditState State = TEditState::kAdd;  // kAdd or kEdit
  std::string InvTime;                  // add: time of day of the first save ("hh:mm:ss")
  double TranDate = 0;                  // add, sales: platform date-time of the account row
  std::string TransKind = "2";          // add, sales: the account row's FG_TRAN
  // More statements of the same save, run inside its transaction once the header (and account
  // row) are written, with the header as written; an exception fails the whole save.
  std::function<void(const TDocumentHeader& written)> AlsoWrite;
  // Add: the lines a new document takes over from another (an order received as a purchase).
  // They are inserted inside the save's transaction after the header, in this order, with the
  // new number, the header's party and the mode's stock code, every other column as given; the
  // header's totals are theirs.  Without them a new document starts with no lines.
  std::optional<std::vector<TDocumentLine>> CopiedLines = std::nullopt;
  // Add: the new header's TAX_RATE (an order received keeps the order's); without it the
  // mode's rate, 7 per cent or 0.
  std::optional<int64_t> TaxRate = std::nullopt;
};

// "0" + year (characters 9-10 of the due date) + month (4-5) + the mode digit (fifth character
// of the number) + the party code, cut to the column's 11 characters.
std::string BillingKey(std::string_view due_date, std::string_view inv_no,
                       std::string_view cust_no);

// The temporary number of a new document: "TEMP" + `random` (0 to 999998) in plain decimal.
std::string TempDocumentNo(int random);

// A line's PRICE, TAX and TOTAL from its quantity, unit price, discount and tax rate, in `mode`
// with the settings' TYPE_VAT (satang, halves away from zero).
void ComputeLineAmounts(const TDocumentMode& mode, std::string_view type_vat, TDocumentLine& line);

// The totals of `lines` in `mode` priced under `type_vat` (`bill_discount` satang, flat-rate
// modes).
TDocumentTotals TotalsOfLines(const TDocumentMode& mode, std::string_view type_vat,
                              int64_t bill_discount, const std::vector<TDocumentLine>& lines);

class TDocumentCore {
 public:
  // The core of one window in `mode` (1 to 8) on `database` (the window's own component; its
  // alias names the core's queries).  REQUIRES: `database` outlives the core.
  TDocumentCore(TSDBDatabase& database, int mode, TDocumentSettings settings);
  // The core of a mode kept outside the numbered rows (the credit note's).  REQUIRES: `mode`
  // and `database` outlive the core.
  TDocumentCore(TSDBDatabase& database, const TDocumentMode& mode, TDocumentSettings settings);
  ~TDocumentCore();
  TDocumentCore(const TDocumentCore&) = delete;
  TDocumentCore& operator=(const TDocumentCore&) = delete;

  const TDocumentMode& Mode() const { return *mode_; }
  const TDocumentSettings& Settings() const { return settings_; }
  TSDBDatabase& Database() { return *database_; }
  // The head of the mode's numbers.
  std::string Head() const;

  // The header of `inv_no`, nullopt when there is none.
  std::optional<TDocumentHeader> ReadHeader(std::string_view inv_no);
  // The lines of `inv_no` " order by auto ".
  std::vector<TDocumentLine> ReadLines(std::string_view inv_no);
  // The totals of the saved lines of `inv_no` with `bill_discount` (satang), under the
  // document's own pricing.
  TDocumentTotals RecalcTotals(std::string_view inv_no, int64_t bill_discount);
  // The VAT pricing of a document of this core's mode with `lines` (document_vat_mode.h):
  // today's setting when no line tells.
  std::string VatModeOf(const std::vector<TDocumentLine>& lines) const;

  // The next number of the mode, formed outside any transaction (ui: first-number box and the
  // numbering messages).
  TNextNumber NextDocumentNo(const TDocumentUi& ui);

  // Stock (document_stock.h) of a product, in ten-thousandths; in a mode whose figure counts
  // every product, `cut_stock` plays no part.
  int64_t StockOnHand(std::string_view pro_no, std::string_view cut_stock);
  // The line editor's figure for `pro_no`: PRO_TOTAL + on hand, plus the quantity of the saved
  // sale line `editing_auto` when it holds the same product (0: a new line).  The purchase
  // modes add nothing back.
  int64_t StockFigure(std::string_view pro_no, int64_t editing_auto = 0);

  // The member's balance (account_balance.h).
  TCurrency AccountBalance(std::string_view cust_no);

  // Header save.  Add: forms the number, sets INV_TYPE, TAX_RATE, INV_TIME; writes `que`, the
  // header, (sales) the account row and the context's copied lines.  Edit: rewrites the header,
  // moves the account row to the header's party and sets its amount.  Both recompute the totals
  // from the saved lines with the header's CUST_DISC, set P_BILL, FG_BILL 0 and FG_OK (1 when
  // CUST_CRE is "สด").  On success `header` holds what was written.  Shows kMsgCannotSave for a
  // number not valid and kMsgLocked for a refusal; on failure `header` keeps its number.  A
  // save another workstation was in the way of is made again whole (Retried), kMsgSaveConflict
  // shown when every try was refused.
  TSaveOutcome SaveHeader(TDocumentHeader& header, const THeaderSaveContext& context,
                          const TDocumentUi& ui);

  // Line save (`line_state` kAdd or kEdit) of a document whose header is saved: the line gets
  // the header's number and the stored header's party, its stock code and tax rate from
  // `adjust_stock` ("0": stock code 0 and 7 %; otherwise the mode's code and the line's TaxRate as
  // set from the product), V_STATUS := the document's pricing in sales and VAT modes, and its
  // amounts under that pricing; then the header totals
  // and (sales) the account amount, all in one transaction.  CUT_STOCK is the product's as stored.
  // A sale line beyond the stock figure is refused (kNotEnough, "จำนวนไม่พอ..." shown, rolled back):
  // checked inside the transaction after the line's write, so it holds against other
  // workstations; the window's check before (StockFigure, QuantityAllowed) only spares the
  // user a save.  On success `line` holds what was written (Auto the inserted key).  A header
  // no longer on file: kMissing, kMsgDocumentNotFound shown, nothing written.
  //
  // Adjust-stock "0" gives a new line stock code 0 and an edited one keeps its stored code.  In
  // a mode with the lowering limit an edited line of a stock-counted product must keep
  // LoweringAllowed against `lowering_reference` (nullopt: the line's stored quantity when it
  // holds the same product) and the figure read inside the transaction, else kNotEnough as
  // above.  In a mode without LineGroup PRO_GROUP is neither written nor kept in `line`.
  TSaveOutcome SaveLine(TDocumentLine& line, TEditState line_state, const TDocumentHeader& header,
                        std::string_view adjust_stock, const TDocumentUi& ui,
                        std::optional<int64_t> lowering_reference = std::nullopt);

  // Deletes the line `auto_no` of `header`'s document with the new totals and account amount,
  // in one transaction; a refusal shows kMsgLocked, a header no longer on file kMissing.
  TSaveOutcome DeleteLine(int64_t auto_no, const TDocumentHeader& header, const TDocumentUi& ui);

  // Deletes a document without lines (the window asked kMsgConfirmDeleteFirst already): one of
  // another kind than the mode's (OwnedKinds) is kMissing with kMsgDocumentNotFound; with
  // lines kMsgHasLines; else asks kMsgConfirmDelete; on Yes deletes its account rows and header
  // and re-derives the numbers in one transaction (kMsgCannotDelete on a refusal); on No
  // re-derives in a transaction of its own.
  TSaveOutcome DeleteDocument(std::string_view inv_no, const TDocumentUi& ui);

  // Re-derives the last numbers (document_numbering.h) in a transaction of its own, with the
  // two notices; kMsgRederiveFailed on a refusal.  Returns false when it failed.
  bool RederiveNumbers(const TDocumentUi& ui);

  // Test seam: called with each statement's text just before it runs inside a save's
  // transaction; an exception thrown from it fails the save at that statement.
  using TStatementHook = std::function<void(std::string_view sql)>;
  void SetStatementHook(TStatementHook hook) { hook_ = std::move(hook); }

  // For the cores built on this one (the credit notes), whose saves run on the same
  // connection and test seam: runs a statement of a save through the seam; starts a
  // transaction (connecting when needed); rolls back, dropping the rollback's own error.
  void Exec(TSDBQuery& query);
  // Each line's share of the document's tax (LineTaxes over `lines`, priced under `type_vat`)
  // and its total with it, written through `w` into `line_table` where the stored ones differ,
  // and into `lines`, so the lines add up to the document's tax.  Without `type_vat`: the
  // settings' TYPE_VAT.
  void StoreLineTaxShares(TSDBQuery& w, std::string_view line_table,
                          const std::vector<TDocumentLine*>& lines);
  void StoreLineTaxShares(TSDBQuery& w, std::string_view line_table,
                          const std::vector<TDocumentLine*>& lines, std::string_view type_vat);
  void Begin();
  void RollbackQuietly();
  // Rolls back, shows kMsgDocumentNotFound and answers `outcome` as kMissing.
  TSaveOutcome Missing(TSaveOutcome& outcome, const TDocumentUi& ui);
  // Inside a save's transaction: takes the header table's write lock through the header of
  // `inv_no` (a statement that changes nothing) and answers the header as stored, nullopt when
  // it is not on file.  Every save of a document's lines or totals takes it first, so they run
  // one after the other and each reads the lines and header the others committed.
  std::optional<TDocumentHeader> LockHeader(const std::string& inv_no);
  // LockHeader of a document this core's windows own (OwnedKinds of the mode): a document of
  // another kind under the same head (a credit note to a sale window) answers nullopt, as one
  // not on file, so no save of this core ever changes it.
  std::optional<TDocumentHeader> LockOwnHeader(const std::string& inv_no);
  // A save that failed on `error`: rolled back, the outcome set to `result` with the error's
  // text, and `message` shown.
  void Refuse(TSaveOutcome& outcome, const std::exception& error, const TDocumentUi& ui,
              TSaveResult result = TSaveResult::kLocked, std::string_view message = kMsgLocked);
  // Every save's transaction runs here: `attempt` (Begin to commit, from the user's data)
  // through RetrySave (app/platform/save_retry.h), made again while another workstation is in
  // the way.  When every try was refused: rolled back, kMsgSaveConflict shown, `base` answered
  // as kLocked with the last refusal's text; any other error goes to Refuse with `result` and
  // `message`.
  TSaveOutcome Retried(const TDocumentUi& ui, const TSaveOutcome& base,
                       const std::function<TSaveOutcome()>& attempt,
                       TSaveResult result = TSaveResult::kLocked,
                       std::string_view message = kMsgLocked);

 private:
  class TQueries;
  // What a header save keeps over its tries: the first number typed (the box is asked once)
  // and whether the numbering's messages were shown.
  struct THeaderTries {
    std::optional<std::string> Typed;
    bool Told = false;
  };
  // One try of SaveHeader / SaveLine: the whole transaction, raising what the engine raised.
  TSaveOutcome SaveHeaderOnce(TDocumentHeader& header, const THeaderSaveContext& context,
                              const TDocumentUi& ui, THeaderTries& tries);
  TSaveOutcome SaveLineOnce(TDocumentLine& line, TEditState line_state,
                            const TDocumentHeader& header, std::string_view adjust_stock,
                            const TDocumentUi& ui, std::optional<int64_t> lowering_reference);
  // The compare-and-set of `que` (through the seam).
  bool WriteBack(const TNextNumber& next);
  // The copied lines of a new document (THeaderSaveContext::CopiedLines).
  void InsertCopiedLines(const TDocumentHeader& header, const std::vector<TDocumentLine>& lines);
  // The header's totals and (sales) the account amount.
  void WriteTotals(const std::string& inv_no, const TDocumentTotals& totals);
  // The lines of `inv_no` as ReadLines gives them; in VAT modes each line's share of the
  // document's tax (LineTaxes, priced under `type_vat`) and its total with it are stored first
  // where they differ, so the lines add up to the document.
  std::vector<TDocumentLine> SettleLineTaxes(const std::string& inv_no, std::string_view type_vat);
  bool HasLines(std::string_view inv_no);

  TSDBDatabase* database_;
  const TDocumentMode* mode_;
  TDocumentSettings settings_;
  std::unique_ptr<TQueries> queries_;
  TStatementHook hook_;
};

}  // namespace sdb::app
