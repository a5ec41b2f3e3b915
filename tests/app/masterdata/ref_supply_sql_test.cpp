// Labels: suppliers
// The supplier register on a real data file: the credit-term check, a new supplier's defaults,
// a duplicate code, a code change refused while purchases carry it (and by the database onto
// another's code), the delete of a used supplier, the search, the envelope's sender line, and
// the picker's hand-back to a fake purchase window.
#include "app/masterdata/ref_supply_sql.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <iterator>

#include "app/platform/db_navigator.h"
#include "app/platform/report/report_sink.h"
#include "app/registers/register_messages.h"
#include "tests/app/members/member_test_util.h"

namespace sdb::app {
namespace {

using testing::TMemberFolderTest;

// Checks the supplier window in its two roles, as a register that edits the supply table and as a
// picker that gives the shown supplier to another window. The register tests put suppliers in,
// drive the handlers and read the table back. The picker tests reuse that set-up and add shared
// state that must be in place before a window is made: the pick mode in AppState and the
// registered target. Closing a window in pick mode sets the mode back to 0, so a further pick has
// to set it to 1 again.
class SupplierRegisterTest : public TMemberFolderTest {
 protected:
  // Discount 2.5, card 123 and zip 10110 are the same for each supplier added here, and the edit,
  // envelope and picker checks expect them.
  void AddSupplier(const std::string& code, const std::string& name,
                   const std::string& cre = "30 ว.") {
    file_.Exec(
        "insert into supply (cust_no, cust_name, cust_add1, cust_add4, cust_zip, cust_cre, "
        "cust_disc, cust_card) values (:p1, :p2, :p3, :p4, '10110', :p5, 2.5, '123')",
        {code, name, "ถนน " + name, "กรุงเทพฯ", cre});
  }
  QString Supply(const std::string& column, const std::string& code) {
    return file_.Value("select " + column + " from supply where cust_no = :p1", {code});
  }
};

TEST_F(SupplierRegisterTest, ANewSupplierSavesWithCashAndNoDiscountOnlyWithAListedCreditTerm) {
  TRef_Supply_Sql window(Settings());
  window.onActivated();
  EXPECT_EQ(window.windowTitle(), QStringLiteral(" ทะเบียนผู้ขาย"));
  EXPECT_EQ(window.CloseButton->text(), QStringLiteral("เลิก"));
  window.AddButton->click();
  EXPECT_EQ(window.EditStateText(), "add");
  EXPECT_EQ(window.Value("CUST_CRE"), QStringLiteral("สด"));
  EXPECT_EQ(window.Value("CUST_DISC"), "0");
  EXPECT_FALSE(window.AddButton->isEnabled());
  EXPECT_FALSE(window.Navigator->isEnabled());

  struct Case {
    const char* code;
    const char* cre;
    const char* message;  // "" when saved
  };
  // The credit term must match a listed text exactly: 30 ว. passes, while 30 วัน and an empty term
  // are refused. The first case has a good term, so its message can only come from the empty code.
  const Case cases[] = {
      {"", "สด", kMsgNoCustomerCode},
      {"s01", "30 วัน", kMsgBadCredit},
      {"s01", "", kMsgBadCredit},
      {"s01", "30 ว.", ""},
  };
  window.SetValue("CUST_NAME", QStringLiteral("บริษัท ผู้ขาย จำกัด"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cre);
    fakes_.Boxes.Log.clear();
    window.SetValue("CUST_NO", QString::fromUtf8(c.code));
    window.SetValue("CUST_CRE", QString::fromUtf8(c.cre));
    window.SaveClick();
    if (*c.message != 0) {
      EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(c.message)});
      EXPECT_EQ(window.EditStateText(), "add");
      EXPECT_EQ(file_.Value("select count(*) from supply"), "0");
    } else {
      EXPECT_TRUE(fakes_.Boxes.Texts().empty());
      EXPECT_EQ(window.EditStateText(), "normal");
    }
  }
  EXPECT_EQ(Supply("cust_cre", "s01"), QStringLiteral("30 ว."));
  EXPECT_EQ(Supply("cust_disc", "s01"), "0");
  EXPECT_EQ(Supply("cust_name", "s01"), QStringLiteral("บริษัท ผู้ขาย จำกัด"));
  EXPECT_EQ(window.Value("CUST_NO"), "s01");
  EXPECT_TRUE(window.AddButton->isEnabled());

