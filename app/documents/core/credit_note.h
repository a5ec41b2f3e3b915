// Credit notes: a member's sales document of type "0" that lowers the value of goods sold on VAT
// sale invoices.  Its header is a row of `invoice`, numbered in the VAT-sale sequence (PREFIX2 +
// "2", last number in QUE_INV_V); each line credits one line of an earlier document (INV_REF)
// with a negative quantity and stock code 8, so its amounts and the header totals are negative
// or 0.  Stock on hand counts codes 1 and 2 only: credit notes leave it alone.
//
// The rules run on the document core (document_core.h) in a mode of their own: the header save
// numbers through the core's compare-and-set and writes `que` and the header in one
// transaction; each line save or delete commits with the header totals; a delete removes a note
// without lines and re-derives the eight last numbers in the same transaction, never lowering
// one.  Only documents of type "0" are changed: a VAT sale invoice shown beside the notes is
// refused (kInvalid, nothing written).
//
// Money: satang for amounts, ten-thousandths for quantities, prices, per cents and rates (as in
// the core), rounded halves away from zero, so negatives round as their positives do.  Text is
// code page 874; messages UTF-8 through TDocumentUi.  One thread per connection.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/documents/core/credited_document.h"
#include "app/documents/core/document_core.h"

namespace sdb::app {

// Credit notes share the tables and the number sequence of VAT sales; their own are the type
// "0", stock code 8, no account row and no quantity limit.
inline constexpr TDocumentMode kCreditNoteMode = {0,
                                                  true,
                                                  TDocumentTable::kInvoice,
                                                  "invoice",
                                                  "invoice1",
                                                  2,
                                                  "2",
                                                  "QUE_INV_V",
                                                  "pque_inv_v",
                                                  8,
                                                  TPartyTable::kCustomer,
                                                  TUnitPriceRule::kSalePrice,
                                                  false,
                                                  false,
                                                  false,
                                                  false,
                                                  false};
inline constexpr char kMsgNotFound[] = "ไม่พบข้อมูล";
inline constexpr char kMsgConfirmCarryOver[] =
    "ต้องการ Clear ข้อมูล เพื่อลดหนี้ และทำรายการฝากต่อ หรือไม่?... ";
inline constexpr char kMsgCarryOverCancelled[] = "ยกเลิกการลดหนี้ และการฝากต่อ...";
// A credit line refused: it credits more of a product than its invoice sold, or takes back
// more of the product's value than the invoice and the notes before have left of it.
inline constexpr char kMsgCreditBeyondSold[] = "จำนวนลดหนี้ เกินจำนวนที่ขาย ไม่สามารถบันทึกได้";
inline constexpr char kMsgCreditBeyondLeft[] = "มูลค่าลดหนี้ เกินมูลค่าที่เหลือของใบกำกับภาษี ไม่สามารถบันทึกได้";

// What a carried-over note takes from the workstation, as a header save computes it.
struct TCarryOverContext {
  int Random = 0;       // for the temporary number while the new note is formed
  std::string InvDate;  // today
  std::string DueDate;  // from today and the old note's term
  std::string InvTime;  // the time of the save
};

// The payment terms a header may hold (UTF-8), as the term box lists them.
inline constexpr std::array<const char*, 16> kPaymentTerms = {
    "สด",     "3 ว.", "7 ว.", "15 ว.", "30 ว.", "45 ว.", "60 ว.", "90 ว.",
    "120 ว.", "0 ด.", "1 ด.", "2 ด.",  "3 ด.",  "4 ด.",  "5 ด.",  "6 ด."};
inline constexpr char kMsgBadDate[] = "ข้อมูล วันที่ ไม่ถูกต้อง ...";
inline constexpr char kMsgBadTerm[] = "ข้อมูล กำหนดชำระเงิน ไม่ถูกต้อง ...";
inline constexpr char kMsgBadStaff[] = "ข้อมูล พนักงาน ไม่ถูกต้อง ...";
inline constexpr char kMsgTermUnknown[] = "กำหนดชำระ ไม่ถูกต้อง ไม่สามารถบันทึกได้";
inline constexpr char kMsgNoMember[] = "ขาดรายละเอียดลูกค้า ไม่สามรถบันทึกได้ ";

// What the header fields hold when a save is asked for (UTF-8).
struct THeaderEntry {
  bool DateValid = false;  // the date box names a real Buddhist-era day
  std::string Term;        // the term box's text, typed or picked
  std::string Staff;       // the employee box's text
  std::string CustNo;      // the member held from a lookup made in this add or edit
};

// The messages that refuse a header save, in the order they are shown; empty when it may go
// on.  A bad date, an empty term or no employee stops at its own message; otherwise the term
// is checked against kPaymentTerms (a term typed by hand is refused) and the member is needed.
std::vector<std::string> HeaderSaveRefusals(const THeaderEntry& entry);

// A credit line: the line row plus the columns only credit lines use.
struct TCreditLine {
  TDocumentLine Line;    // Quantity is the stored (negative) PRO_QTY
  std::string InvRef;    // the credited document
  int64_t Credited = 0;  // the credited quantity as typed (ten-thousandths): PRO_QTY = -Credited
  int64_t OldTotal = 0;  // OLD_TOTAL, the credited line's value as typed (satang)
  int64_t ProSale = 0;  // PRO_SALE, the quantity sold as typed (ten-thousandths); not computed with
  // PRO_RESULT: the credited document's value before VAT still open to this note when the
  // note first credited it (satang), the same on each of the note's lines against it and kept
  // through later saves; 0 on lines saved before the value was kept (it is then worked out
  // again, see OpenDocumentValue).
  int64_t IssuedValue = 0;
};

// The VAT mode a line's amounts are in: its V_STATUS when that is "0" (prices without the tax)
// or "1" (prices with it), else `type_vat`, the setting as it is now.
std::string_view LineVatMode(std::string_view v_status, std::string_view type_vat);

// PRO_QTY, PRICE, TAX and TOTAL of a credit line from `line.Credited`, UNIT_PRICE, DISCOUNT and
// TAX_RATE: PRO_QTY = -Credited; PRICE = gross less DISCOUNT per cent of it, whatever the
// discount's sign; VAT mode "0" adds the rate to PRICE, "1" takes the tax out of PRICE (TOTAL =
// PRICE), any other mode taxes nothing.  A line saved by the window is computed in the mode
// its credited line was sold under.
void ComputeCreditLine(std::string_view type_vat, TCreditLine& line);

// The five totals of a credit note, in satang.  Old and corrected values are before VAT, as the
// credited tax invoices show their value, so that a note reads as section 86/10 of the Revenue
// Code asks: old value - corrected value = the credit value, and the VAT is that credit's.
struct TCreditNoteTotals {
  int64_t OldValue = 0;  // "มูลค่าเดิม": each credited document's open value, once per document
  int64_t Corrected = 0;  // "มูลค่าที่ถูกต้อง": old value + the credit value
  int64_t Credit = 0;  // "มูลค่าลดหนี้" (TOTAL): the nets, less the tax when prices hold it
  int64_t Vat = 0;  // "ภาษี" (TAX)
  int64_t Net = 0;  // "รวมสุทธิ" (SUM_TOTAL)
  bool operator==(const TCreditNoteTotals&) const = default;
};

// The value before VAT of credited document `inv_ref` still open to a note (satang): see
// OpenDocumentValue.
using TDocumentValue = std::function<int64_t(std::string_view inv_ref)>;

// The totals of `lines`, each line in its own VAT mode (LineVatMode with `type_vat`, the
// setting now).  The nets take only a positive line discount (a negative one raises the
// stored PRICE but not these).  Credit value, VAT and net are the VAT sale's totals of the
// lines of each mode (the tax over their nets, rounded once), added up: a note crediting
// invoices sold under both modes credits each as it was sold.  The old value adds, for each
// non-empty INV_REF once, the IssuedValue its lines keep, or where they keep none what
// `document_value` answers (asked once for that document).  The corrected value is the old
// value plus the credit value, so their difference is the credit value to the satang.
TCreditNoteTotals CreditNoteTotals(std::string_view type_vat, const std::vector<TCreditLine>& lines,
                                   const TDocumentValue& document_value);

// Document `inv_ref`'s value before VAT still open to credit note `note_no` (satang), read
// through `query` (any open statement of it is closed; it is left closed).  Its value is the
// TOTAL its header stores: what the tax invoice shows as its value before VAT ("รวมเงิน"),
// under either tax type and whatever TYPE_VAT says now; 0 when the document is gone.  From it
// each credit note (INV_TYPE "0") issued before `note_no` (by number, credited_document.h)
// with lines against it (INV_REF) takes what it credited from it: its stored TOTAL (negative),
// or for a note over several documents the part of that TOTAL its lines against this one make
// of its nets.  A note saved keeps this value on its lines (IssuedValue); it is worked out
// here when a note first credits the document, and for notes saved before the value was kept.
int64_t OpenDocumentValue(TSDBQuery& query, std::string_view note_no, std::string_view inv_ref);

// The header totals a credit note stores.
TDocumentTotals StoredTotals(const TCreditNoteTotals& totals);

// A new credit note's header: the temporary number, today, 7 %, type "0", every column the
// window never sets empty or 0 (never carried from the document shown before).
TDocumentHeader NewCreditNoteHeader(int random, std::string_view today);

// A line that may be credited: a line of a document whose number has the kind digit "2" (VAT
// sale invoices and credit notes), with its header's date.
struct TPickLine {
  std::string InvNo, InvDate, ProNo, ProName, ProUnit, CutStock;
  int64_t Quantity = 0;   // ten-thousandths
  int64_t UnitPrice = 0;  // ten-thousandths
  int64_t Discount = 0;   // ten-thousandths of a per cent
  int64_t Price = 0;      // satang
  int64_t ProSale = 0;    // ten-thousandths
  int64_t TaxRate = 0;    // ten-thousandths of a per cent
};

class TCreditNoteCore {
 public:
  // REQUIRES: `database` (the window's own component) outlives the core.
  TCreditNoteCore(TSDBDatabase& database, TDocumentSettings settings);
  ~TCreditNoteCore();
  TCreditNoteCore(const TCreditNoteCore&) = delete;
  TCreditNoteCore& operator=(const TCreditNoteCore&) = delete;

