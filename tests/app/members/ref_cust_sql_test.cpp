// Labels: members
// The member register on a real data file: a new member's defaults, the 22 columns it owns
// written and read back in Thai, the expiry lamp, the duplicate test and a duplicate refused
// by the database, code changes and deletes refused while the code is in use, the photo and
// its placeholder, and the member handed back in pick mode.
#include "app/members/ref_cust_sql.h"

#include <gtest/gtest.h>

#include "app/members/member_messages.h"
#include "app/platform/db_navigator.h"
#include "app/platform/platform_messages.h"
#include "app/registers/party_pick_target.h"
#include "app/registers/register_messages.h"
#include "app/shell/shell_messages.h"
#include "tests/app/members/member_test_util.h"

namespace sdb::app {
namespace {

using testing::TMemberFolderTest;

// Drives TRef_Cust_Sql through its buttons, editors and public methods and checks the result in
// the data file. Rows are planted and read back through file_, a connection separate from the
// window's, so a check sees what was stored and not what the window holds in memory. Message
// boxes, pictures and the clock come from fakes_, with the day fixed at 15/01/2567. A window loads
// its records in onActivated(), so rows it should show are added before that call. The pick tests
// also share AppState() and the registered pick target, which have to be set before the window is
// made.
class MemberRegisterTest : public TMemberFolderTest {};

TEST_F(MemberRegisterTest, ANewMemberStartsWithTheDefaultsAndItsColumnsRoundTrip) {
  fakes_.Images.Images[Picture("Temp.jpg")] = Filled(Qt::gray);
  TRef_Cust_Sql window(Settings());
  window.onActivated();
  EXPECT_EQ(window.windowTitle(), QStringLiteral(" ทะเบียนสมาชิก"));
  window.AddButton->click();
  EXPECT_EQ(window.EditStateText(), "add");
  EXPECT_EQ(window.Value("CUST_TYPE"), "5");
  EXPECT_EQ(window.Value("CUST_CRE"), QStringLiteral("สด"));
  EXPECT_EQ(window.Value("CUST_DISC"), "0");
  // The three dates take the fake clock's day in the Buddhist era: 15 January 2024 gives 2024 +
  // 543 = 2567.
  for (const char* date : {"CUST_BIRTH", "CUST_BEGIN", "CUST_END"})
    EXPECT_EQ(window.Value(date), "15/01/2567") << date;
  EXPECT_EQ(window.Value("CUST_SEX"), QStringLiteral("ชาย"));
  EXPECT_EQ(window.Value("CUST_STATUS"), QStringLiteral("โสด"));
  EXPECT_EQ(window.Value("CUST_TERM"), QStringLiteral("ตลอดชีพ"));
  EXPECT_EQ(window.PictureName->text(), QString::fromUtf8(kMsgNewMemberPhoto));
  // Adding locks out a second Add until the edit ends, while the card button stays usable.
  EXPECT_FALSE(window.AddButton->isEnabled());
  EXPECT_TRUE(window.CardButton->isEnabled());

  // Every column that had a default above gets a different value here, for example type 3 over 5
  // and discount 2.5 over 0. A save that wrote the default instead of the typed text would
  // therefore show.
  const std::map<std::string, QString> typed = {{"CUST_NO", QStringLiteral("ก001")},
                                                {"CUST_NAME", QStringLiteral("สมชาย ใจดี")},
                                                {"CUST_BIRTH", "01/02/2520"},
                                                {"CUST_CARD", "3100100123456"},
                                                {"CUST_SEX", QStringLiteral("หญิง")},
                                                {"CUST_STATUS", QStringLiteral("สมรส")},
                                                {"CUST_TYPE", "3"},
                                                {"CUST_TERM", QStringLiteral("3 ป.")},
                                                {"CUST_BEGIN", "01/01/2567"},
                                                {"CUST_END", "31/12/2569"},
                                                {"CUST_LIKE", QStringLiteral("กอล์ฟ")},
                                                {"CUST_REM", QStringLiteral("บรรทัดหนึ่ง\nบรรทัดสอง")},
                                                {"CUST_ADD1", QStringLiteral("12 ถนนสุขุมวิท")},
                                                {"CUST_ADD2", QStringLiteral("แขวงคลองเตย")},
                                                {"CUST_ADD4", QStringLiteral("กรุงเทพฯ")},
                                                {"CUST_ZIP", "10110"},
                                                {"CUST_TEL", "02-111-2222"},
                                                {"CUST_MOBILE", "081-234-5678"},
                                                {"CUST_FAX", "02-111-2223"},
                                                {"CUST_EMAIL", "somchai@example.th"},
                                                {"CUST_CRE", QStringLiteral("30 ว.")},
                                                {"CUST_DISC", "2.5"}};
  // Compares the counts only, but it stops the test when a column is added to MemberColumns()
  // without a value here, which would otherwise go unchecked.
  ASSERT_EQ(typed.size(), MemberColumns().size());
  // The map hands out its keys in alphabetical order, CUST_ADD1 first and CUST_ZIP last, so the
  // code itself is set after many other fields.
  for (const auto& [column, text] : typed) window.SetValue(column, text);
  window.SaveClick();
  EXPECT_EQ(window.EditStateText(), "normal");
  EXPECT_TRUE(fakes_.Boxes.Texts().empty());
  for (const auto& [column, text] : typed) {
    // A column name cannot be a bound parameter, so it is joined into the text; the Thai code is
    // bound as :p1.
    const std::string sql = "select " + column + " from customer where cust_no = :p1";
    if (column == "CUST_DISC" || column == "CUST_TYPE") continue;
    EXPECT_EQ(file_.Value(sql, {"ก001"}), text) << column;
  }
  EXPECT_EQ(file_.Value("select cust_type from customer"), "3");
  // Ten times the discount tells 2.5 (25) from a value rounded to 2 or 3 on the way (20 or 30).
  EXPECT_EQ(file_.Value("select cust_disc * 10 from customer"), "25");
  // These columns exist in the table but have no editor among the 22, so the insert must leave
  // them empty.
  for (const char* untouched : {"CUST_FLAG", "CUST_HEAD", "CUST_ATTN", "CUST_ADD3", "CUST_GROUP"})
    EXPECT_EQ(file_.Value(std::string("select ") + untouched + " from customer"), "") << untouched;

  // A second window reads every column back into its editor.
  TRef_Cust_Sql again(Settings());
  again.onActivated();
  for (const auto& [column, text] : typed) EXPECT_EQ(again.Value(column), text) << column;
  // The label beside the type code is filled from the type's name, so showing a stored member has
  // to refresh it too.
  EXPECT_EQ(again.TypeName->text(), QStringLiteral("ประเภท 3"));
}

// The end date counts as the last valid day. With today at 15/01/2567, A1 ending that day is
// valid, A2 ending on the 14th is ended, and A3 without a date is treated as ended.
TEST_F(MemberRegisterTest, TheLampShowsTodayValidAndYesterdayOrNoEndDateEnded) {
  AddMember("A1", "today", "15/01/2567");
  AddMember("A2", "yesterday", "14/01/2567");
  AddMember("A3", "no end", "");
  TRef_Cust_Sql window(Settings());
  window.onActivated();
  EXPECT_EQ(window.Value("CUST_NO"), "A1");
  EXPECT_FALSE(window.LampEnded());
  window.Navigator->BtnClick(TDbNavigator::TButton::kNext);
  EXPECT_EQ(window.Value("CUST_NO"), "A2");
  EXPECT_TRUE(window.LampEnded());
  // An expired date lights the lamp without a message. Checking this before moving on proves that
  // the single box found at the end belongs to A3's empty date.
  EXPECT_TRUE(fakes_.Boxes.Texts().empty());
  window.Navigator->BtnClick(TDbNavigator::TButton::kNext);
  EXPECT_EQ(window.Value("CUST_NO"), "A3");
  EXPECT_TRUE(window.LampEnded());
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(kMsgDateIncomplete)});
}