  // The same code again: refused on leaving the field, save off until another code passes.
  window.AddButton->click();
  window.SetValue("CUST_NO", "s01");
  window.CodeExit();
  EXPECT_EQ(fakes_.Boxes.Texts().back(), QString::fromUtf8(kMsgDuplicateCode));
  EXPECT_FALSE(window.SaveButton->isEnabled());
  window.SetValue("CUST_NO", "s02");
  window.CodeExit();
  EXPECT_TRUE(window.SaveButton->isEnabled());
  window.CancelClick();
  EXPECT_EQ(fakes_.Boxes.Texts().back(), QString::fromUtf8(kMsgCancelled));
  EXPECT_EQ(window.EditStateText(), "normal");
  EXPECT_EQ(file_.Value("select count(*) from supply"), "1");
}

// Two different guards are at work. The register itself looks for purchases and purchase orders
// with the old code and says which it found; a new code that another supplier already has is left
// to the database and ends in the general failed save.
TEST_F(SupplierRegisterTest, ACodeChangeIsRefusedWhilePurchasesCarryItOrAnotherHasTheCode) {
  AddSupplier("A1", "on a purchase");
  AddSupplier("A2", "on a purchase order");
  AddSupplier("A3", "unused");
  AddSupplier("A4", "another");
  file_.Exec("insert into order0 (inv_no, cust_no) values ('ABCD3000001', 'A1')");
  file_.Exec("insert into Tmpord (inv_no, cust_no) values ('TORD5000001', 'A2')");
  TRef_Supply_Sql window(Settings());
  window.onActivated();
  struct Case {
    const char* code;
    const char* new_code;
    const char* message;  // "" when changed
  };
  const Case cases[] = {
      {"A1", "B1", "ผู้ขายนี้มีเอกสารซื้อ ไม่สามารถเปลี่ยนรหัสได้"},
      {"A2", "B2", "ผู้ขายนี้มีใบสั่งซื้อ ไม่สามารถเปลี่ยนรหัสได้"},
      {"A3", "A4", kMsgSaveFailed},  // the database's unique code
      {"A3", "B3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + std::string(" -> ") + c.new_code);
    ASSERT_TRUE(window.Model().FindCode(c.code));
    window.EditClick();
    window.SetValue("CUST_NO", c.new_code);
    window.SetValue("CUST_NAME", "renamed");
    fakes_.Boxes.Log.clear();
    window.SaveClick();
    if (*c.message != 0) {
      EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(c.message)});
      EXPECT_EQ(window.EditStateText(), "edit");
      EXPECT_EQ(window.Value("CUST_NO"), c.new_code);  // the typed values stay
      // The name was changed in the same edit, so it shows that nothing of a refused save was
      // written.
      EXPECT_NE(Supply("cust_name", c.code), "renamed");
      window.CancelClick();
    } else {
      EXPECT_TRUE(fakes_.Boxes.Texts().empty());
      EXPECT_EQ(Supply("cust_name", c.new_code), "renamed");
      EXPECT_EQ(Supply("cust_disc", c.new_code), "2.5");  // an edit leaves the discount
      EXPECT_EQ(window.Value("CUST_NO"), c.new_code);     // on the edited row, at its new place
    }
  }

  // A supplier on purchases may still be deleted: the documents keep their copies.
  fakes_.Boxes.Answers.assign(1, TMsgAnswer::kYes);
  ASSERT_TRUE(window.Model().FindCode("a1"));  // found ignoring case
  window.DeleteClick();
  EXPECT_EQ(Supply("cust_no", "A1"), "<none>");
  EXPECT_EQ(window.Value("CUST_NO"), "B3");  // the last row
}

// By code the case of the letters is ignored, so k3 finds K3. By name the text is a prefix whose
// case counts, so Beta finds Beta one, the first of two, and beta finds nothing.
TEST_F(SupplierRegisterTest, SearchByCodeIgnoresCaseAndByNameTakesAPrefixWithEnterOrOk) {
  AddSupplier("K1", "Alpha");
  AddSupplier("K2", "Beta one");
  AddSupplier("K3", "Beta two");
  TRef_Supply_Sql window(Settings());
  window.onActivated();
  window.SearchClick();
  EXPECT_TRUE(window.SearchPanel->isVisibleTo(&window));
  EXPECT_EQ(window.SearchBy->currentText(), QStringLiteral("ชื่อ"));
  EXPECT_EQ(window.SearchPrompt->text(), QStringLiteral("ชื่อที่ต้องการค้นหา"));
  window.SearchEntry->setText("Beta");
  window.SearchOk->click();
  EXPECT_EQ(window.Value("CUST_NO"), "K2");
  EXPECT_FALSE(window.SearchPanel->isVisibleTo(&window));

  window.SearchClick();
  window.SearchBy->setCurrentIndex(0);
  window.SearchByChanged();
  EXPECT_EQ(window.SearchPrompt->text(), QStringLiteral("รหัสที่ต้องการค้นหา"));
  window.SearchEntry->setText("k3");
  window.SearchReturn();
  EXPECT_EQ(window.Value("CUST_NO"), "K3");
  window.SearchClick();
  window.SearchEntry->setText("beta");  // case counts for names: no move
  window.SearchReturn();
  EXPECT_EQ(window.Value("CUST_NO"), "K3");
  window.SearchClick();
  // The row counts from 0. A click in the grid fills in the name and moves the window at once,
  // with no Enter or OK.
  window.SearchGridClicked(0);
  EXPECT_EQ(window.SearchEntry->text(), "Alpha");
  EXPECT_EQ(window.Value("CUST_NO"), "K1");
}