  // The document core in the credit-note mode (numbering, header reads, stock).
  TDocumentCore& Document() { return document_; }
  const TDocumentSettings& Settings() const { return document_.Settings(); }

  // True when `inv_no` is a stored credit note (type "0").
  bool IsCreditNote(std::string_view inv_no);
  // The lines of `inv_no` in INV_REF order (then AUTO).
  std::vector<TCreditLine> ReadLines(std::string_view inv_no);
  // OpenDocumentValue of `inv_ref` for the note `note_no`.
  int64_t DocumentValue(std::string_view note_no, std::string_view inv_ref);
  // The five figures of the saved note `inv_no` as it was issued and prints: the old value its
  // lines keep (CreditNoteTotals), the credit, VAT and net its header stores, and the
  // corrected value the old value plus that credit.  Nothing done later to its invoices or to
  // other notes changes them.
  TCreditNoteTotals Totals(std::string_view inv_no);

  // The pick list: the lines of VAT sale invoice `inv_no` (every one when empty), ordered by
  // number and product; a number without the kind digit "2", or a credit note's, gives none.
  std::vector<TPickLine> ReadPickList(std::string_view inv_no = {});
  // The first line of `inv_ref` whose product is `pro_no` (letter case ignored): what an edited
  // line credits; nullopt when the document or its line is gone (kMsgNotFound for the window).
  std::optional<TPickLine> FindPickLine(std::string_view inv_ref, std::string_view pro_no);

