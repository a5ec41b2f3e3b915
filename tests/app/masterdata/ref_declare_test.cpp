// Labels: products
// The quick-sale buttons and the price-level editor on a real data file: the picture name a
// product gives its button, an emptied button, and the price levels saved only from "edit",
// complete and numeric.
#include "app/masterdata/ref_declare.h"

#include <gtest/gtest.h>

#include "app/masterdata/fscale.h"
#include "app/masterdata/masterdata_messages.h"
#include "app/platform/text_bridge.h"
#include "app/registers/register_messages.h"
#include "engine/access/query/query.h"
#include "tests/app/masterdata/product_test_util.h"

namespace sdb::app {
namespace {

using testing::TProductFolderTest;

// Runs two small editing windows on a test data file and compares what the tables hold after each
// step. A test prepares rows through its own connection, drives the window by calling its click
// handlers, then reads the table back through that connection, so a value that only stayed in a
// field does not pass for a saved one. The message boxes are fakes that record their texts; an
// empty record proves that a step stayed silent.
class QuickSaleTest : public TProductFolderTest {};

// The picture follows the code only for exactly three digits from 001 to 020; other codes keep the
// old name. 07 has the right value but two digits, 0a7 the right length but a letter, and 000 and
// 021 lie just outside the range.
TEST(QuickSalePicture, OnlyCodes001To020NameTheirPicture) {
  const std::pair<const char*, const char*> cases[] = {
      {"001", "001.jpg"}, {"007", "007.jpg"}, {"020", "020.jpg"},
      {"021", "old.jpg"}, {"000", "old.jpg"}, {"A1", "old.jpg"},
      {"07", "old.jpg"},  {"", "old.jpg"},    {"0a7", "old.jpg"}};
  for (const auto& [code, picture] : cases)
    EXPECT_EQ(QuickSalePicture(code, "old.jpg"), picture) << code;
}

TEST_F(QuickSaleTest, AssigningAProductSetsItsPictureAndEmptyingKeepsIt) {
  AddProduct("007", "เจ็ด");
  AddProduct("A1", "เอหนึ่ง");
  AddProduct("021", "ยี่สิบเอ็ด");
  // Button 002 starts with a picture so that A1, which names none of its own, shows the old name
  // kept; button 003 has none, so 021 leaves it empty.
  file_.Exec("update declare_product set de_pict = 'b2.jpg' where de_no = '002'");
  TRef_declare window(Settings());
  window.onActivated();
  EXPECT_FALSE(window.EditPanel->isVisibleTo(&window));
  struct Case {
    int button;   // row of the button list
    int product;  // row of the product list
    const char* code;
    const char* picture;
  };
  const Case cases[] = {{0, 0, "007", "007.jpg"}, {1, 2, "A1", "b2.jpg"}, {2, 1, "021", ""}};
  for (const Case& c : cases) {
    window.Model().Buttons().SetRecNo(c.button + 1);
    window.AssignClick();
    EXPECT_TRUE(window.EditPanel->isVisibleTo(&window));
    EXPECT_FALSE(window.Toolbar->isVisibleTo(&window));
    window.Model().Products().Locate("PRO_NO", {TSDBValue(std::string(c.code))}, {});
    window.ProductClick(static_cast<int>(window.Model().Products().RecNo() - 1));
    window.NameEntry->setText(QStringLiteral("ปุ่ม ") + c.code);  // the working name
    window.SaveClick();
    EXPECT_FALSE(window.EditPanel->isVisibleTo(&window));
    EXPECT_EQ(window.Model().Buttons().RecNo(), c.button + 1);  // back on the button
    // Two fixed zeros give the three-digit key only up to button 9; here they make 001 to 003.
    const std::string no = "00" + std::to_string(c.button + 1);
    EXPECT_EQ(file_.Value("select de_pro_no from declare_product where de_no = :p1", {no}), c.code);
    EXPECT_EQ(file_.Value("select de_pict from declare_product where de_no = :p1", {no}), c.picture)
        << c.code;
    EXPECT_EQ(file_.Value("select de_show from declare_product where de_no = :p1", {no}),
              QString::number(c.button + 1));
  }
  EXPECT_EQ(file_.Value("select de_pro_name from declare_product where de_no = '001'"),
            QStringLiteral("เจ็ด"));
  EXPECT_EQ(file_.Value("select de_aliase from declare_product where de_no = '001'"),
            QStringLiteral("ปุ่ม 007"));

  window.Model().Buttons().SetRecNo(1);
  // Emptying puts its own word in as the working name, but the table changes only with the save;
  // that clears the product code and leaves the picture 007.jpg behind.
  window.EmptyClick();
  EXPECT_EQ(window.NameEntry->text(), QStringLiteral("ว่าง"));
  window.CancelClick();  // the panel stays; its save still works
  EXPECT_TRUE(window.EditPanel->isVisibleTo(&window));
  window.SaveClick();
  EXPECT_EQ(file_.Value("select de_aliase from declare_product where de_no = '001'"),
            QStringLiteral("ว่าง"));
  EXPECT_EQ(file_.Value("select de_pro_no from declare_product where de_no = '001'"), "");
  EXPECT_EQ(file_.Value("select de_pict from declare_product where de_no = '001'"), "007.jpg");
  EXPECT_TRUE(fakes_.Boxes.Texts().empty());
}

class PriceLevelTest : public TProductFolderTest {
 protected:
  // Reads scale1 to scale5 in the order of the window's Levels, so the result compares directly
  // with seed_ or with the typed texts.
  std::vector<QString> Stored() {
    std::vector<QString> values;
    for (int level = 1; level <= 5; ++level)
      values.push_back(file_.Value("select scale" + std::to_string(level) + " from scale"));
    return values;
  }
  const std::vector<QString> seed_ = {"1", "6", "12", "24", "48"};
};

TEST_F(PriceLevelTest, LevelsSaveOnlyFromEditCompleteAndNumeric) {
  Tfscale window(Settings());
  window.onActivated();
  for (int level = 0; level < 5; ++level) EXPECT_EQ(window.Levels[level]->text(), seed_[level]);
  EXPECT_TRUE(window.Levels[0]->isReadOnly());

  window.Levels[0]->setText("2");
  window.SaveClick();  // before edit: nothing, silently
  EXPECT_EQ(Stored(), seed_);
  EXPECT_TRUE(fakes_.Boxes.Texts().empty());

  window.EditClick();
  EXPECT_FALSE(window.Levels[0]->isReadOnly());
  EXPECT_FALSE(window.EditButton->isEnabled());
  struct Case {
    int level;
    const char* text;
    const char* message;
  };
  // The empty level is caught as incomplete; 1 2 and x are filled in but are not numbers, so they
  // end as a failed save.
  const Case cases[] = {{2, "", kMsgScaleIncomplete},
                        {2, "1 2", kMsgSaveFailed},
                        {4, "x", kMsgSaveFailed}};
  for (const Case& c : cases) {
    // A refused save stays in edit with the bad text, so each case first puts back five good
    // levels and then spoils one.
    for (int level = 0; level < 5; ++level) window.Levels[level]->setText(seed_[level]);
    window.Levels[c.level]->setText(c.text);
    window.SaveClick();
    EXPECT_EQ(fakes_.Boxes.Texts().back(), QString::fromUtf8(c.message)) << c.text;
    EXPECT_EQ(Stored(), seed_);
    EXPECT_TRUE(window.Model().Editing());
  }
  const std::vector<QString> typed = {"2", "5", "10.5", "20", "40"};
  for (int level = 0; level < 5; ++level) window.Levels[level]->setText(typed[level]);
  window.SaveClick();
  EXPECT_EQ(Stored(), typed);
  EXPECT_FALSE(window.Model().Editing());
  EXPECT_TRUE(window.Levels[0]->isReadOnly());
}

TEST_F(PriceLevelTest, WithoutARowNothingIsShownOrWritten) {
  // With no row to update, a save of five valid numbers must fail with a message and must not
  // insert a row.
  file_.Exec("delete from scale");
  Tfscale window(Settings());
  window.onActivated();
  EXPECT_EQ(window.Levels[0]->text(), "");
  window.EditClick();
  for (QLineEdit* level : window.Levels) level->setText("3");
  window.SaveClick();
  EXPECT_EQ(fakes_.Boxes.Texts().back(), QString::fromUtf8(kMsgSaveFailed));
  EXPECT_EQ(file_.Value("select count(*) from scale"), "0");
}

}  // namespace
}  // namespace sdb::app
