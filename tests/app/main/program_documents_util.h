// The printed documents through the program's own start-up: a club's master data, documents
// made in their windows, and what each print button wrote, read back from its PDF exactly as
// the layout drew it (Thai marks included).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/platform/window_database.h"
#include "engine/access/query/query.h"
#include "engine/platform/codepage.h"
#include "tests/app/main/program_fixture.h"

namespace sdb::app::testing {

class TDocumentsProgramTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    ASSERT_TRUE(Login("admin", "7192")) << Shown();
    EnterTheClub();
    Shown();
  }

  // Runs `sql` (UTF-8) on the program's data file through a connection of the test's own, as
  // another workstation's save would.
  void Sql(const std::string& sql) {
    TSDBComponentOwner owner;
    TSDBDatabase& database = MakeWindowDatabase(
        owner, "documents", {(DataFolder() + "data.sdb").toStdString(), 5, true});
    TSDBQuery& query = owner.Create<TSDBQuery>();
    query.SetDatabaseName(database.DatabaseName());
    query.SetSQL(platform::Utf8ToCp874(sql));
    query.ExecSQL();
    owner.FreeComponents();
  }

  // The club of these tests: its business data, a salesperson, a member with a four-part
  // address and a tax id, a supplier and two products, entered in their registers.
  void EnterTheClub() {
    Sql("update tovansys set OF_NAME = 'สโมสรกีฬาทดสอบ', OF_TAXID = '0105512345678', "
        "OF_ADD1 = '99 ถนนพระราม 4', OF_ADD2 = 'แขวงคลองเตย', OF_ADD4 = 'เขตคลองเตย กรุงเทพฯ', "
        "OF_ZIP = '10110'");
    TMdiChildWindow* staff = Menu("N28");
    AddToRegister(staff, {{"DBEdit_SaleNo", "00002"}, {"DBEdit_SaleName", U("สมศรี มีสุข")}});
    CloseWindow(staff);
    TMdiChildWindow* members = Menu("N48");
    AddToRegister(members, {{"Edit_CustNo", "M001"}, {"Edit_CustName", U("สมชาย ใจดี")}});
    CloseWindow(members);
    Sql("update customer set CUST_CARD = '3101234567891', "
        "CUST_ADD1 = '123/45 หมู่บ้านสวนสน ซอยพหลโยธิน 48', CUST_ADD2 = 'แขวงอนุสาวรีย์', "
        "CUST_ADD3 = 'x', CUST_ADD4 = 'เขตบางเขน กรุงเทพมหานคร', CUST_ZIP = '10220' "
        "where CUST_NO = 'M001'");
    TMdiChildWindow* suppliers = Menu("N27");
    AddToRegister(suppliers, {{"DBEdit_CustNo", "S01"}, {"DBEdit_CustName", U("บริษัท น้ำใส จำกัด")}});
    CloseWindow(suppliers);
    TMdiChildWindow* products = Menu("SQL1");
    for (const auto& [code, name, unit, counted, price] :
         {std::tuple{"8851234567898", "น้ำดื่ม", "ขวด", "0", "12"},
          std::tuple{"P002", "ค่าสมาชิกรายปี", "ปี", "0", "100"}}) {
      std::vector<std::pair<const char*, QString>> fields = {{"DBEdit6", code},
                                                             {"DBEdit7", U(name)},
                                                             {"DBEdit_Unit", U(unit)},
                                                             {"DBEdit_Group", "G1"},
                                                             {"DBEdit_CutStock", counted}};
      for (const char* level : {"DBEdit4", "DBEdit_Sp2", "DBEdit_Sp3", "DBEdit_Sp4", "DBEdit_Sp5"})
        fields.push_back({level, price});
      AddToRegister(products, fields);
    }
    CloseWindow(products);
  }

  // The settings row changed as the settings window would, then the program started again
  // (as that window ends it) and logged in.
  void Settings(const std::string& assignments) {
    Sql("update tovansys set " + assignments);
    Stop();
    Start();
    ASSERT_TRUE(Login("admin", "7192")) << Shown();
  }

  // Clicks the button named `name` (one shown by its picture and tooltip alone) as the user
  // does; a failure when it is hidden or disabled.
  void PressNamed(QWidget* root, const char* name) {
    auto* button = Find<QAbstractButton>(root, name);
    if (button == nullptr) return;
    if (!button->isVisibleTo(root) || !button->isEnabled()) {
      ADD_FAILURE() << "button " << name << " cannot be clicked";
      return;
    }
    button->click();
    Settle();
  }

  // Clicks button `caption` of `root` and answers the text of the one PDF it wrote (empty, and
  // a failure, when it wrote none or more than one).
  QString PrintedBy(QWidget* root, const QString& caption) {
    const size_t first = Printer.Printed.size();
    if (!Press(root, caption)) return {};
    return OnePdfSince(first, caption);
  }
  QString OnePdfSince(size_t first, const QString& what) {
    const size_t printed = Printer.Printed.size() - first;
    if (printed != 1) {
      ADD_FAILURE() << what.toStdString() << ": " << printed << " PDFs; boxes: " << Shown();
      return {};
    }
    last_pdf_ = Printer.Printed.back().Path;
    return PdfText(last_pdf_);
  }
  // Each of `parts` is in `text` exactly.
  static void ExpectHolds(const QString& text, const std::vector<QString>& parts,
                          const std::string& what) {
    for (const QString& part : parts)
      EXPECT_TRUE(text.contains(part)) << what << ": \"" << part.toStdString() << "\" not in\n"
                                       << text.toStdString();
  }

  // Where `word` is on page 1 of `pdf`, in pixels of the page at 300 dpi (left, top, right,
  // bottom); empty when its text layer has no such word.
  static std::optional<QRect> WordBox(const QString& pdf, const QString& word) {
    const QString html = Tool("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    static const QRegularExpression kWord(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = kWord.globalMatch(html); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      if (m.captured(5) != word) continue;
      const auto px = [&m](int i) { return static_cast<int>(m.captured(i).toDouble() * 300 / 72); };
      return QRect(QPoint(px(1), px(2)), QPoint(px(3), px(4)));
    }
    return std::nullopt;
  }

  // True when `word` is drawn whole inside the ruled box around it on page 1 of `pdf` at
  // 300 dpi: the nearest rules left, right, above and below its text (lines of ink that cross
  // the whole height or width of the text and a margin) lie outside the word, and its last
  // and first characters have ink.  `why` says what was found.
  bool InsideItsBox(const QString& pdf, const QString& word, std::string& why) {
    const std::optional<QRect> box = WordBox(pdf, word);
    if (!box) {
      why = "no word " + word.toStdString() + " in the text layer";
      return false;
    }
    const QString prefix = QDir(dir_.path()).filePath("box");
    Tool("pdftoppm",
         {"-r", "300", "-gray", "-png", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
    const QImage page(prefix + ".png");
    if (page.isNull()) {
      why = "no page picture";
      return false;
    }
    const auto dark = [&page](int x, int y) {
      return x >= 0 && y >= 0 && x < page.width() && y < page.height() &&
             qGray(page.pixel(x, y)) < 128;
    };
    const int margin = 12;  // 1 mm at 300 dpi
    // A vertical rule at x crosses the text's height and the margin (a line of 1 to 3 pixels).
    const auto vertical = [&](int x) {
      for (int y = box->top() - margin; y <= box->bottom() + margin; ++y)
        if (!dark(x, y) && !dark(x + 1, y) && !dark(x - 1, y)) return false;
      return true;
    };
    const auto horizontal = [&](int y) {
      for (int x = box->left() - margin; x <= box->right() + margin; ++x)
        if (!dark(x, y) && !dark(x, y + 1) && !dark(x, y - 1)) return false;
      return true;
    };
    int right = -1, left = -1, top = -1, bottom = -1;
    for (int x = box->left(); x < page.width() && right < 0; ++x)
      if (vertical(x)) right = x;
    for (int x = box->right(); x >= 0 && left < 0; --x)
      if (vertical(x)) left = x;
    for (int y = box->center().y(); y >= 0 && top < 0; --y)
      if (horizontal(y)) top = y;
    for (int y = box->center().y(); y < page.height() && bottom < 0; ++y)
      if (horizontal(y)) bottom = y;
    const int glyph = box->width() / std::max<int>(1, static_cast<int>(word.size()));
    const auto ink = [&](int from, int to) {
      for (int x = from; x <= to; ++x)
        for (int y = box->top(); y <= box->bottom(); ++y)
          if (dark(x, y)) return true;
      return false;
    };
    why = QStringLiteral("word %1,%2-%3,%4; rules left %5 right %6 top %7 bottom %8")
              .arg(box->left())
              .arg(box->top())
              .arg(box->right())
              .arg(box->bottom())
              .arg(left)
              .arg(right)
              .arg(top)
              .arg(bottom)
              .toStdString();
    return right > box->right() && (left < 0 || left < box->left()) && top >= 0 &&
           top < box->top() && bottom > box->bottom() && ink(box->right() - glyph, box->right()) &&
           ink(box->left(), box->left() + glyph);
  }

  // A click on row `row` of `grid`, as the user picks it.
  void Click(QAbstractItemView* grid, int row) {
    if (grid == nullptr || grid->model() == nullptr || grid->model()->rowCount() <= row) {
      ADD_FAILURE() << "no row " << row << " to click";
      return;
    }
    const QModelIndex index = grid->model()->index(row, 0);
    grid->setCurrentIndex(index);
    emit grid->clicked(index);
    Settle();
  }

  // In the credit-note window `note`: a new credit note against M001, cash, by สมศรี มีสุข for
  // damaged goods, saved.
  void SaveNewCreditNote(TMdiChildWindow* note) {
    QWidget* toolbar = Find(note, "Panel2");
    Press(toolbar, U("เพิ่ม"));
    QLineEdit* code = Find<QLineEdit>(note, "Edit2");
    Type(code, "M001");
    Key(code, Qt::Key_Return);
    for (const auto& [name, text] :
         {std::pair{"ComboBox1", "สด"}, std::pair{"ComboBox3", "สมศรี มีสุข"}})
      if (auto* combo = Find<QComboBox>(note, name)) combo->setCurrentText(U(text));
    Fill(Find(note, "DBEdit3"), U("สินค้าชำรุด"));
    Press(toolbar, U("บันทึก"));
  }
  // `bottles` bottles of invoice `invoice` credited on the note shown, picked from its list.
  void CreditBottles(TMdiChildWindow* note, const char* bottles,
                     const char* invoice = "SALV2000001") {
    Press(Find(note, "TabSheet1"), U("เพิ่ม"));
    Type(Find<QLineEdit>(note, "MaskEdit2"), invoice);
    Press(Find(note, "Panel8"), U("ค้นหา"));
    Click(Find<QAbstractItemView>(note, "DBGrid3"), 0);
    Type(Find<QLineEdit>(note, "Edit15"), bottles);
    Press(note, U("ตกลง"));
  }

  QString last_pdf_;  // the PDF the last PrintedBy or OnePdfSince read
};

}  // namespace sdb::app::testing
