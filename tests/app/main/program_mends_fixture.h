// The program started as `main` starts it, logged in as the default user, on a file with a member
// M1, a supplier S1 and a product P1 (written as another workstation's saves would leave them),
// for the tests of what a clerk met on the first days.
#pragma once

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <string>

#include "app/documents/creditnote1.h"
#include "app/documents/mobile.h"
#include "app/members/ref_tran.h"
#include "app/shell/passwd_full.h"
#include "app/shell/password_hash.h"
#include "tests/app/main/program_fixture.h"
#include "tests/app/shell/shell_window_test_util.h"

namespace sdb::app::testing {

inline QString U(const char* text) { return QString::fromUtf8(text); }

class ProgramMendsTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    ASSERT_TRUE(Login(U("admin"), U("7192")));
    TFileAccess file(DataFile());
    file.Exec("insert into customer (cust_no, cust_name, cust_type, cust_cre) values ('M1', :p1, 1, :p2)",
              {"สมาชิก หนึ่ง", "สด"});
    file.Exec("insert into supply (cust_no, cust_name, cust_cre) values ('S1', :p1, :p2)",
              {"ผู้ขาย หนึ่ง", "30 ว."});
    file.Exec("insert into product (pro_no, pro_name, pro_unit, cut_stock, pro_sprice, pro_sp2, pro_sp3, "
              "pro_sp4, pro_sp5, pro_bprice, tax_rate) values ('P1', :p1, :p2, '0', 100, 100, 100, 100, 100, 60, 7)",
              {"บริการ", "ครั้ง"});
    // The first number of each kind of document, asked once.
    Boxes.Input(QString(), U("000001"), false);
  }
  std::string DataFile() const { return (DataFolder() + "data.sdb").toStdString(); }
  QString Value(const std::string& sql) {
    TFileAccess file(DataFile());
    return file.Value(sql);
  }
  int SubWindows() { return static_cast<int>(Main().MdiArea().subWindowList().size()); }
  // The captions of `root` shown cut: labels, radio buttons and check boxes narrower than their
  // text asks for.
  static QStringList CutCaptions(QWidget* root) {
    QStringList cut;
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(root)) continue;
      QString text;
      if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && label->pixmap().isNull())
        text = label->text();
      else if (qobject_cast<QRadioButton*>(w) || qobject_cast<QPushButton*>(w))
        text = static_cast<QAbstractButton*>(w)->text();
      if (text.trimmed().isEmpty()) continue;
      if (w->width() < w->sizeHint().width())
        cut << QStringLiteral("%1 %2 < %3").arg(text).arg(w->width()).arg(w->sizeHint().width());
    }
    return cut;
  }
  // Adds user `name` of `level` with `password`.
  void AddUser(const char* name, int level, const char* password) {
    TFileAccess file(DataFile());
    file.Exec("insert into market (usrname, passwd, ac1, per_no, name) values (:p1, :p2, " +
                  std::to_string(level) + ", '00001', :p1)",
              {name, HashPassword(password)});
  }
};

}  // namespace sdb::app::testing
