// What the sales window tests share: a club-shaped data folder (members of the five price
// levels, one with deposits 1000 and withdrawals 300, a counted and an uncounted product and one
// whose code holds a quote, two staff members; users of levels 3, 4 and 0 by AddUser), every service
// faked, and helpers that drive Tmobile as a user would.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/document_print.h"
#include "app/documents/mobile.h"
#include "app/platform/service_doubles.h"
#include "app/shell/app_state.h"
#include "app/shell/password_hash.h"
#include "engine/platform/timing.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app::testing {

inline QString U(const char* text) { return QString::fromUtf8(text); }

// A key pressed and released on `widget`, as the keyboard gives it to the focused widget.
inline void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &release);
}
// `text` typed into `widget` key by key.
inline void TypeKeys(QWidget* widget, const QString& text) {
  for (const QChar c : text) PressKey(widget, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

class TMobileTest : public TWindowFolderTest {
 protected:
  TMobileTest() {
    platform::SetSleepScale(0.01);
    fakes_.Clock.Time = QDateTime(QDate(2024, 1, 15), QTime(9, 5, 3));  // 15/01/2567
    AppState().UserLevel = 1;
    AppState().EmployeeNo = QStringLiteral("00001");
    previous_printer_ = SetDocumentPrinter([this](const TDocumentPrintRequest& r) { Printed.push_back(r); });
    // Members of the five levels (M1 with a bill discount of 20); M3 holds deposits 1000 and a withdrawal of 300.
    for (int level = 1; level <= 5; ++level) {
      const std::string code = "M" + std::to_string(level);
      file_.Exec("insert into customer (cust_no, cust_name, cust_type, cust_cre, cust_disc, cust_add1) "
                 "values (:p1, :p2, " + std::to_string(level) + ", :p3, " + (level == 1 ? "20" : "0") + ", :p4)",
                 {code, "สมาชิก " + std::to_string(level), "สด", "ถนน " + std::to_string(level)});
    }
    file_.Exec("insert into bank (cust_no, amount, fg_tran) values ('M3', 600, '0')");
    file_.Exec("insert into bank (cust_no, amount, fg_tran) values ('M3', 400, '0')");
    file_.Exec("insert into bank (cust_no, amount, fg_tran) values ('M3', 300, '1')");
    // P1 counted: 10 at the last close, 5 bought, 12 sold elsewhere: 3 on hand.
    file_.Exec("insert into product (pro_no, pro_name, pro_group, pro_unit, cut_stock, pro_total, pro_bprice, "
               "pro_sprice, pro_sp2, pro_sp3, pro_sp4, pro_sp5, tax_rate, warn_term) values "
               "('P1', :p1, 'G1', :p2, '1', 10, 50, 100, 90, 80, 70, 60, 7, :p3)",
               {"สินค้านับ", "ชิ้น", "1 ด."});
    file_.Exec("insert into product (pro_no, pro_name, pro_group, pro_unit, cut_stock, pro_total, "
               "pro_sprice, pro_sp2, pro_sp3, pro_sp4, pro_sp5, tax_rate) values "
               "('P2', :p1, 'G2', :p2, '0', 0, 50, 45, 40, 35, 30, 0)",
               {"บริการ", "ครั้ง"});
    file_.Exec("insert into product (pro_no, pro_name, pro_group, cut_stock, pro_sprice, pro_sp5, tax_rate) "
               "values (:p1, :p2, 'G3', '0', 25, 25, 7)",
               {"Q'1", "ของมีเครื่องหมาย"});
    file_.Exec("insert into order1 (inv_no, pro_no, pro_qty, stk_post) values ('BUYN3000001', 'P1', 5, 2)");
    file_.Exec("insert into invoice1 (inv_no, pro_no, pro_qty, stk_post) values ('OLDN1000001', 'P1', 12, 1)");
    file_.Exec("insert into sale (sale_no, sale_name) values ('00002', :p1)", {"สมศรี"});
  }
  ~TMobileTest() override {
    SetDocumentPrinter(previous_printer_);
    platform::SetSleepScale(1.0);
  }

  void AddUser(const std::string& name, const std::string& password, int level) {
    file_.Exec("insert into market (usrname, passwd, ac1) values (:p1, :p2, " + std::to_string(level) + ")",
               {name, HashPassword(password)});
  }
  void Settings(const std::string& assignments) { file_.Exec("update tovansys set " + assignments); }

  // A sales window of `doc_kind` (1 sale, 7 quotation) after its first activation.
  std::unique_ptr<Tmobile> Open(int doc_kind = 1) {
    AppState().DocKind = doc_kind;
    AppState().TransKind = QStringLiteral("2");
    auto window = std::make_unique<Tmobile>(TWindowFolderTest::Settings());
    EXPECT_TRUE(window->onFirstActivation());
    return window;
  }
  // Add, party code + Enter, staff chosen, save; the first-number box answered with `first`.
  void NewDocument(Tmobile& w, const char* party, const char* first = "000001") {
    w.SpeedButton1->click();
    w.Edit2->setText(U(party));
    w.Edit2KeyPress();
    w.ComboSale->setCurrentIndex(0);
    fakes_.Boxes.Inputs.push_back(U(first));
    w.Button88->click();
  }
  // Add line, product code + Enter in the product field, quantity and OK.
  void AddLine(Tmobile& w, const char* product, const char* qty, const char* price = nullptr) {
    if (w.LineState() != TEditState::kAdd) w.BitBtn1->click();
    w.MaskEdit1->setText(U(product));
    w.MaskEdit1Enter();
    w.MaskEdit1KeyPress();
    w.EditQty->setText(U(qty));
    if (price != nullptr) w.EditPrice->setText(U(price));
    w.Button2->click();
  }
  QString Value(const std::string& sql) { return file_.Value(sql); }
  std::vector<QString> Texts() const { return fakes_.Boxes.Texts(); }

  std::vector<TDocumentPrintRequest> Printed;

 private:
  TDocumentPrinter previous_printer_;
};

}  // namespace sdb::app::testing