// A duplicate can be caught at two moments: when the user leaves the code field, and when the
// database refuses the insert. The second is needed because a code can be taken between the two.
TEST_F(MemberRegisterTest, ADuplicateCodeDisablesSaveAndOneInsertedMeanwhileFailsTheSave) {
  AddMember("M001", "first");
  TRef_Cust_Sql window(Settings());
  window.onActivated();
  window.AddButton->click();
  window.SetValue("CUST_NO", "M001");
  window.CodeExit();
  EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(kMsgDuplicateCode)});
  EXPECT_FALSE(window.SaveButton->isEnabled());
  // M002 is still free at this point, so leaving the field enables Save again.
  window.SetValue("CUST_NO", "M002");
  window.CodeExit();
  EXPECT_TRUE(window.SaveButton->isEnabled());

  // This row arrives after CodeExit() has passed M002, so only the insert itself can find the
  // clash.
  AddMember("M002", "another workstation");
  window.SetValue("CUST_NAME", QStringLiteral("ของเรา"));
  window.SaveClick();
  EXPECT_EQ(fakes_.Boxes.Texts().back(), QString::fromUtf8(kMsgSaveFailed));
  // A failed save keeps the window in the add state with what was typed, so the user can correct
  // the code and try again.
  EXPECT_EQ(window.EditStateText(), "add");
  // One row under the other workstation's name shows that the failed save neither added a second
  // row nor overwrote the first.
  EXPECT_EQ(file_.Value("select count(*) from customer where cust_no = 'M002'"), "1");
  EXPECT_EQ(file_.Value("select cust_name from customer where cust_no = 'M002'"),
            "another workstation");
  // Corrected, the same edit saves.
  window.SetValue("CUST_NO", "M003");
  window.SaveClick();
  EXPECT_EQ(window.EditStateText(), "normal");
  EXPECT_EQ(window.Value("CUST_NO"), "M003");
}