  // The SALE_NO of the first employee (in code order) whose SALE_NAME equals `sale_name`, letter
  // case ignored; nullopt when none does.  The header's SALE_NO follows the name shown.
  std::optional<std::string> SaleNoOfName(std::string_view sale_name);

  // Header save.  Add: a new number of the VAT-sale sequence, `que` and the header in one
  // transaction; the columns the window never sets start empty or 0.  Edit: only a stored
  // credit note (else kInvalid, nothing written); its INV_TIME and TAX_RATE stay as stored and
  // its totals are its lines' as a line save writes them (each line in its own VAT mode,
  // whatever TYPE_VAT says now), so a header save changes no amount.  kMsgLocked on a refusal,
  // kMsgCannotSave for a number not valid.
  TSaveOutcome SaveHeader(TDocumentHeader& header, const THeaderSaveContext& context,
                          const TDocumentUi& ui);

  // Line save of the saved credit note `header` (kAdd, or kEdit of `line.Line.Auto`): the line
  // takes the note's number and member, stock code 8, EARN 1, and its amounts
  // (ComputeCreditLine) in the VAT mode of the credited line (the V_STATUS of the credited
  // invoice's first line of the product), which it stores as its V_STATUS; TYPE_VAT only for a
  // line against no sold line.  Its IssuedValue is the one the note's lines against the
  // document keep, or, at the note's first line against it, OpenDocumentValue; all of them
  // then keep it.  Refused (kNotEnough, nothing written, the message shown): crediting more of
  // the product than the invoice sold (kMsgCreditBeyondSold), or more of its value (PRICE)
  // than the invoice and all other notes have left of it (kMsgCreditBeyondLeft).  The header
  // totals are written in the same transaction (WriteTotals).
  // The stored note is held first (TDocumentCore::LockHeader) and gives the member: a note
  // another workstation deleted takes no line (kMissing, kMsgNotFound shown).  kInvalid
  // (nothing written) when `header` is no stored credit note or the edited line is not one of
  // its lines; kMsgLocked on a refusal.  On success `line` holds what was written.
  TSaveOutcome SaveLine(TCreditLine& line, TEditState line_state, const TDocumentHeader& header,
                        const TDocumentUi& ui);

