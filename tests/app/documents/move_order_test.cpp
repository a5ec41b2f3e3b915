// Labels: receiving
// The receive window Tmove_order on the sales window tests' data folder plus suppliers and
// purchase orders: the orders listed per mode, the received header column by column, the copied
// lines, the order left as it was, receiving twice, the stock received, an order without lines
// or without its supplier, a failure inside the save rolled back whole, the number taken inside
// the save, the success told only after the commit, another workstation holding the line
// table, the search's orderings, the business picture and the menu command.
#include "app/documents/move_order.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/documents/core/credit_note.h"
#include "app/documents/document_window_messages.h"
#include "app/platform/save_retry.h"
#include "app/platform/window_database.h"
#include "engine/access/database.h"
#include "app/shell/main_window.h"
#include "app/shell/ruvifunc.h"
#include "app/shell/window_registry.h"
#include "engine/access/field.h"
#include "engine/access/query/query.h"
#include "tests/app/documents/mobile_test_util.h"
#include "tests/app/platform/child_workstation.h"

namespace sdb::app {
namespace {

using testing::U;

const QString kNoOrder = U(kMsgNoOrder);
const QString kPressSave = U(kMsgPressSave);
const QString kNoParty = U(kMsgNoMember);
const QString kLocked = QString::fromUtf8(kMsgLocked);

// Joins the fixed message parts around the kind and the number, so a comparison with it checks
// both at once.
QString Received(const char* kind, const char* number) {
  return U(kMsgReceivedStart) + U(kind) + U(kMsgReceivedNumber) + U(number) + U(kMsgReceivedEnd);
}
// The kind named in the success text of mode 3; a mode 4 receive names the VAT kind instead.
constexpr const char* kFlat = "ใบซื้อ-นำเข้า โดยภาษีเหมาจ่าย";

using TRows = std::vector<std::vector<std::string>>;

// The base constructor runs first, so P1's stock rows and the staff are already in the data folder
// when suppliers and orders are added. Two orders are numbered TORD5 and one TORD6, and that digit
// decides which mode lists them.
class TMoveOrderTest : public testing::TMobileTest {
 protected:
  TMoveOrderTest() {
    // The prefixes show up in the issued numbers: prefix, mode digit, six-digit running number, as
    // in PURN3000001 or PURV4000001.
    Settings("prefix3 = 'PURN', prefix4 = 'PURV', have_vat = '0', type_vat = '0'");
    // The discount of 15 differs from the 50 stored on this supplier's order, so a test can tell
    // which of the two a box or a saved column took.
    file_.Exec("insert into supply (cust_no, cust_name, cust_cre, cust_disc, cust_add1) values "
               "('S1', :p1, :p2, 15, :p3)",
               {"ผู้ขายหนึ่ง", "30 ว.", "ถนนผู้ขาย"});
    file_.Exec("insert into supply (cust_no, cust_name, cust_cre, cust_disc) values ('S2', :p1, :p2, 5)",
               {"ผู้ขายสอง", "สด"});
    // A flat-rate order with two lines whose stored totals are stale, one without lines, and a
    // VAT order.  Its staff number and name do not belong together.
    file_.Exec("insert into tmpord (inv_no, of_no, ret_no, ref_bill, p_bill, inv_type, inv_date, inv_time, "
               "warn_date, ret_date, cust_no, cust_name, sale_no, sale_name, ref_order, tax_rate, total, "
               "discount, tax, sum_total, due_date, get_bill, fg_bill, get_money, fg_money, money_ok, fg_ok, "
               "cust_cre, cust_disc, earn, fp, fg_end, fg_bye) values ('TORD5000001', 'A1', 'R1', 'RB1', "
               "'XXX', '5', '01/02/2567', '08:00:00', '01/03/2567', '02/03/2567', 'S1', :p1, '00001', :p2, "
               "'REF-1', 0, 999, 50, 0, 949, '02/03/2567', 'GB', 1, 'GM', 1, 'MO', 2, :p3, 50, 3, 'F', "
               "'E', 'B')",
               {"ผู้ขายหนึ่ง", "สมศรี", "30 ว."});
    // With the P2 line below, the line totals are 180 + 50 = 230, while the order's header says
    // 999. A saved total of 230 can therefore only have come from the lines.
    file_.Exec("insert into tmpord1 (inv_no, cust_no, pro_no, pro_name, attrib, attrib2, pro_qty, pro_unit, "
               "unit_price, earn, warn_date, discount, v_status, price, s_price, fg_bill, p_bill, tax_rate, "
               "tax, total, cut_stock, stk_post) values ('TORD5000001', 'S1', 'P1', :p1, 'SN1', 'D2', 2, "
               ":p2, 100, 1, :p3, 10, '0', 180, 95, 0, 'LP1', 7, 0, 180, '1', 0)",
               {"สินค้านับ", "ชิ้น", "1 ด."});
    file_.Exec("insert into tmpord1 (inv_no, cust_no, pro_no, pro_name, pro_qty, unit_price, earn, discount, "
               "v_status, price, s_price, fg_bill, tax_rate, tax, total, cut_stock, stk_post) values "
               "('TORD5000001', 'S1', 'P2', :p1, 1, 50, 1, 0, '0', 50, 0, 0, 0, 0, 50, '0', 0)",
               {"บริการ"});
    // A discount of 30 on an order with nothing to deduct it from: 0 - 30 would be negative, which
    // the saved sum_total must not be.
    file_.Exec("insert into tmpord (inv_no, inv_date, cust_no, cust_name, sale_no, sale_name, cust_cre, "
               "discount, cust_disc) values ('TORD5000002', '03/02/2567', 'S1', :p1, '00002', :p2, :p3, 30, 30)",
               {"ผู้ขายหนึ่ง", "สมศรี", "สด"});
    file_.Exec("insert into tmpord (inv_no, inv_date, cust_no, cust_name, sale_no, sale_name, cust_cre) "
               "values ('TORD6000001', '04/02/2567', 'S1', :p1, '00002', :p2, :p3)",
               {"ผู้ขายหนึ่ง", "สมศรี", "สด"});
    // Two at 107 make 214 with the 7 per cent tax included: 214 x 7 / 107 = 14 tax, leaving 200
    // net. The stk_post of 3 differs from the 2 expected on a purchase line, so a plain copy would
    // be noticed.
    file_.Exec("insert into tmpord1 (inv_no, cust_no, pro_no, pro_qty, unit_price, tax_rate, price, tax, "
               "total, cut_stock, stk_post) values ('TORD6000001', 'S1', 'P1', 2, 107, 7, 214, 14, 214, '1', 3)");
    // The qualifier is needed because TMobileTest::Settings, which updates tovansys, hides the
    // inherited function of the same name.
    TSDBDatabase& rows_database = MakeWindowDatabase(rows_owner_, "rows", TWindowFolderTest::Settings());
    rows_ = &rows_owner_.Create<TSDBQuery>();
    rows_->SetDatabaseName(rows_database.DatabaseName());
  }
  // Frees the query and its database before the base destructors run.
  ~TMoveOrderTest() override { rows_owner_.FreeComponents(); }