// Each of the first three codes is held by one row in a different table, and B4 by none. The
// refusal must come from any one of those tables alone. The apostrophe in B'1 would break a
// statement that joined the code into its text unescaped.
TEST_F(MemberRegisterTest, ACodeInUseIsNeitherChangedNorDeleted) {
  struct Case {
    std::string code, holder;  // the statement that makes the code carried ("" none)
    bool refused;
  };
  const Case cases[] = {
      {"B'1", "insert into bank (cust_no, amount, fg_tran) values (:p1, 10, '0')", true},
      {"B2", "insert into invoice (inv_no, cust_no) values ('INV1', :p1)", true},
      {"B3", "insert into Quotation (inv_no, cust_no) values ('QUO1', :p1)", true},
      {"B4", "", false}};
  for (const Case& c : cases) {
    AddMember(c.code, "member " + c.code);
    if (!c.holder.empty()) file_.Exec(c.holder, {c.code});
  }
  fakes_.Boxes.Answers.assign(50, TMsgAnswer::kYes);  // every box takes one
  TRef_Cust_Sql window(Settings());
  window.onActivated();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // FindCode() only positions the model; ShowMember() then fills the editors and must follow it,
    // or the edit would start from the member shown before.
    ASSERT_TRUE(window.Model().FindCode(QString::fromStdString(c.code)));
    window.ShowMember();
    // The box count before the edit lets the check below demand exactly one new box for a refusal.
    const size_t shown = fakes_.Boxes.Log.size();
    window.EditClick();
    window.SetValue("CUST_NO", QString::fromStdString(c.code) + "X");
    window.SaveClick();
    // Traced for B2: the change to B2X is refused, the window stays in edit and B2 keeps its row.
    // For B4 the save goes through, so no row is left under the old code.
    EXPECT_EQ(window.EditStateText(), c.refused ? "edit" : "normal");
    EXPECT_EQ(file_.Value("select count(*) from customer where cust_no = :p1", {c.code}),
              c.refused ? "1" : "0");
    if (c.refused) {
      ASSERT_EQ(fakes_.Boxes.Log.size(), shown + 1);
      EXPECT_TRUE(fakes_.Boxes.Log.back().text.contains(QStringLiteral("ไม่สามารถเปลี่ยนรหัสหรือลบได้")));
      // The refused edit has to be abandoned before the delete is tried as a separate action.
      window.CancelClick();
      window.DeleteClick();
      EXPECT_EQ(file_.Value("select count(*) from customer where cust_no = :p1", {c.code}), "1");
      EXPECT_TRUE(fakes_.Boxes.Log.back().text.contains(QStringLiteral("ไม่สามารถเปลี่ยนรหัสหรือลบได้")));
    } else {
      // B4 is now stored as B4X, so the delete looks it up under the new code.
      ASSERT_TRUE(window.Model().FindCode(QString::fromStdString(c.code + "X")));
      window.ShowMember();
      window.DeleteClick();
      EXPECT_EQ(file_.Value("select count(*) from customer where cust_no = :p1", {c.code + "X"}),
                "0");
    }
  }
  // A carried code still takes edits of its other fields.
  ASSERT_TRUE(window.Model().FindCode("B2"));
  window.ShowMember();
  window.EditClick();
  // The code stays B2 here, so the invoice that holds it does not stand in the way of the save.
  window.SetValue("CUST_NAME", QStringLiteral("ชื่อใหม่"));
  window.SaveClick();
  EXPECT_EQ(file_.Value("select cust_name from customer where cust_no = 'B2'"),
            QStringLiteral("ชื่อใหม่"));
  EXPECT_EQ(file_.Value("select count(*) from bank"), "1");
}

