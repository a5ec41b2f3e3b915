/*
 * Forms the next document number, writes it to the `que` row and rebuilds the stored numbers from
 * the document tables. For a save, the text from ReadLastDocumentNo passes through FormNextNumber
 * into a TNextNumber, which carries it on to WriteBackLastNumber for the comparison.
 * RederiveLastNumbers instead takes the greatest number of each head from the tables and updates
 * all eight columns at once. Functions given a query replace its SQL, so a result still needed
 * must be read out first.
 */
#include "app/documents/core/document_numbering.h"

#include <string>

#include "app/documents/core/query_on.h"
#include "app/platform/format.h"
#include "engine/access/component.h"
#include "engine/access/database.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "engine/storage/core/platform_error.h"

namespace sdb::app {

namespace {

std::string_view SearchPiece(TDocumentTable table) {
  switch (table) {
    case TDocumentTable::kInvoice:
      return " select inv_no from invoice ";
    case TDocumentTable::kOrder0:
      return " select inv_no from order0 ";
    case TDocumentTable::kTmpord:
      return " select inv_no from tmpord ";
    case TDocumentTable::kQuotation:
      return " select inv_no from quotation ";
  }
  return {};
}

// A number is 5 + 6 = 11 characters, and the greatest running number follows from the six digits.
// The SQL of HeadToGreatestNumber spells the 5 as a literal, so it has to change together with
// kHeadLength.
constexpr size_t kHeadLength = 5;
constexpr size_t kRunningDigits = 6;
constexpr int64_t kLastRunningNumber = 999999;

bool ConvertsToInt(std::string_view text) {
  try {
    StrToInt(text);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// Stricter than ConvertsToInt, which accepts whatever StrToInt does. An empty text is refused here
// because the loop alone would let it pass.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Composes the head by the same rule as DocumentHead. The two must agree, or a re-derived number
// would not start with the head its mode looks for and the sequence would count as having no
// number yet.
std::string SequenceHead(const TNumberedSequence& sequence, const TDocumentPrefixes& prefixes) {
  if (sequence.PrefixNo == 0) return sequence.Head;
  return prefixes.at(static_cast<size_t>(sequence.PrefixNo - 1)) + sequence.Head;
}

std::string HeadToGreatestNumber(TSDBQuery& query, TDocumentTable table, std::string_view head) {
  query.Close();
  // The descending order is one of text, which equals numeric order only because the running part
  // is zero-padded: "000010" sorts above "000009", but "10" would sort below "9".
  query.SetSQL(std::string(SearchPiece(table)) +
               " where substring(inv_no from 1 for 5) = :head_bill " + " order by inv_no desc ");
  query.Prepare();
  query.ParamByName("head_bill").SetAsString(head);
  query.Open();
  if (query.Eof()) return {};
  return query.FieldByName("inv_no").AsString();
}

std::string ReadLastDocumentNo(TSDBQuery& query, const TDocumentMode& mode, bool* found_row) {
  query.Close();
  query.SetSQL(std::string(" select ") + mode.QueColumn + " from que " +
               " where que_srv_n = :pno ");
  query.ParamByName("pno").SetAsString("0");
  query.Open();
  // A missing row and an empty column both return "", so this flag is what tells them apart. It is
  // taken before Close, while the query still stands on its result.
  if (found_row != nullptr) *found_row = !query.Eof();
  std::string last = query.Eof() ? std::string() : query.Fields(0).AsString();
  query.Close();
  return last;
}

std::vector<std::string> CheckFirstNumber(std::string_view typed) {
  std::vector<std::string> messages;
  // The checks are independent: "12" gets only the length message, "12a" gets both.
  if (!ConvertsToInt(typed)) messages.emplace_back(kMsgFirstNotNumber);
  if (typed.size() != kRunningDigits) messages.emplace_back(kMsgFirstNotSix);
  return messages;
}

TNextNumber FormNextNumber(std::string_view head, std::string_view stored,
                           const std::optional<std::string>& typed, const TAskFirstNumber& ask,
                           const TShowMessage& show) {
  auto tell = [&show](std::string_view text) {
    if (show) show(text);
  };
  TNextNumber next;
  next.Stored = std::string(stored);
  std::string running;
  // Also true for an empty column and after a prefix change: with head "CD011", a stored
  // "AB011000041" does not match and the sequence starts again from a first running number.
  if (stored.size() < head.size() || stored.substr(0, head.size()) != head) {
    next.FirstNumber = true;
    if (typed) {
      next.Typed = *typed;
    } else {
      std::optional<std::string> answer = ask ? ask() : std::nullopt;
      next.Typed = answer ? *answer : std::string(kFirstNumberDefault);
      // The messages do not stop the forming. An answer of "12" still yields a Number, but Valid
      // stays false, so a caller must test Valid and not whether Number is filled. A `typed` value
      // skips these messages.
      for (const std::string& message : CheckFirstNumber(next.Typed)) tell(message);
    }
    running = next.Typed;
    if (!ConvertsToInt(running)) {
      tell(kMsgNumberNotNow);
      return next;
    }
    next.Number = std::string(head) + running;
  } else {
    const std::string_view last = stored.substr(head.size());
    if (!ConvertsToInt(last)) {
      tell(kMsgNumberNotNow);
      return next;
    }
    running = std::string(last);
    // A remainder that converts but is not six plain digits, such as "12345", ends here without a
    // message, with Number empty and Valid false.
    if (!AllDigits(running) || running.size() != kRunningDigits) return next;
    const int64_t following = std::stoll(running) + 1;
    if (following > kLastRunningNumber) {  // a 7-digit number fits no column
      next.Full = true;
      return next;
    }
    // Restores the leading zeros lost in the conversion: "000041" gives 42, two digits, so four
    // zeros go in front and the result is "000042".
    std::string digits = std::to_string(following);
    running = std::string(kRunningDigits - digits.size(), '0') + digits;
    next.Number = std::string(stored.substr(0, head.size())) + running;
  }
  // Valid: exactly six digits (no sign, no blank), so the number is 11 characters of its head.
  next.Valid = AllDigits(running) && running.size() == kRunningDigits && head.size() == kHeadLength;
  return next;
}

std::string FullSequenceMessage(const TDocumentMode& mode, std::string_view head) {
  std::string caption;
  // The string_view makes this a comparison of the column names' text instead of their addresses.
  // The caption stays empty if no sequence uses the column.
  for (const TNumberedSequence& sequence : kNumberedSequences)
    if (std::string_view(sequence.QueColumn) == mode.QueColumn) caption = sequence.Caption;
  return std::string(kMsgCannotSaveFull) + " \"" + caption + "\" (" +
         platform::Cp874ToUtf8(std::string(head)) + ") " + kMsgSequenceFull;
}

bool WriteBackLastNumber(TSDBQuery& query, const TDocumentMode& mode, const TNextNumber& next) {
  const std::string column = mode.QueColumn;
  query.Close();
  // Compare-and-set: the engine stores an empty text as NULL, so an empty sequence is "is null".
  query.SetSQL(
      " update que  set  " + column + " =:" + mode.QueParam + " " + " where que_srv_n =:pno " +
      (next.Stored.empty() ? " and " + column + " is null " : " and " + column + " =:pold "));
  query.ParamByName(mode.QueParam).SetAsString(next.Number);
  query.ParamByName("pno").SetAsString("0");
  // The parameter exists only in the "=:pold" form of the statement, so it is bound under the same
  // condition that chose that form.
  if (!next.Stored.empty()) query.ParamByName("pold").SetAsString(next.Stored);
  query.ExecSQL();
  if (query.RowsAffected() == 1) return true;
  // With a stored value to compare, no updated row means the column no longer holds it. Only an
  // empty Stored leaves the question whether the row itself is missing.
  if (!next.Stored.empty()) return false;
  // A file without the `que` row gets it with the first number.
  query.Close();
  // If a row exists, the "is null" test failed because the column has been filled since it was
  // read, and the caller gets false just as for any other change.
  query.SetSQL(" select count(*) from que ");
  query.Open();
  const bool empty = query.Fields(0).AsInteger() == 0;
  query.Close();
  if (!empty) return false;
  query.SetSQL(" insert into que (que_srv_n, que_srv_v, " + column +
               ") values (:pno, :pno2, :" + mode.QueParam + " ) ");
  query.ParamByName("pno").SetAsString("0");
  query.ParamByName("pno2").SetAsString("0");
  query.ParamByName(mode.QueParam).SetAsString(next.Number);
  query.ExecSQL();
  return query.RowsAffected() == 1;
}

bool IsNumberOfHead(std::string_view number, std::string_view head) {
  // The length is tested before the second substr, which would throw for a text shorter than the
  // head. "AB011000042" passes for head "AB011"; "AB01142" does not.
  return head.size() == kHeadLength && number.size() == kHeadLength + kRunningDigits &&
         number.substr(0, kHeadLength) == head && AllDigits(number.substr(kHeadLength));
}

std::array<std::string, 8> RederiveLastNumbers(TSDBDatabase& database,
                                               const TDocumentPrefixes& prefixes) {
  TSDBComponentOwner owner;
  TSDBQuery& query = QueryOn(owner, database);
  // Written first, so the transaction holds `que` before it reads it: a number another
  // workstation issues meanwhile waits for the commit and then finds its compare-and-set
  // failing, instead of being overwritten.
  query.SetSQL(" update que  set  que_srv_n=:pque_srv_n,que_srv_v=:pque_srv_v ");
  // The update has no where clause, so it also sets the key of an existing row to "0", which the
  // select and the final update below search for.
  query.ParamByName("pque_srv_n").SetAsString("0");
  query.ParamByName("pque_srv_v").SetAsString("0");
  query.ExecSQL();
  if (query.RowsAffected() == 0) {
    query.SetSQL(" insert into que (que_srv_n, que_srv_v) values (:pque_srv_n, :pque_srv_v) ");
    query.ParamByName("pque_srv_n").SetAsString("0");
    query.ParamByName("pque_srv_v").SetAsString("0");
    query.ExecSQL();
  }
  std::array<std::string, 8> stored;
  query.SetSQL(" select * from que where que_srv_n =:pno ");
  query.ParamByName("pno").SetAsString("0");
  query.Open();
  // All eight values are copied out before the loop below, because the searches reuse this query.
  for (size_t i = 0; i < kNumberedSequences.size(); ++i)
    stored[i] = query.FieldByName(kNumberedSequences[i].QueColumn).AsString();
  query.Close();

  std::array<std::string, 8> derived;
  // Two valid numbers of one head have equal length, so comparing them as text ranks them by
  // running number: stored 000050 against found 000047 keeps 000050. A stored number of another
  // head is replaced by the search result, even by an empty one.
  for (size_t i = 0; i < kNumberedSequences.size(); ++i) {
    const TNumberedSequence& sequence = kNumberedSequences[i];
    const std::string head = SequenceHead(sequence, prefixes);
    derived[i] = HeadToGreatestNumber(query, sequence.Table, head);
    query.Close();
    // Never lowered: a deleted number is not issued again.
    if (IsNumberOfHead(stored[i], head) && stored[i] > derived[i]) derived[i] = stored[i];
  }
  std::string sql = " update que  set ";
  for (size_t i = 0; i < kNumberedSequences.size(); ++i)
    sql += std::string(i == 0 ? " " : ", ") + kNumberedSequences[i].QueColumn + "=:p" +
           kNumberedSequences[i].QueColumn;
  sql += " where que_srv_n =:pno ";
  query.SetSQL(sql);
  // The names must match those built into the SQL above: "p" plus the column in its own spelling,
  // such as pQUE_INV_N.
  for (size_t i = 0; i < kNumberedSequences.size(); ++i)
    query.ParamByName(std::string("p") + kNumberedSequences[i].QueColumn).SetAsString(derived[i]);
  query.ParamByName("pno").SetAsString("0");
  query.ExecSQL();
  return derived;
}

}  // namespace sdb::app