  // The settings in force at this call decide the mode, so a test that changes have_vat does so
  // first and opens a new window afterwards.
  std::unique_ptr<Tmove_order> OpenReceive() {
    AppState().DocKind = 3;
    auto window = std::make_unique<Tmove_order>(TWindowFolderTest::Settings());
    EXPECT_TRUE(window->onFirstActivation());
    return window;
  }
  // Moves the list to `inv_no` (loading it).
  void Show(Tmove_order& w, const char* inv_no) {
    // Breaking out leaves the list on the wanted order. A number that is not listed runs to Eof,
    // and the check below then fails.
    for (w.DocumentList().First(); !w.DocumentList().Eof(); w.DocumentList().Next())
      if (w.DocumentList().FieldByName("INV_NO").AsString() == inv_no) break;
    // A failed ASSERT leaves only this helper; the calling test carries on with whatever order is
    // shown.
    ASSERT_EQ(w.EditInvNo->text(), U(inv_no));
  }
  // Starts receiving the order shown, picks the staff member, saves (first number 000001).
  void Receive(Tmove_order& w, const char* staff = "สมศรี") {
    w.Button11->click();
    w.ComboSale->setCurrentIndex(w.ComboSale->findText(U(staff)));
    // Queued before the click because the box is answered while the save runs. The answer counts
    // only when no number has been issued yet: a second receive queues 000001 again and still gets
    // 000002.
    fakes_.Boxes.Inputs.push_back(U("000001"));
    w.Button88->click();
  }
  // Every row of `sql`, each column as stored text.
  TRows Rows(const std::string& sql) {
    // Reads through the fixture's own query instead of the window's, so looking at the tables does
    // not move the window's list. FieldCount makes "select *" work as well as a column list.
    rows_->SetSQL(sql);
    rows_->Open();
    TRows rows;
    for (; !rows_->Eof(); rows_->Next()) {
      rows.emplace_back();
      for (int i = 0; i < rows_->FieldCount(); ++i) rows.back().push_back(rows_->Fields(i).AsString());
    }
    rows_->Close();
    return rows;
  }