TEST_F(SupplierRegisterTest, EnterWalksTheFieldsAndFromTheGradeToSaveOnlyWhileEditing) {
  AddSupplier("F1", "first");
  TRef_Supply_Sql window(Settings());
  // Qt reports focus only for widgets in the active window, so the window must be shown and made
  // active before the hasFocus checks.
  window.show();
  QApplication::setActiveWindow(&window);
  window.onActivated();
  const char* chain[] = {"CUST_NO",  "CUST_NAME", "CUST_ADD1", "CUST_ADD2", "CUST_ADD4",
                         "CUST_ZIP", "CUST_TEL",  "CUST_FAX",  "CUST_CRE",  "CUST_GROUP"};
  // A combo box takes its Enter through its line edit, so the signal is sent from there; this
  // needs an editable box, as lineEdit is null otherwise.
  auto enter = [&window](const char* column) {
    QWidget* field = window.Field(column);
    if (auto* box = qobject_cast<QComboBox*>(field)) field = box->lineEdit();
    emit static_cast<QLineEdit*>(field)->returnPressed();
  };
  window.AddButton->click();
  for (size_t i = 0; i + 1 < std::size(chain); ++i) {
    enter(chain[i]);
    EXPECT_TRUE(window.Field(chain[i + 1])->hasFocus()) << chain[i];
  }
  enter("CUST_GROUP");
  EXPECT_TRUE(window.SaveButton->hasFocus());
  window.CancelClick();
  // Outside add and edit, Enter on the last field leaves the focus where it is instead of passing
  // it to Save.
  window.Field("CUST_GROUP")->setFocus();
  enter("CUST_GROUP");
  EXPECT_TRUE(window.Field("CUST_GROUP")->hasFocus());
}

// The sender line joins the address parts and the zip with blanks and is not trimmed, so an empty
// first part leaves a leading blank. The sender name is trimmed: the stored name has a blank on
// both sides and prints without them.
TEST_F(SupplierRegisterTest, TheEnvelopeAddressesTheSupplierAndItsSenderLineKeepsABlankAdd1) {
  AddSupplier("E1", "ร้านค้า");
  struct Case {
    const char* add1;
    const char* sender;
  };
  const Case cases[] = {{"", " ถนนสอง กรุงเทพฯ 10200"}, {"เลขที่ 1", "เลขที่ 1 ถนนสอง กรุงเทพฯ 10200"}};
  TRecordingReportSink sink;
  fakes_.Services.ReportSink = &sink;
  TRef_Supply_Sql window(Settings());
  window.onActivated();
  for (const Case& c : cases) {
    // The sender is changed while the window is open, so each click must read it again rather than
    // use what was there when the window opened.
    file_.Exec(
        "update tovansys set of_name = :p1, of_add1 = :p2, of_add2 = :p3, of_add4 = :p4, "
        "of_zip = '10200'",
        {" ชมรม ", c.add1, "ถนนสอง", "กรุงเทพฯ"});
    window.EnvelopeClick();
    const TReportPageModel& pages = sink.Runs.back().Pages;
    EXPECT_EQ(pages.AllTexts("SenderAddress"), std::vector<QString>{QString::fromUtf8(c.sender)});
    EXPECT_EQ(pages.AllTexts("SenderName"), std::vector<QString>{QStringLiteral("ชมรม")});
    EXPECT_EQ(pages.AllTexts("Addressee"), std::vector<QString>{QStringLiteral("ร้านค้า")});
    EXPECT_EQ(pages.AllTexts("Address1"), std::vector<QString>{QStringLiteral("ถนน ร้านค้า")});
    EXPECT_EQ(pages.AllTexts("Address3"), std::vector<QString>{QStringLiteral("กรุงเทพฯ 10110")});
  }
}