  // Deletes line `auto_no` of the credit note `header` with the new totals, one transaction,
  // holding the stored note first (kMissing when it is gone).
  TSaveOutcome DeleteLine(int64_t auto_no, const TDocumentHeader& header, const TDocumentUi& ui);

  // Deletes a credit note without lines and re-derives the numbers (the core's DeleteDocument:
  // kMsgHasLines, kMsgConfirmDelete, one transaction, No still re-derives).  kInvalid for a
  // document that is no credit note.
  TSaveOutcome DeleteDocument(std::string_view inv_no, const TDocumentUi& ui);

  // Carries the credit note `old_no` over to a new one, after kMsgConfirmCarryOver (No:
  // kMsgCarryOverCancelled, kDeclined, nothing written).  In one transaction: a new number and
  // header (the old note's member, employee and term, no bill discount; reason: the old number;
  // the columns the window never sets empty), its lines copied from the old note's in AUTO
  // order without INV_REF, OLD_TOTAL, PRO_SALE and PRO_RESULT (so its old value is 0), the old
  // lines' quantity, unit price, discount, PRICE and S_PRICE set to 0 (TAX and TOTAL kept), and
  // both notes' totals.  kInvalid for a document that is no credit note; the header save's
  // messages otherwise.  On success Number is the new note's.
  TSaveOutcome CarryOver(std::string_view old_no, const TCarryOverContext& context,
                         const TDocumentUi& ui);

  // Test seam: as TDocumentCore::SetStatementHook, for this core's statements and the document
  // core's.
  void SetStatementHook(TDocumentCore::TStatementHook hook);

 private:
  class TQueries;
  void Exec(TSDBQuery& query);
  void Begin();
  void RollbackQuietly();
  // The stored type of `inv_no` ("" when there is no such header).
  std::string TypeOf(std::string_view inv_no);
  // Stores the note's header totals (CreditNoteTotals, the rest taken as TakeTheRest says);
  // with `settle_lines` first each line's TAX its share of its mode's tax (LineTaxes, with
  // TakeTheRest's satang) and TOTAL with it, so the lines add up to the header.  Answers the
  // lines as stored.
  std::vector<TCreditLine> WriteTotals(const std::string& inv_no, bool settle_lines = true);
  // The note that takes back the rest of a document takes exactly the rest: for each
  // document credited by `lines` whose every product the notes (this one included) now
  // credit in full value, this note's part of `totals` becomes what the other notes left of
  // the document's stored value and VAT, when only rounding parts the two (a satang for each
  // note on it, and one).  The net follows.  Answers the VAT moved, by the AUTO of the note's
  // last line against each such document.
  std::map<int64_t, int64_t> TakeTheRest(const std::string& inv_no,
                                         const std::vector<TCreditLine>& lines,
                                         TCreditNoteTotals& totals);
  // What a line of the note `note_no` credits: the credited document's product as sold (none
  // for a credit note, a gone document or a product it has not), the sum of PRICE of every
  // note's lines against that product as stored now, and the IssuedValue the line keeps.
  struct TCreditedLine {
    std::optional<TSoldProduct> Sold;
    int64_t PriceBefore = 0;
    int64_t IssuedValue = 0;
  };
  TCreditedLine CreditedLineOf(const std::string& note_no, const TCreditLine& line);
  // The sum of PRICE of the credit notes' lines against `inv_ref`'s product `pro_no`.
  int64_t CreditedPrice(const std::string& inv_ref, const std::string& pro_no);

  TSDBDatabase* database_;
  TDocumentCore document_;
  std::unique_ptr<TQueries> queries_;
};

}  // namespace sdb::app