TEST_F(MemberRegisterTest, AMissingPhotoOrAPathInTheCodeGivesThePlaceholderInSixPlaces) {
  AddMember("../x", "path");
  AddMember("P1", "photo");
  AddMember("P2", "no photo");
  AddMember("P\\3", "separator");
  const QImage photo = Filled(Qt::red);
  const QImage placeholder = Filled(Qt::gray);
  fakes_.Images.Images[Picture("P1.jpg")] = photo;
  fakes_.Images.Images[Picture("temp.jpg")] = placeholder;
  fakes_.Images.Images[Picture("../x.jpg")] = photo;  // readable, but outside the folder
  TRef_Cust_Sql window(Settings());
  window.onActivated();
  struct Case {
    QString code;
    bool found;
  };
  for (const Case& c :
       {Case{"../x", false}, Case{"P1", true}, Case{"P2", false}, Case{"P\\3", false}}) {
    SCOPED_TRACE(c.code.toStdString());
    ASSERT_TRUE(window.Model().FindCode(c.code));
    // Cleared after FindCode() and just before ShowMember(), so the counts below cover this member
    // only.
    fakes_.Images.Loaded.clear();
    window.ShowMember();
    EXPECT_EQ(window.PictureName->text(), c.found ? c.code + ".jpg" : QString::fromUtf8(kMsgNoPicture));
    for (const QImage& place : window.Pictures()) EXPECT_EQ(place, c.found ? photo : placeholder);
    const bool safe = !c.code.contains('/') && !c.code.contains('\\');
    // Loaded also records attempts that found nothing. P1.jpg is loaded six times, once for each
    // place. P2.jpg is tried once, then temp.jpg is loaded six times. A code containing a slash or
    // backslash must not be tried as a file name at all, hence 0.
    EXPECT_EQ(fakes_.Images.Loaded.count(Picture(c.code + ".jpg")), safe ? (c.found ? 6 : 1) : 0);
    EXPECT_EQ(fakes_.Images.Loaded.count(Picture("temp.jpg")), c.found ? 0 : 6);
  }
}

TEST_F(MemberRegisterTest, SearchFindsACodeIgnoringCaseOrANameByItsBeginning) {
  AddMember("AB1", "สมศรี");
  AddMember("CD2", "สมชาย");
  AddMember("EF3", "มานี");
  TRef_Cust_Sql window(Settings());
  window.onActivated();
  struct Case {
    int by;  // 0 code, 1 name
    QString entry, found;
  };
  // The order matters, as the last two entries find nothing and must leave CD2 from the third in
  // place. "zz" is no code, and "ชาย" stands inside สมชาย but not at its beginning. "สมช" must
  // also pass over สมศรี, which shares only the first two letters.
  for (const Case& c : {Case{0, "cd2", "CD2"}, Case{1, QStringLiteral("มา"), "EF3"},
                        Case{1, QStringLiteral("สมช"), "CD2"}, Case{0, "zz", "CD2"},
                        Case{1, QStringLiteral("ชาย"), "CD2"}}) {
    window.SearchClick();
    EXPECT_TRUE(window.SearchPanel->isVisibleTo(&window));
    window.SearchBy->button(c.by)->click();
    window.SearchEntry->setText(c.entry);
    window.SearchReturn();
    // The panel closes whether or not the search found a member.
    EXPECT_FALSE(window.SearchPanel->isVisibleTo(&window));
    EXPECT_EQ(window.Value("CUST_NO"), c.found) << c.entry.toStdString();
  }
}