  TSDBComponentOwner rows_owner_;
  // Created by rows_owner_ and freed with it, so it is not to be deleted on its own.
  TSDBQuery* rows_ = nullptr;
};

TEST_F(TMoveOrderTest, EachModeListsItsOwnOrdersAndNoOrderIsRefused) {
  struct Case {
    const char* have_vat;
    int mode;
    std::vector<std::string> listed;
  };
  // "X" stands for a setting that is neither 0 nor 1; it must behave like "0" and not leave the
  // list empty.
  const Case cases[] = {
      {"0", 3, {"TORD5000001", "TORD5000002"}},
      {"1", 4, {"TORD6000001"}},
      {"X", 3, {"TORD5000001", "TORD5000002"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.have_vat);
    Settings(std::string("have_vat = '") + c.have_vat + "'");
    // A new window for each case; it is closed at the end of the pass so that the open flag can be
    // seen going down before the next one raises it.
    auto w = OpenReceive();
    EXPECT_EQ(w->Mode(), c.mode);
    EXPECT_TRUE(AppState().ReceiveWindowOpen);
    EXPECT_EQ(w->windowTitle(), U("  นำเข้าข้อมูลจากใบสั่งซื้อ"));
    std::vector<std::string> listed;
    for (w->DocumentList().First(); !w->DocumentList().Eof(); w->DocumentList().Next())
      listed.push_back(w->DocumentList().FieldByName("INV_NO").AsString());
    EXPECT_EQ(listed, c.listed);
    // Nothing is entered freely, edited, deleted, printed or picked here.
    for (QWidget* hidden : {static_cast<QWidget*>(w->SpeedButton1), static_cast<QWidget*>(w->SpeedButton3),
                            static_cast<QWidget*>(w->SpeedButton4), static_cast<QWidget*>(w->PrintButtons[0]),
                            static_cast<QWidget*>(w->Button10)})
      EXPECT_TRUE(w->isHidden() || hidden->isHidden()) << hidden->objectName().toStdString();
    // BitBtn1 starts a new line in the sales window; here the lines come from the order alone.
    EXPECT_FALSE(w->BitBtn1->isEnabled());
    // The bill discount can be entered in mode 3 only; mode 4 hides the box.
    EXPECT_EQ(w->EditBillDiscount->isHidden(), c.mode == 4);
    // findChild looks for the Qt object name, so renaming one of these objects fails here even if
    // the member pointer still works.
    for (const char* name : {"Button11", "Button88", "DBEdit1", "DBEdit6", "ComboBox1", "ComboBox3", "DBGrid2",
                             "Inv_Seek", "Label55", "Panel3"})
      EXPECT_NE(w->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    w->close();
    EXPECT_FALSE(AppState().ReceiveWindowOpen);
  }
  // No order of the mode: an empty header, and nothing to receive.
  Settings("have_vat = '0'");
  // The TORD6 order stays in the table, so the empty list also shows that mode 3 does not fall
  // back on the orders of mode 4.
  file_.Exec("delete from tmpord where inv_no like 'TORD5%'");
  auto w = OpenReceive();
  EXPECT_TRUE(w->EditInvNo->text().isEmpty());
  EXPECT_TRUE(w->Edit2->text().isEmpty());
  // Drops boxes shown while opening, so the comparison below covers the click alone.
  fakes_.Boxes.Log.clear();
  w->Button11->click();
  EXPECT_EQ(Texts(), std::vector<QString>{kNoOrder});
  EXPECT_EQ(w->EditState(), TEditState::kNormal);
}

TEST_F(TMoveOrderTest, TheReceivedHeaderTakesTheBoxesAndNewTotalsAndTheRestFromTheOrder) {
  auto w = OpenReceive();
  Show(*w, "TORD5000001");
  // The order's own discount of 50, not the 15 of supplier S1.
  EXPECT_EQ(w->EditBillDiscount->text(), U("50.00"));
  EXPECT_EQ(w->LabelSumTotal->text(), U("949.00"));  // the order's stored totals while browsing
  // Whole-table snapshots, compared again after the save: a receive must not mark, change or
  // delete anything in the orders.
  const TRows order_before = Rows("select * from tmpord order by inv_no");
  const TRows order_lines_before = Rows("select * from tmpord1 order by auto");
  fakes_.Boxes.Log.clear();
  w->Button11->click();
  EXPECT_EQ(Texts(), std::vector<QString>{kPressSave});
  // While receiving, the header carries a temporary number; the real one is taken in the save.
  EXPECT_TRUE(w->EditInvNo->text().startsWith(U("TEMP")));
  EXPECT_EQ(w->ToolbarState(), 1);
  // The term is 30 days and February 2567 has 29, so 5 February gives a due date of 6 March. The
  // p_bill expected below follows that due date, hence its 6703.
  w->EditInvDate->setText(U("05/02/2567"));
  w->EditBillDiscount->setText(U("20"));
  w->ComboSale->setCurrentIndex(w->ComboSale->findText(U("สมศรี")));
  fakes_.Boxes.Inputs.push_back(U("000001"));
  w->Button88->click();
  // An ASSERT, because without a saved purchase the column checks below would only repeat the same
  // failure.
  ASSERT_EQ(Texts().back(), Received(kFlat, "PURN3000001"));

  struct Column {
    const char* name;
    const char* value;
  };
  // The order's 999, 50 and 949 give way to 180 + 50 = 230, less the 20 typed, which is 210. The
  // same 20 goes into cust_disc. Values such as fg_money 1 and earn 3 pass through from the order,
  // while fg_bill goes from 1 to 0, fg_ok from 2 to 0 and inv_type from 5 to 3.
  const Column columns[] = {
      {"inv_no", "PURN3000001"}, {"of_no", "A1"}, {"ret_no", "R1"}, {"ref_bill", "RB1"},
      {"p_bill", "067033S1"},    // "0", year and month of the new due date, mode digit, party
      {"inv_type", "3"},         {"inv_date", "05/02/2567"}, {"inv_time", "09:05:03"},
      {"warn_date", "01/03/2567"}, {"ret_date", "02/03/2567"}, {"cust_no", "S1"},
      {"cust_name", "ผู้ขายหนึ่ง"}, {"sale_no", "00002"},  // the number of the name in the box
      {"sale_name", "สมศรี"},    {"ref_order", "REF-1"},     {"tax_rate", "0"}, {"total", "230"},
      {"discount", "20"},        {"tax", "0"},               {"sum_total", "210"},
      {"due_date", "06/03/2567"}, {"get_bill", "GB"},        {"fg_bill", "0"}, {"get_money", "GM"},
      {"fg_money", "1"},         {"money_ok", "MO"},         {"fg_ok", "0"}, {"cust_cre", "30 ว."},
      {"cust_disc", "20"},       {"earn", "3"},              {"fp", "F"}, {"fg_end", "E"}, {"fg_bye", "B"},
  };
  // No condition is needed: this receive wrote the only row in order0.
  for (const Column& c : columns)
    EXPECT_EQ(Value(std::string("select ") + c.name + " from order0"), U(c.value)) << c.name;
  EXPECT_EQ(Value("select que_ord_n from que"), U("PURN3000001"));

  // The lines are the order's but for the number and the stock code; the order is untouched.
  const std::string copied = "pro_no, pro_name, attrib, attrib2, pro_qty, pro_unit, unit_price, earn, "
                             "warn_date, discount, v_status, price, s_price, fg_bill, p_bill, tax_rate, tax, "
                             "total, cut_stock, cust_no";
  EXPECT_EQ(Rows("select " + copied + " from order1 where inv_no = 'PURN3000001' order by auto"),
            Rows("select " + copied + " from tmpord1 where inv_no = 'TORD5000001' order by auto"));
  // One distinct value means both lines carry 2, although the order's lines hold 0.
  EXPECT_EQ(Rows("select distinct stk_post from order1 where inv_no = 'PURN3000001'"), TRows{{"2"}});
  EXPECT_EQ(Rows("select * from tmpord order by inv_no"), order_before);
  EXPECT_EQ(Rows("select * from tmpord1 order by auto"), order_lines_before);
  // Back to browsing, the purchase shown under the number it was saved under and the list of
  // orders on the order received.
  EXPECT_EQ(w->EditState(), TEditState::kNormal);
  EXPECT_EQ(w->EditInvNo->text(), U("PURN3000001"));
  EXPECT_EQ(w->DocumentList().FieldByName("INV_NO").AsString(), "TORD5000001");
}

// The receiving date typed key by key: no box while typing, and the date saved with its due date.
TEST_F(TMoveOrderTest, AReceivingDateTypedKeyByKeyIsTheDateSaved) {
  auto w = OpenReceive();
  Show(*w, "TORD5000001");
  w->Button11->click();
  fakes_.Boxes.Log.clear();
  // Selecting everything makes the typed keys replace the date already in the box.
  w->EditInvDate->selectAll();
  testing::TypeKeys(w->EditInvDate, U("05/02/2567"));
  EXPECT_TRUE(Texts().empty());
  // Enter completes the date, and the due date must follow at once, before any save: 30 days after
  // 5 February is 6 March.
  testing::PressKey(w->EditInvDate, Qt::Key_Return);
  EXPECT_EQ(w->EditDueDate->text(), U("06/03/2567"));
  w->ComboSale->setCurrentIndex(w->ComboSale->findText(U("สมศรี")));
  fakes_.Boxes.Inputs.push_back(U("000001"));
  w->Button88->click();
  EXPECT_EQ(Value("select inv_date from order0"), U("05/02/2567"));
  EXPECT_EQ(Value("select due_date from order0"), U("06/03/2567"));
}

TEST_F(TMoveOrderTest, ReceivingTwiceMakesTwoPurchasesAndTheStockGrowsEachTime) {
  auto w = OpenReceive();
  // The stock is compared as a difference, so the result does not depend on the quantity the base
  // fixture left on hand.
  const int64_t before = w->Core().StockOnHand("P1", "1");
  for (const char* number : {"PURN3000001", "PURN3000002"}) {
    // After a save the header shows the purchase number, so the order has to be brought up again
    // before the second receive.
    Show(*w, "TORD5000001");
    Receive(*w);
    EXPECT_EQ(Texts().back(), Received(kFlat, number));
  }
  EXPECT_EQ(Rows("select inv_no from order0 order by inv_no"), (TRows{{"PURN3000001"}, {"PURN3000002"}}));
  // Two lines for each of two purchases. The pattern leaves out the BUYN line seeded by the base
  // fixture.
  EXPECT_EQ(Value("select count(*) from order1 where inv_no like 'PURN%'"), U("4"));
  // Two pieces of P1 on each receive make 4, compared in currency ticks because StockOnHand
  // returns scaled integers.
  EXPECT_EQ(w->Core().StockOnHand("P1", "1") - before, 4 * TCurrency::kTicksPerUnit);
  EXPECT_EQ(Value("select count(*) from tmpord1"), U("3"));
}

TEST_F(TMoveOrderTest, AnOrderWithoutLinesANewPartyAndAVatOrder) {
  // Without lines: the header alone, total 0; the bill discount of the box never takes it below 0.
  auto w = OpenReceive();
  // This order carries a discount of 30 and no lines, so both saved totals must stop at 0.
  Show(*w, "TORD5000002");
  Receive(*w);
  EXPECT_EQ(Value("select total from order0"), U("0"));
  EXPECT_EQ(Value("select sum_total from order0"), U("0"));
  EXPECT_EQ(Value("select count(*) from order1 where inv_no = 'PURN3000001'"), U("0"));
  // Another supplier typed while receiving empties the reference and brings its discount.
  Show(*w, "TORD5000001");
  w->Button11->click();
  w->Edit2->setText(U("S2"));
  w->Edit2KeyPress();
  EXPECT_TRUE(w->EditRef->text().isEmpty());
  w->ComboSale->setCurrentIndex(0);
  w->ComboTerm->setEditText(U("สด"));
  // No first number is queued: PURN3000001 was issued above, so the save continues with 000002
  // without asking.
  w->Button88->click();
  EXPECT_EQ(Value("select cust_name from order0 where inv_no = 'PURN3000002'"), U("ผู้ขายสอง"));
  EXPECT_EQ(Value("select ref_order from order0 where inv_no = 'PURN3000002'"), QString());
  // The 5 belongs to S2; the order's 50 must not survive the change of supplier.
  EXPECT_EQ(Value("select cust_disc from order0 where inv_no = 'PURN3000002'"), U("5"));
  // A cash term saves fg_ok as 1, where the 30-day term of the earlier test saves 0.
  EXPECT_EQ(Value("select fg_ok from order0 where inv_no = 'PURN3000002'"), U("1"));
  // The copied lines take the party in the box, although the order's lines still name S1.
  EXPECT_EQ(Rows("select distinct cust_no from order1 where inv_no = 'PURN3000002'"), TRows{{"S2"}});
  // Closed before reopening because the assignment below builds the new window first and destroys
  // the old one only afterwards.
  w->close();
  // Mode 4, prices with the tax: the totals are recomputed from the copied line.
  Settings("have_vat = '1', type_vat = '1'");
  w = OpenReceive();
  // No Show is needed, as mode 4 lists a single order. Its number starts at 000001 although PURN
  // numbers were already issued, so the two kinds count separately.
  Receive(*w);
  EXPECT_EQ(Texts().back(), Received("ใบซื้อ-นำเข้า โดยภาษีมูลค่าเพิ่ม", "PURV4000001"));
  // The line's 214 includes 7 per cent tax: 214 x 7 / 107 = 14, so the net total is 200 and the
  // sum stays 214.
  EXPECT_EQ(Value("select total from order0 where inv_no = 'PURV4000001'"), U("200"));
  EXPECT_EQ(Value("select tax from order0 where inv_no = 'PURV4000001'"), U("14"));
  EXPECT_EQ(Value("select sum_total from order0 where inv_no = 'PURV4000001'"), U("214"));
  EXPECT_EQ(Value("select stk_post from order1 where inv_no = 'PURV4000001'"), U("2"));
}

TEST_F(TMoveOrderTest, ThePurchaseKeepsTheOrdersRateAndLineFiguresAndTheGridShowsTheLineDetails) {
  // An order taxed at 10 per cent whose line figures carry more places than a save rounds to.
  file_.Exec("update tmpord set tax_rate = 10 where inv_no = 'TORD5000001'");
  // The figures agree at the line's own rate of 7: 121.93209 x 0.07 = 8.5352463, and the sum is
  // 130.4673363. Rounding them, or working them out again at the header's 10 per cent, would
  // change the stored text.
  file_.Exec("update tmpord1 set pro_qty = 1.23456, unit_price = 98.765432, earn = 1.25, "
             "discount = 2.5, price = 121.93209, s_price = 95.55555, tax = 8.5352463, "
             "total = 130.4673363 where inv_no = 'TORD5000001' and pro_no = 'P1'");
  auto w = OpenReceive();
  Show(*w, "TORD5000001");
  // The lines grid: the warranty, the second detail and the serial number after the amounts.
  const QAbstractItemModel* grid = w->LineGrid->model();
  ASSERT_EQ(grid->columnCount(), 10);
  const char* const captions[3] = {"ระยะประกัน", "รายละเอียด 2", "รายละเอียด / SN"};
  const char* const shown[3] = {"1 ด.", "D2", "SN1"};
  ASSERT_EQ(grid->rowCount(), 2);
  // Finds P1's row instead of assuming an order of rows; the check after it catches the case where
  // P1 is in neither row.
  const int p1 = grid->data(grid->index(0, 0)).toString() == U("P1") ? 0 : 1;
  EXPECT_EQ(grid->data(grid->index(p1, 0)).toString(), U("P1"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(grid->headerData(7 + i, Qt::Horizontal).toString(), U(captions[i]));
    EXPECT_EQ(grid->data(grid->index(p1, 7 + i)).toString(), U(shown[i]));
  }
  Receive(*w);
  ASSERT_EQ(Texts().back(), Received(kFlat, "PURN3000001"));
  EXPECT_EQ(Value("select tax_rate from order0 where inv_no = 'PURN3000001'"), U("10"));
  const std::string figures =
      "pro_qty, unit_price, earn, discount, price, s_price, tax_rate, tax, total";
  EXPECT_EQ(Rows("select " + figures + " from order1 where inv_no = 'PURN3000001' order by auto"),
            Rows("select " + figures + " from tmpord1 where inv_no = 'TORD5000001' order by auto"));
  // Checked against a literal too, since comparing the two tables would also pass if both had
  // stored a rounded quantity.
  EXPECT_EQ(Value("select pro_qty from order1 where inv_no = 'PURN3000001' and pro_no = 'P1'"),
            U("1.23456"));
}

TEST_F(TMoveOrderTest, AnOrderWhoseSupplierIsGoneOrAWrongStaffNameIsRefused) {
  // The order keeps the supplier's number and name in its own row, yet the boxes must stay empty
  // because the party can no longer be found.
  file_.Exec("delete from supply where cust_no = 'S1'");
  auto w = OpenReceive();
  Show(*w, "TORD5000001");
  EXPECT_TRUE(w->Edit2->text().isEmpty());
  EXPECT_TRUE(w->EditCustName->text().isEmpty());
  w->Button11->click();
  w->ComboSale->setCurrentIndex(0);
  fakes_.Boxes.Log.clear();
  w->Button88->click();
  // A single box: the check for the party ends the save before the later checks can add theirs.
  EXPECT_EQ(Texts(), std::vector<QString>{kNoParty});
  // A term box of blanks passes the first check and fails two of the collected ones.
  w->Edit2->setText(U("S2"));
  w->Edit2KeyPress();
  w->ComboTerm->setEditText(U("    "));
  fakes_.Boxes.Log.clear();
  w->Button88->click();
  // Both messages come from one click, so these checks are gathered and shown together instead of
  // stopping at the first.
  EXPECT_EQ(Texts(), (std::vector<QString>{U(kMsgEmptyTerm), U(kMsgTermUnknown)}));
  // No staff name in the box.
  w->ComboTerm->setEditText(U("สด"));
  w->ComboSale->setCurrentIndex(-1);
  fakes_.Boxes.Log.clear();
  w->Button88->click();
  EXPECT_EQ(Texts(), std::vector<QString>{U("ข้อมูล พนักงาน ไม่ถูกต้อง ...")});
  EXPECT_EQ(Value("select count(*) from order0"), U("0"));
  // A refused save leaves the window receiving, so the clerk can correct the boxes and press save
  // again.
  EXPECT_EQ(w->EditState(), TEditState::kAdd);
}

TEST_F(TMoveOrderTest, AFailureInsideTheSaveRollsBackEverythingAndTheToolbarReturnsToStateOne) {
  auto w = OpenReceive();
  Show(*w, "TORD5000001");
  int line_inserts = 0;
  // Throws at the second line insert, when the first has already gone through, so there is written
  // work for the rollback to undo.
  w->Core().SetStatementHook([&line_inserts](std::string_view sql) {
    if (sql.find("insert into order1") != std::string_view::npos && ++line_inserts == 2)
      throw std::runtime_error("refused");
  });
  const QString que = Value("select que_ord_n from que");
  const QString lines = Value("select count(*) from order1");
  fakes_.Boxes.Log.clear();
  Receive(*w);
  // The first-number box appears once and the clerk reads the locked message, not the text of the
  // exception.
  EXPECT_EQ(Texts(), (std::vector<QString>{kPressSave, QString::fromUtf8(kFirstNumberPrompt), kLocked}));
  // The number is rolled back with the rows, so a failed save uses none up.
  EXPECT_EQ(Value("select que_ord_n from que"), que);
  EXPECT_EQ(Value("select count(*) from order0"), U("0"));
  EXPECT_EQ(Value("select count(*) from order1"), lines);
  EXPECT_EQ(w->EditState(), TEditState::kAdd);
  EXPECT_EQ(w->ToolbarState(), 1);
  EXPECT_TRUE(w->Button88->isEnabled());
  EXPECT_TRUE(w->SpeedButton6->isEnabled());
  // Receiving starts over and succeeds.
  w->Core().SetStatementHook({});
  // Receiving is started afresh from a window still in the adding state; two lines at the end show
  // that nothing left from the failed attempt was saved along with them.
  Receive(*w);
  EXPECT_EQ(Texts().back(), Received(kFlat, "PURN3000001"));
  EXPECT_EQ(Value("select count(*) from order1 where inv_no = 'PURN3000001'"), U("2"));
}

TEST_F(TMoveOrderTest, TheNumberIsTakenInsideTheSaveAndTheSuccessToldAfterTheCommit) {
  // A last number is already on record, so the save asks for none and the next would be 000042.
  file_.Exec("update que set que_ord_n = 'PURN3000041'");
  auto w = OpenReceive();
  Show(*w, "TORD5000001");
  // Another workstation issues a number after this one read the last.
  bool taken = false;
  // Steps in at the save's own update of que and moves the number from 41 to 42 through the file
  // connection. The flag limits this to one time; otherwise a save that tried again would meet a
  // fresh change on every attempt.
  w->Core().SetStatementHook([this, &taken](std::string_view sql) {
    if (!taken && sql == "update que") {
      taken = true;
      file_.Exec("update que set que_ord_n = 'PURN3000042'");
    }
  });
  // What another workstation sees when the success box shows.
  class TWatchingBoxes : public TScriptedMessageBoxService {
   public:
    explicit TWatchingBoxes(testing::TFileAccess* file) : file_(file) {}
    TMsgAnswer Show(TMsgKind kind, const QString& caption, const QString& text, TMsgButtons buttons) override {
      // Counts the lines through the test's file access while the box is showing, so it finds 2
      // only if the save was committed before the message.
      if (text.endsWith(U("เรียบร้อยแล้ว"))) SeenRows = file_->Value("select count(*) from order1 where inv_no like 'PURN%'");
      return TScriptedMessageBoxService::Show(kind, caption, text, buttons);
    }
    QString SeenRows;

   private:
    testing::TFileAccess* file_;
  } boxes(&file_);
  // This replaces the fixture's boxes, so the messages are read from the local object. The
  // previous service goes back before that object leaves scope.
  IMessageBoxService* previous = SetMessageBoxService(&boxes);
  w->Button11->click();
  w->ComboSale->setCurrentIndex(0);
  w->Button88->click();
  SetMessageBoxService(previous);
  // 43, not 42: a number worked out from the value read before the save would repeat the other
  // workstation's.
  EXPECT_EQ(boxes.Texts().back(), Received(kFlat, "PURN3000043"));
  EXPECT_EQ(boxes.SeenRows, U("2"));
  EXPECT_EQ(Value("select que_ord_n from que"), U("PURN3000043"));
}

TEST_F(TMoveOrderTest, ReceivingWhileAnotherProcessHoldsTheLineTableIsRefusedUntilItCommits) {
  auto w = OpenReceive();
  Show(*w, "TORD5000001");
  // A separate process inserts a line and keeps its transaction open until told to commit. The
  // 0.01 handed to it equals the sleep scale the base fixture sets.
  testing::TChildWorkstation other(
      SDB_RECEIVE_TEST_CHILD,
      {data_.DatabaseFile(), "0.01",
       "insert into order1 (inv_no, pro_no, pro_qty, stk_post) values ('HOLD0000001', 'P2', 1, 0)"});
  // Waiting for this word makes sure the table is held before the save starts.
  ASSERT_EQ(other.ReadLine(), "held");
  const QString que = Value("select que_ord_n from que");
  fakes_.Boxes.Log.clear();
  Receive(*w);
  // Made again while the other holds the table, then told in the clerk's words.
  EXPECT_EQ(Texts().back(), U(kMsgSaveConflict));
  const std::vector<QString> shown = Texts();
  // Searches the whole log, since a success told early and followed by the conflict message would
  // escape a look at the last box alone.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), Received(kFlat, "PURN3000001")), 0);
  EXPECT_EQ(Value("select que_ord_n from que"), que);
  EXPECT_EQ(Value("select count(*) from order0"), U("0"));
  EXPECT_EQ(w->EditState(), TEditState::kAdd);
  other.Send("commit");
  ASSERT_EQ(other.ReadLine(), "committed");
  EXPECT_EQ(Value("select count(*) from order1"), U("2"));  // the seeded line and the other's
  fakes_.Boxes.Inputs.push_back(U("000001"));
  // Save alone is enough: the window is still receiving, with the copied order and the chosen
  // staff member in place.
  w->Button88->click();
  EXPECT_EQ(Texts().back(), Received(kFlat, "PURN3000001"));
  EXPECT_EQ(Value("select count(*) from order1"), U("4"));
}

TEST_F(TMoveOrderTest, TheSearchOrdersByTheKindChosenAndTheBusinessPictureShows) {
  // 1 January comes before the other order's 1 February, so ordering by date reverses the ordering
  // by number and the two cannot be confused.
  file_.Exec("update tmpord set inv_date = '01/01/2567' where inv_no = 'TORD5000002'");
  auto w = OpenReceive();
  w->SpeedButton5->click();
  w->SearchPage->KindButton(1)->click();  // by date: the second ordering decides
  QAbstractItemModel* model = w->SearchPage->Grid()->model();
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->index(0, 0).data().toString(), U("TORD5000002"));
  w->SearchPage->KindButton(0)->click();
  EXPECT_EQ(model->index(0, 0).data().toString(), U("TORD5000001"));
  w->SearchPage->Button(0)->click();
  EXPECT_EQ(w->EditInvNo->text(), U("TORD5000001"));
  // A missing business picture leaves the picture empty; a present one is shown.
  EXPECT_TRUE(w->HeaderPicture->pixmap().isNull());
  w->close();
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // The faked image service finds pictures by full path. The entry is made while no window is
  // open, and the next one opened must show it.
  fakes_.Images.Images[fakes_.Services.DataFolder.File(QStringLiteral("business.jpg"))] = picture;
  w = OpenReceive();
  EXPECT_FALSE(w->HeaderPicture->pixmap().isNull());
  w->close();
}

TEST_F(TMoveOrderTest, TheShellsReceiveCommandOpensOneTmoveOrder) {
  // Registers the document windows before the shell is asked to open one by command.
  RegisterDocumentWindows();
  TMAIN main(QString::fromStdString(data_.WorkingFolder()));
  ASSERT_TRUE(main.StartupSucceeded());
  main.ApplyUserLevel(1);
  ASSERT_TRUE(main.RunCommand(U("mmin_from_order")));
  auto* window = qobject_cast<Tmove_order*>(main.FindWindow(U("Tmove_order")));
  ASSERT_NE(window, nullptr);
  // Activation is called by hand here; the mode and the open flag are checked only after it.
  window->onActivated();
  EXPECT_EQ(window->Mode(), 3);
  EXPECT_TRUE(AppState().ReceiveWindowOpen);
  fakes_.Boxes.Log.clear();
  // The second command must meet the window already open and answer with one box asking for it to
  // be closed.
  main.RunCommand(U("mmin_from_order"));
  EXPECT_EQ(Texts(), std::vector<QString>{U("มีข้อมูลรายการซื้อเปิดอยู่ กรุณาปิดก่อนทำรายการอื่น")});
  // Closing through the shell's subwindow must clear the flag just as closing the window directly
  // does.
  window->SubWindow()->close();
  EXPECT_FALSE(AppState().ReceiveWindowOpen);
}

}  // namespace
}  // namespace sdb::app
