// Labels: docmodel
// Document numbers: the next number from the stored last one (the first-number box for a
// sequence without one of its head), the compare-and-set write-back and the re-derivation that
// never lowers a sequence.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/documents/core/document_core.h"
#include "app/documents/core/document_numbering.h"
#include "tests/app/documents/core/document_test_util.h"

namespace sdb::app {
namespace {

using testing::TDocumentCoreTest;

// One row of the table: `stored` and `answer` go in, the other fields are what must come out.
// `messages` lists the texts in the order they are shown, and an empty list means that nothing may
// be shown.
struct NumberCase {
  const char* name;
  const char* stored;
  std::optional<std::string> answer;  // nullopt: the box is cancelled
  const char* number;                 // "" when none can be formed
  bool valid;
  bool asked;
  std::vector<std::string> messages;
};

// The head is SALN1 in each row. A stored value with another head, such as OLDP1000050, counts
// like an empty one and opens the box, while a damaged or full SALN1 value fails without asking.
// So SALN1000099 gives SALN1000100, but SALN1999999 gives no number and no message at this level.
TEST(FormNextNumberTest, Cases) {
  const std::vector<NumberCase> cases = {
      {"empty asks", "", "001007", "SALN1001007", true, true, {}},
      {"cancel takes the default", "", std::nullopt, "SALN1000001", true, true, {}},
      {"five digits", "", "12345", "SALN112345", false, true, {kMsgFirstNotSix}},
      {"letters of six", "", "abcdef", "", false, true, {kMsgFirstNotNumber, kMsgNumberNotNow}},
      {"letters", "", "abc", "", false, true,
       {kMsgFirstNotNumber, kMsgFirstNotSix, kMsgNumberNotNow}},
      {"a sign is no digit", "", "-00001", "SALN1-00001", false, true, {}},
      {"next", "SALN1000099", "", "SALN1000100", true, false, {}},
      {"changed prefix asks", "OLDP1000050", "000001", "SALN1000001", true, true, {}},
      {"no successor of 999999", "SALN1999999", "", "", false, false, {}},
      {"stored letters", "SALN10000x1", "", "", false, false, {kMsgNumberNotNow}},
      {"stored blank", "SALN1 00012", "", "", false, false, {}},
      {"stored short", "SALN100012", "", "", false, false, {}},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> shown;
    bool asked = false;
    // The third argument is the answer kept from an earlier attempt; nullopt makes this a first
    // attempt, so the box may open.
    const TNextNumber next = FormNextNumber(
        "SALN1", c.stored, std::nullopt,
        [&] {
          asked = true;
          return c.answer;
        },
        [&](std::string_view text) { shown.emplace_back(text); });
    EXPECT_EQ(next.Valid, c.valid);
    // The number is compared only for valid rows; in an invalid row the text in `number` is not
    // checked.
    if (c.valid) EXPECT_EQ(next.Number, c.number);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(shown, c.messages);
  }
}

// With an earlier answer passed in, an empty sequence must use it: 000500 gives SALN1000500. The
// callback returns a different number, 000001, so that using it by mistake would show in the
// result as well as in the count.
TEST(FormNextNumberTest, RetryKeepsTheFirstAnswerWithoutAsking) {
  int asked = 0;
  const TNextNumber next = FormNextNumber("SALN1", "", std::string("000500"), [&] {
    ++asked;
    return std::optional<std::string>("000001");
  }, {});
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(next.Number, "SALN1000500");
}

// Only the exact text "1" moves an odd kind up to the next even mode: 1 becomes 2 and 7 becomes 8.
// Even kinds stay as they are, and "" or "2" changes nothing.
TEST(DocumentModeTest, FormedFromKindAndHaveVat) {
  struct Case {
    int kind;
    const char* have_vat;
    int mode;
  } cases[] = {{1, "0", 1}, {1, "1", 2}, {7, "1", 8}, {7, "0", 7}, {3, "1", 4},
               {4, "0", 4}, {2, "1", 2}, {1, "", 1},  {1, "2", 1}};
  for (const Case& c : cases) EXPECT_EQ(FormDocumentMode(c.kind, c.have_vat), c.mode) << c.kind;
  EXPECT_EQ(FindDocumentMode(0), nullptr);
  EXPECT_EQ(FindDocumentMode(9), nullptr);
  // Mode 2 takes its prefix from the list passed in and adds its digit, giving SALV2. Mode 7 gives
  // TQUO7, a prefix that is not in that list.
  EXPECT_EQ(DocumentHead(DocumentMode(2), {"SALN", "SALV", "BUYN", "BUYV"}), "SALV2");
  EXPECT_EQ(DocumentHead(DocumentMode(7), {"SALN", "SALV", "BUYN", "BUYV"}), "TQUO7");
}

class NumberingFileTest : public TDocumentCoreTest {
 protected:
  // The column name is joined into the SQL text, since a name can't be bound as a parameter; pass
  // column names of `que` only.
  std::string Que(const char* column) { return Text(std::string("select ") + column + " from que"); }
  TDocumentHeader NewHeader() {
    TDocumentHeader header;
    header.InvNo = TempDocumentNo(42);
    header.CustNo = "0";
    header.CustName = platform::Utf8ToCp874("สด");
    header.CustCre = platform::Utf8ToCp874("สด");
    header.InvDate = "01/02/2569";
    header.DueDate = "01/02/2569";
    header.SaleNo = "00001";
    return header;
  }
  // Each call saves a fresh header, and `answer` matters only while the sequence has no number of
  // its head. The texts shown are appended to `shown_`, which lasts for the whole test.
  TSaveOutcome SaveNew(TDocumentCore& core, std::optional<std::string> answer = "000001") {
    TDocumentHeader header = NewHeader();
    TDocumentUi ui;
    ui.AskFirstNumber = [answer] { return answer; };
    ui.Show = [this](std::string_view text) { shown_.emplace_back(text); };
    return core.SaveHeader(header, {TEditState::kAdd, "10:00:00", 46000, "2"}, ui);
  }
  std::vector<std::string> shown_;
};

// The refused 12345 must leave `que`, `invoice` and `bank` untouched, so the next save still finds
// an empty sequence and asks again. It takes 001007; the one after counts on to 001008 and ignores
// its default answer 000001.
TEST_F(NumberingFileTest, SavesFollowTheSequenceAndAnInvalidFirstNumberWritesNothing) {
  TDocumentCore core(database_, 1, ReadDocumentSettings(database_));
  EXPECT_EQ(SaveNew(core, "12345").Result, TSaveResult::kInvalid);
  EXPECT_EQ(shown_, (std::vector<std::string>{kMsgFirstNotSix, kMsgCannotSave}));
  EXPECT_EQ(Que("que_inv_n"), "");
  EXPECT_EQ(Count("invoice"), 0);
  EXPECT_EQ(Count("bank"), 0);

  EXPECT_EQ(SaveNew(core, "001007").Number, "SALN1001007");
  EXPECT_EQ(SaveNew(core).Number, "SALN1001008");
  EXPECT_EQ(Que("que_inv_n"), "SALN1001008");
  EXPECT_EQ(Count("invoice"), 2);
  EXPECT_EQ(Count("bank"), 2);
}

// At 999999 a save must fail with exactly one message and leave the stored number as it was. The
// message is searched for its parts, so the wording between them can change without breaking the
// test.
TEST_F(NumberingFileTest, AFullSequenceNamesItselfAndTheNumberingWindow) {
  struct Case {
    int mode;
    const char* column;
    const char* stored;
    const char* caption;
    const char* head;
  };
  for (const Case& c : {Case{1, "que_inv_n", "SALN1999999", "ใบจำหน่าย เหมาจ่าย", "SALN1"},
                        Case{8, "que_quo_v", "TQUO8999999", "ใบเสนอราคา มูลค่าเพิ่ม", "TQUO8"}}) {
    SCOPED_TRACE(c.mode);
    Run(std::string("update que set ") + c.column + " = :p0", {std::string(c.stored)});
    TDocumentCore core(database_, c.mode, ReadDocumentSettings(database_));
    // Messages from the previous mode would otherwise break the count of one below.
    shown_.clear();
    EXPECT_EQ(SaveNew(core).Result, TSaveResult::kInvalid);
    ASSERT_EQ(shown_.size(), 1u);
    for (const std::string part : {std::string("ไม่สามารถบันทึกข้อมูลได้..."),
                                   std::string(c.caption), std::string(c.head),
                                   std::string("999999"), std::string("กำหนดเลขใบสำคัญ")})
      EXPECT_NE(shown_[0].find(part), std::string::npos) << part;
    EXPECT_EQ(Que(c.column), c.stored);
  }
  EXPECT_EQ(Count("invoice"), 0);
  EXPECT_EQ(Count("quotation"), 0);
}

// The save reads 000004 and forms 000005, but the hook stores 000005 first. The write-back then no
// longer finds the value it read, so the save reads again and issues 000006.
TEST_F(NumberingFileTest, ANumberTakenMeanwhileIsFormedAgain) {
  TDocumentCore core(database_, 2, ReadDocumentSettings(database_));
  Run("update que set que_inv_v = :p0", {std::string("SALV2000004")});
  // Another workstation issues 000005 between this save's read and its write-back.
  TSDBComponentOwner other_owner;
  TSDBDatabase& other = testing::OpenDocumentDatabase(other_owner, file_.Path(), "d_doc_other");
  bool once = false;
  // The expected number depends on this hook running before the statement it is given. `once`
  // limits the rival write to the first write-back, so the second attempt meets no interference.
  core.SetStatementHook([&](std::string_view sql) {
    if (once || sql != "update que") return;
    once = true;
    TSDBComponentOwner owner;
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName(other.DatabaseName());
    query.SetSQL("update que set que_inv_v = :p0");
    query.ParamByName("p0").SetAsString("SALV2000005");
    query.ExecSQL();
  });
  EXPECT_EQ(SaveNew(core).Number, "SALV2000006");
  EXPECT_EQ(Que("que_inv_v"), "SALV2000006");
}

// One delete in the sale core re-derives other sequences too, which is why damaged and high values
// are planted in the quotation and VAT columns.
TEST_F(NumberingFileTest, DeleteRederivesWithoutLoweringAndAskedNoStillRederives) {
  TDocumentCore sale(database_, 1, ReadDocumentSettings(database_));
  ASSERT_TRUE(SaveNew(sale).ok());
  ASSERT_TRUE(SaveNew(sale).ok());  // SALN1000002
  // A stored value that is no number of its head is replaced by the derived one; a valid
  // number above the documents stays.
  Run("update que set que_quo_n = :p0, que_inv_v = :p1",
      {std::string("garbage"), std::string("SALV2000300")});
  std::vector<std::string> notices;
  TDocumentUi ui;
  ui.Notice = [&](std::string_view text) { notices.emplace_back(text); };
  ui.Confirm = [](std::string_view) { return true; };
  ASSERT_EQ(sale.DeleteDocument("SALN1000002", ui).Result, TSaveResult::kSaved);
  EXPECT_EQ(notices, (std::vector<std::string>{kMsgRederiving, kMsgRederived}));
  EXPECT_EQ(Count("invoice"), 1);
  EXPECT_EQ(Count("bank"), 1);
  EXPECT_EQ(Que("que_inv_n"), "SALN1000002");  // the deleted number is not issued again
  EXPECT_EQ(Que("que_inv_v"), "SALV2000300");
  // No quotation exists here, so the garbage gives way to an empty value, not to a first number.
  EXPECT_EQ(Que("que_quo_n"), "");
  // The sequence goes on from 000002, although the highest invoice left is 000001.
  EXPECT_EQ(SaveNew(sale).Number, "SALN1000003");

  // No to the second question keeps the document and still re-derives.
  Run("update que set que_quo_n = :p0", {std::string("garbage")});
  ui.Confirm = [](std::string_view) { return false; };
  EXPECT_EQ(sale.DeleteDocument("SALN1000003", ui).Result, TSaveResult::kDeclined);
  // One invoice was left after the delete and one was saved since; the declined delete removes
  // neither.
  EXPECT_EQ(Count("invoice"), 2);
  EXPECT_EQ(Que("que_quo_n"), "");
}

}  // namespace
}  // namespace sdb::app