TEST_F(MemberRegisterTest, EmptyLookupTablesAreReportedAtTheFirstActivation) {
  file_.Exec("delete from cust_sex");
  file_.Exec("delete from cust_status");
  TRef_Cust_Sql window(Settings());
  window.onActivated();
  // The second activation must not repeat the messages, so the list below holds each of the two
  // once.
  window.onActivated();
  EXPECT_EQ(fakes_.Boxes.Texts(), (std::vector<QString>{QString::fromUtf8(kMsgNoSexTable),
                                                        QString::fromUtf8(kMsgNoStatusTable)}));
  EXPECT_EQ(static_cast<QComboBox*>(window.Field("CUST_SEX"))->count(), 0);
}

// Records what the window hands over. Order stores the number of parties at each UpdateDueDate()
// call, so {1} proves that TakeParty() came first, while {0} would mean the reverse.
class FakePickTarget : public IPartyPickTarget {
 public:
  void TakeParty(const TPickedParty& party) override { Parties.push_back(party); }
  void UpdateDueDate() override { Order.push_back(Parties.size()); }
  std::vector<TPickedParty> Parties;
  std::vector<size_t> Order;  // parties taken when UpdateDueDate ran
};

// Sets the pick mode and installs the target before the test body makes its window. The former
// target is kept and put back by the destructor, because target_ dies with the fixture and must
// not stay registered.
class MemberPickTest : public TMemberFolderTest {
 protected:
  MemberPickTest() {
    AddMember("C1", "first");
    file_.Exec(
        "update customer set cust_card = '111', cust_add1 = :p1, cust_cre = :p2, "
        "cust_disc = 5 where cust_no = 'C1'",
        {"ที่อยู่", "30 ว."});
    AppState().MemberPickMode = "1";
    previous_ = SetMemberPickTarget(&target_);
  }
  ~MemberPickTest() override { SetMemberPickTarget(previous_); }

  FakePickTarget target_;
  IPartyPickTarget* previous_ = nullptr;
};

TEST_F(MemberPickTest, ClosingHandsTheStoredRowAndUpdatesTheDueDate) {
  TRef_Cust_Sql window(Settings());
  window.onActivated();
  EXPECT_EQ(window.CloseButton->text(), QStringLiteral("กลับใช้ข้อมูลนี้"));
  window.SetValue("CUST_CARD", "999");  // typed, never saved
  window.CloseButton->click();
  ASSERT_EQ(target_.Parties.size(), 1u);
  const TPickedParty& party = target_.Parties[0];
  EXPECT_EQ(party.CustNo, "C1");
  // The stored 111 and not the typed 999 is handed over, so the party is built from the row and
  // not from the editors.
  EXPECT_EQ(party.CustCard, "111");
  // The party carries its Thai text as code page 874 bytes, which are decoded before the
  // comparison.
  EXPECT_EQ(FromCp874(party.Add1), QStringLiteral("ที่อยู่"));
  EXPECT_EQ(FromCp874(party.Cre), QStringLiteral("30 ว."));
  EXPECT_EQ(party.Disc, "5");
  EXPECT_EQ(target_.Order, std::vector<size_t>{1});
  // Closing uses up the pick mode, so a member window opened later does not start in it.
  EXPECT_EQ(AppState().MemberPickMode, "0");
}

TEST_F(MemberPickTest, NothingIsHandedBackAfterACancelOrWithTheTargetGone) {
  {
    TRef_Cust_Sql window(Settings());
    window.onActivated();
    window.EditClick();
    // A cancelled edit gives up the pick: the close that follows hands nothing over but still
    // resets the mode.
    window.CancelClick();
    window.close();
    EXPECT_EQ(AppState().MemberPickMode, "0");
  }
  AppState().MemberPickMode = "1";
  {
    TRef_Cust_Sql window(Settings());
    window.onActivated();
    SetMemberPickTarget(nullptr);  // the sales window closed meanwhile
    FakePickTarget other;
    // A target that merely happens to be installed at closing time must not receive the member;
    // the window was opened for target_.
    SetMemberPickTarget(&other);  // and another opened
    window.close();
    EXPECT_TRUE(other.Parties.empty());
    // other is destroyed at the end of this block, before window, so the registration is moved off
    // it first.
    SetMemberPickTarget(&target_);
  }
  EXPECT_TRUE(target_.Parties.empty());
  EXPECT_TRUE(target_.Order.empty());
  EXPECT_EQ(AppState().MemberPickMode, "0");
}

}  // namespace
}  // namespace sdb::app