// Stands in for the purchase window and keeps the parties it was given and the number of due date
// updates, so a test can tell no hand-back from one or from a repeated one.
class FakePurchaseWindow : public IPartyPickTarget {
 public:
  void TakeParty(const TPickedParty& party) override { Parties.push_back(party); }
  void UpdateDueDate() override { ++DueDateUpdates; }
  std::vector<TPickedParty> Parties;
  int DueDateUpdates = 0;
};

class SupplierPickTest : public SupplierRegisterTest {
 protected:
  // Mode and target are set before a test makes its window. P2 gets its own credit term so that a
  // hand-back of the wrong row would show.
  SupplierPickTest() {
    AddSupplier("P1", "first");
    AddSupplier("P2", "second", "1 ด.");
    AppState().SupplierPickMode = "1";
    previous_ = SetSupplierPickTarget(&target_);
  }
  // target_ goes with the fixture, so the earlier target is put back before its address becomes
  // stale.
  ~SupplierPickTest() override { SetSupplierPickTarget(previous_); }

  FakePurchaseWindow target_;
  IPartyPickTarget* previous_ = nullptr;
};

TEST_F(SupplierPickTest, ClosingHandsBackTheShownRowAndUpdatesTheDueDate) {
  {
    TRef_Supply_Sql window(Settings());
    window.onActivated();
    EXPECT_EQ(window.CloseButton->text(), QStringLiteral("กลับใช้ข้อมูลนี้"));
    window.Navigator->BtnClick(TDbNavigator::TButton::kNext);
    window.close();  // closed without choosing: the row shown goes back
    EXPECT_EQ(AppState().SupplierPickMode, "0");
  }
  ASSERT_EQ(target_.Parties.size(), 1u);
  EXPECT_EQ(target_.DueDateUpdates, 1);
  const TPickedParty& party = target_.Parties[0];
  EXPECT_EQ(party.CustNo, "P2");
  EXPECT_EQ(party.CustName, "second");
  // The party carries its text in code page 874, so the expected Thai term is converted before
  // comparing.
  EXPECT_EQ(party.Cre, ToCp874(QStringLiteral("1 ด.")));
  EXPECT_EQ(party.Disc, "2.5");
  EXPECT_EQ(party.CustCard, "123");
  EXPECT_EQ(party.Zip, "10110");

  // A supplier added in the picker goes back with the discount "0".
  AppState().SupplierPickMode = "1";
  {
    TRef_Supply_Sql window(Settings());
    window.onActivated();
    window.AddButton->click();
    window.SetValue("CUST_NO", "P3");
    // Only the code was typed; the discount 0 comes from adding, and the saved row is the one
    // shown when the window closes.
    window.SaveClick();
    window.CloseClick();
  }
  ASSERT_EQ(target_.Parties.size(), 2u);
  EXPECT_EQ(target_.Parties[1].CustNo, "P3");
  EXPECT_EQ(target_.Parties[1].Disc, "0");
  EXPECT_EQ(target_.DueDateUpdates, 2);
}

TEST_F(SupplierPickTest, NothingIsHandedBackAfterACancelWithTheTargetGoneOrOutsidePickMode) {
  {
    TRef_Supply_Sql window(Settings());
    window.onActivated();
    window.EditClick();
    // A cancel ends the pick for this window: its mode turns to 0, so the close that follows
    // passes nothing on.
    window.CancelClick();
    EXPECT_EQ(window.PickMode(), "0");
    window.close();
  }
  AppState().SupplierPickMode = "1";
  {
    TRef_Supply_Sql window(Settings());
    window.onActivated();
    // The row may go only to the target that was there when the window opened. With another one
    // registered by the time it closes, neither of them gets it.
    SetSupplierPickTarget(nullptr);  // the purchase window closed meanwhile
    FakePurchaseWindow other;
    SetSupplierPickTarget(&other);  // and another opened
    window.close();
    EXPECT_TRUE(other.Parties.empty());
    // other ends with this block, so target_ is registered again before that.
    SetSupplierPickTarget(&target_);
  }
  AppState().SupplierPickMode = "0";
  {
    TRef_Supply_Sql window(Settings());
    window.onActivated();
    window.close();
  }
  EXPECT_TRUE(target_.Parties.empty());
  EXPECT_EQ(target_.DueDateUpdates, 0);
  EXPECT_EQ(AppState().SupplierPickMode, "0");
}

}  // namespace
}  // namespace sdb::app
