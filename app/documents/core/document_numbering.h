// Document numbers: the 11-character number (5-character head, 6-digit running number), the last
// number of each sequence kept in the one row of table `que` (QUE_SRV_N = "0"), the next number,
// its compare-and-set write-back, and the search and re-derivation of the last numbers from the
// documents on file.
//
// Issuing a number is two steps.  Before the save's transaction the stored number is read and the
// next one formed (asking the user for a first running number when the sequence has none of its
// head: no dialog may wait inside a transaction).  Inside the transaction `que` is written back
// only if it still holds what was read (WriteBackLastNumber); when another workstation issued a
// number in between, nothing is written, the caller rolls back and forms the number again.  The
// unique INV_NO index of every document table refuses a duplicate that slips past anyway.
//
// Re-derivation never lowers a sequence that holds a valid number of its own head: a deleted
// number is not issued again, and a number another workstation has just issued is not undone.
//
// Messages are UTF-8 and go to the caller's TShowMessage; stored text is code page 874.  Errors:
// the engine's pass unchanged unless a call says otherwise.  One thread per connection.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/documents/core/document_mode.h"

namespace sdb {
class TSDBDatabase;
class TSDBQuery;
}  // namespace sdb

namespace sdb::app {

// A message for the user (UTF-8).
using TShowMessage = std::function<void(std::string_view text)>;
// Asks for the first running number of an empty sequence (box title, prompt and default below);
// nullopt when the user cancels (the default is then taken).
using TAskFirstNumber = std::function<std::optional<std::string>()>;

inline constexpr char kFirstNumberTitle[] = "กำหนดเลขที่ใบสำคัญครั้งแรก";
inline constexpr char kFirstNumberPrompt[] = "เลขจำนวน 6 หลัก เช่น 001007 ค่าโดยปริยาย 000001";
inline constexpr char kFirstNumberDefault[] = "000001";
inline constexpr char kMsgFirstNotNumber[] = "ต้องเป็นตัวเลข จำนวน 6 หลัก ยกเลิกแล้วเริ่มต้นใหม่ นะ.";
inline constexpr char kMsgFirstNotSix[] = "ไม่ครบ 6 หลัก ยกเลิกแล้วเริ่มต้นใหม่ นะ.";
inline constexpr char kMsgNumberNotNow[] =
    " ยังไม่สามารถกำหนดเลขที่ใบสำคัญตอนนี้ได้ ... รอสักครู่ และดำเนินการใหม่อีกครั้ง";
inline constexpr char kMsgCannotSaveFull[] = "ไม่สามารถบันทึกข้อมูลได้... เลขที่ใบสำคัญ";
inline constexpr char kMsgSequenceFull[] =
    "ใช้ครบถึง 999999 แล้ว ตรวจสอบเลขใบสำคัญที่เมนู \"กำหนดเลขใบสำคัญ\" "
    "หรือเปลี่ยนคำนำหน้าเลขที่ในการตั้งค่าระบบ";
inline constexpr char kMsgRederiving[] = "กำลังกำหนดเลขใบสำคัญอัตโนมัติ...";
inline constexpr char kMsgRederived[] = "จบการกำหนดเลขใบสำคัญอัตโนมัติ...";
inline constexpr char kMsgRederiveFailed[] =
    "ไม่สามารถกำหนดเลขใบสำคัญอัตโนมัติได้    ผู้ใช้งานจะต้องดำเนิการเองทันที ...";

// One numbered document sequence (the numbering tool lists them; mode n is entry n - 1).
struct TNumberedSequence {
  TDocumentTable Table;
  int PrefixNo;      // 1 to 4: the head is PREFIXn + the mode digit; 0: a fixed head
  const char* Head;  // the mode digit (with a prefix) or the whole head
  const char* QueColumn;
  const char* Caption;  // UTF-8
};

// The eight sequences in the order they are derived (mode 1 to 8).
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

// The head of `sequence` with `prefixes` (PREFIX1 to PREFIX4).
std::string SequenceHead(const TNumberedSequence& sequence, const TDocumentPrefixes& prefixes);

// The greatest document number starting with `head` (5 characters, code page 874) in `table`,
// empty when there is none.  `query` (closed or open, on the documents' database) is left open
// on the search, which walks the unique INV_NO index from the top.
std::string HeadToGreatestNumber(TSDBQuery& query, TDocumentTable table, std::string_view head);

// The last number stored for `mode` in `que` ("" for an empty column).  `found_row` is cleared
// when `que` has no row at all.
std::string ReadLastDocumentNo(TSDBQuery& query, const TDocumentMode& mode,
                               bool* found_row = nullptr);

// The messages for a typed first running number, in the order they are shown: not a number,
// then not 6 characters.  Empty for a good one.
std::vector<std::string> CheckFirstNumber(std::string_view typed);

// A number formed for a save.
struct TNextNumber {
  std::string Number;  // the new number (code page 874); empty when it could not be formed
  std::string Stored;  // what `que` held when read ("" = empty: the engine stores "" as NULL)
  bool Valid = false;  // the running part is 6 digits, 0 to 999999, and the number 11 long
  bool FirstNumber = false;
  std::string Typed;  // the first running number as answered (FirstNumber)
  bool Full = false;  // the stored number of the head is the last one, 999999
};

// What a save says when the numbers of `mode`'s sequence under `head` (code page 874) have run
// out: the sequence by its caption (that of the sequence sharing the mode's `que` column; credit
// notes run in the VAT sales') and head, and the numbering window the user checks it in (UTF-8).
std::string FullSequenceMessage(const TDocumentMode& mode, std::string_view head);

// Forms the next number of `head` from the stored last number (pure apart from the callbacks).
// When the stored number's head differs, `ask` gives the first running number (`typed`, when
// set, is used instead of asking again: a retry keeps the first answer) and its messages are
// shown; a running number that cannot be converted shows kMsgNumberNotNow.  999999 has no
// successor: the result is not valid.
TNextNumber FormNextNumber(std::string_view head, std::string_view stored,
                           const std::optional<std::string>& typed, const TAskFirstNumber& ask,
                           const TShowMessage& show);

// Inside the save's transaction: writes `next.Number` into the mode's `que` column only when the
// column still holds `next.Stored`.  Returns false (nothing written) when it changed meanwhile.
// When `que` has no row yet, the row is inserted with the number.
bool WriteBackLastNumber(TSDBQuery& query, const TDocumentMode& mode, const TNextNumber& next);

// A stored last number that is a valid number of `head`: 11 characters, `head` first, 6 digits.
bool IsNumberOfHead(std::string_view number, std::string_view head);

// Derives the last number of every sequence from the documents on file and writes them, each
// only where it is higher than the stored one or the stored one is no valid number of its head.
// `que` is written first (QUE_SRV_N and QUE_SRV_V := "0"), so a transaction holds it before
// reading it and no number issued meanwhile is overwritten; a file without the row gets it.
// Meant for the caller's transaction.  Returns the eight values now in `que` (mode order).
std::array<std::string, 8> RederiveLastNumbers(TSDBDatabase& database,
                                               const TDocumentPrefixes& prefixes);

}  // namespace sdb::app
