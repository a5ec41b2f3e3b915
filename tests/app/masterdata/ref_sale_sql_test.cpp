// Labels: staff
// The employee register on a real data file: a new employee's zero salary and commission,
// numbers that are not numbers, a code change refused while documents or a login carry the
// code, the search by name with Enter and with OK, and the envelope from `sale`.
#include "app/masterdata/ref_sale_sql.h"

#include <gtest/gtest.h>

#include "app/platform/report/report_sink.h"
#include "app/registers/register_messages.h"
#include "tests/app/members/member_test_util.h"

namespace sdb::app {
namespace {

using testing::TMemberFolderTest;

// Checks the employee register window against the sale table: rows go in through the test's
// connection, the window is driven by its buttons and handlers, and the table is read back.
// FindCode puts the window on an employee before an edit or a print. Cases that run in a loop
// clear the message log before the save, so the texts compared afterwards belong to that case
// alone.
class EmployeeRegisterTest : public TMemberFolderTest {
 protected:
  // Salary 15000 and zip 50000 are the values that later checks rely on; the first address line is
  // built from the name.
  void AddEmployee(const std::string& code, const std::string& name) {
    file_.Exec(
        "insert into sale (sale_no, sale_name, sale_add1, sale_add4, sale_zip, salary) "
        "values (:p1, :p2, :p3, :p4, '50000', 15000)",
        {code, name, "บ้าน " + name, "เชียงใหม่"});
  }
  QString Sale(const std::string& column, const std::string& code) {
    return file_.Value("select " + column + " from sale where sale_no = :p1", {code});
  }
};

TEST_F(EmployeeRegisterTest, ANewEmployeeGetsZeroSalaryAndCommissionAndNumbersMustBeNumbers) {
  TRef_Sale_Sql window(Settings());
  window.onActivated();
  EXPECT_EQ(window.windowTitle(), QStringLiteral(" ทะเบียนพนักงาน"));
  EXPECT_EQ(window.SaveButton->text(), QStringLiteral("บันทึก"));
  EXPECT_EQ(window.CloseButton->text(), QStringLiteral("เ&ลิก"));
  EXPECT_EQ(window.Value("SALE_NO"), "00001");  // the seeded administrator's employee
  window.AddButton->click();
  EXPECT_EQ(window.Value("SALE_NO"), "");
  EXPECT_EQ(window.Value("SALARY"), "0");
  EXPECT_EQ(window.Value("SALE_COM"), "0");

  struct Case {
    const char* salary;
    const char* com;
    bool saved;
  };
  // A thousands comma, a percent sign and an empty salary are all refused; the plain zeros that
  // adding filled in pass.
  const Case cases[] = {
      {"15,000", "0", false}, {"0", "5%", false}, {"", "0", false}, {"0", "0", true}};
  // Code and name are typed once: a refused save keeps them, so the last case can still store
  // them.
  window.SetValue("SALE_NO", "00002");
  window.SetValue("SALE_NAME", QStringLiteral("สมหญิง"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.salary) + " / " + c.com);
    fakes_.Boxes.Log.clear();
    window.SetValue("SALARY", c.salary);
    window.SetValue("SALE_COM", c.com);
    window.SaveClick();
    if (!c.saved) {
      EXPECT_EQ(fakes_.Boxes.Texts(),
                std::vector<QString>{QString::fromUtf8(kMsgSaveFailed)});
      EXPECT_EQ(window.EditStateText(), "add");
      EXPECT_EQ(Sale("sale_name", "00002"), "<none>");
    } else {
      EXPECT_TRUE(fakes_.Boxes.Texts().empty());
      EXPECT_EQ(window.EditStateText(), "normal");
    }
  }
  EXPECT_EQ(Sale("salary", "00002"), "0");
  EXPECT_EQ(Sale("sale_com", "00002"), "0");
  EXPECT_EQ(Sale("sale_name", "00002"), QStringLiteral("สมหญิง"));
  EXPECT_EQ(window.Value("SALE_NO"), "00002");
}

TEST_F(EmployeeRegisterTest, ACodeChangeIsRefusedWhileADocumentOrALoginCarriesTheCode) {
  for (const char* code : {"E1", "E2", "E3", "E4", "E5"}) AddEmployee(code, code);
  // One employee for each place that can hold the code: a sales document, a purchase, a quotation
  // and the login in market. E5 is in none of them.
  file_.Exec("insert into invoice (inv_no, sale_no) values ('ABCD1000001', 'E1')");
  file_.Exec("insert into order0 (inv_no, sale_no) values ('ABCD3000001', 'E2')");
  file_.Exec("insert into Quotation (inv_no, sale_no) values ('TQUO7000001', 'E3')");
  file_.Exec("update market set per_no = 'E4'");
  TRef_Sale_Sql window(Settings());
  window.onActivated();
  struct Case {
    const char* code;
    const char* message;  // "" when changed
  };
  const Case cases[] = {{"E1", "พนักงานนี้มีเอกสารขาย ไม่สามารถเปลี่ยนรหัสได้"},
                        {"E2", "พนักงานนี้มีเอกสารซื้อ ไม่สามารถเปลี่ยนรหัสได้"},
                        {"E3", "พนักงานนี้มีใบเสนอราคา ไม่สามารถเปลี่ยนรหัสได้"},
                        {"E4", "พนักงานนี้เป็นผู้ใช้งานระบบ ไม่สามารถเปลี่ยนรหัสได้"},
                        {"E5", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(window.Model().FindCode(c.code));
    window.EditClick();
    window.SetValue("SALE_NO", QString::fromLatin1(c.code) + "X");
    window.SetValue("SALARY", "20000.5");
    fakes_.Boxes.Log.clear();
    window.SaveClick();
    // An empty message marks the case that must succeed, where E5 becomes E5X.
    if (*c.message != 0) {
      EXPECT_EQ(fakes_.Boxes.Texts(), std::vector<QString>{QString::fromUtf8(c.message)});
      EXPECT_EQ(window.EditStateText(), "edit");
      // The salary typed together with the code is held back too: a refused save writes no part of
      // the edit.
      EXPECT_EQ(Sale("salary", c.code), "15000");
      window.CancelClick();
    } else {
      EXPECT_TRUE(fakes_.Boxes.Texts().empty());
      EXPECT_EQ(Sale("salary", std::string(c.code) + "X"), "20000.5");
    }
  }
  // Editing without changing the code is always allowed.
  ASSERT_TRUE(window.Model().FindCode("E1"));
  window.EditClick();
  window.SetValue("SALE_NAME", "renamed");
  window.SaveClick();
  EXPECT_EQ(window.EditStateText(), "normal");
  EXPECT_EQ(Sale("sale_name", "E1"), "renamed");

  // A used employee may still be deleted: the documents keep the name they were written with.
  fakes_.Boxes.Answers.assign(1, TMsgAnswer::kYes);
  window.DeleteClick();
  EXPECT_EQ(Sale("sale_no", "E1"), "<none>");
  EXPECT_EQ(window.Value("SALE_NO"), "E5X");  // the last row
}

TEST_F(EmployeeRegisterTest, SearchingANameWithEnterOrOkFindsTheSameEmployee) {
  AddEmployee("S1", "Somchai");
  AddEmployee("S2", "Somsri");
  TRef_Sale_Sql window(Settings());
  window.onActivated();
  window.SearchClick();
  // Soms fits Somsri but not Somchai, so the search has to pass over S1.
  window.SearchEntry->setText("Soms");
  emit window.SearchEntry->returnPressed();
  const QString by_enter = window.Value("SALE_NO");
  // Back to the first employee, so that OK has to find S2 by itself instead of still standing on
  // it.
  window.Model().FindCode("00001");
  window.SearchClick();
  window.SearchEntry->setText("Soms");
  window.SearchOk->click();
  EXPECT_EQ(by_enter, "S2");
  EXPECT_EQ(window.Value("SALE_NO"), "S2");
}

TEST_F(EmployeeRegisterTest, TheEnvelopeAddressesTheEmployee) {
  AddEmployee("V1", "วิภา");
  // Declared before the window so that it outlives it; the services are given only its address.
  TRecordingReportSink sink;
  fakes_.Services.ReportSink = &sink;
  TRef_Sale_Sql window(Settings());
  window.onActivated();
  ASSERT_TRUE(window.Model().FindCode("V1"));
  window.EnvelopeButton->click();
  ASSERT_EQ(sink.Runs.size(), 1u);
  const TReportPageModel& pages = sink.Runs[0].Pages;
  EXPECT_EQ(pages.AllTexts("Addressee"), std::vector<QString>{QStringLiteral("วิภา")});
  EXPECT_EQ(pages.AllTexts("Address1"), std::vector<QString>{QStringLiteral("บ้าน วิภา")});
  // The last address line joins sale_add4 and sale_zip with one blank.
  EXPECT_EQ(pages.AllTexts("Address3"), std::vector<QString>{QStringLiteral("เชียงใหม่ 50000")});
}

}  // namespace
}  // namespace sdb::app
