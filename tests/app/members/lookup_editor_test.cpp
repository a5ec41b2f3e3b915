// Labels: settings
// The three lookup-table editors, one table of cases: a code that exists is refused on leaving
// the code field and on save; an edit changes the code (no duplicate test); an activation in
// the middle of an add returns to "normal" at the last row; a code holding a quote and a
// statement deletes nothing (it is a parameter), the error is shown and the add goes on; delete
// after the question; search by code and by name.
#include "app/members/lookup_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "app/members/lookup_editor_window.h"
#include "app/members/member_messages.h"
#include "app/platform/service_doubles.h"
#include "app/registers/register_messages.h"
#include "tests/app/shell/app_file_sql.h"
#include "tests/app/shell/temp_data_folder.h"

namespace sdb::app::testing {
namespace {

const QString kDuplicate = QString::fromUtf8(kMsgDuplicateCode);
const QString kNoCodeOrDuplicate = QString::fromUtf8(kMsgNoCodeOrDuplicate);

class LookupEditorTest : public TDataFolderTest,
                         public ::testing::WithParamInterface<const TLookupTableConfig*> {
 protected:
  void SetUp() override {
    sql_.Exec({"delete from " + Table(),
               "insert into " + Table() + " values (1, 'Alpha')",
               "insert into " + Table() + " values (2, 'Beta')",
               "insert into " + Table() + " values (10, 'Alpine')"});
    window_ = std::make_unique<TRefLookupWindow>(
        *GetParam(), TDatabaseSettings{data_.DatabaseFile(), 16, true});
    window_->onActivated();
  }
  void TearDown() override { window_.reset(); }

  std::string Table() const { return GetParam()->Table; }
  // The rows on file as "code=name" in code order.
  std::string Rows() {
    const std::string stem = GetParam()->Stem;
    return sql_.Rows("select " + stem + "_no, " + stem + "_name from " + Table() +
                     " order by " + stem + "_no");
  }
  TEditState State() { return window_->Model().State(); }
  void Type(const char* code, const char* name) {
    window_->EditCode->setText(code);
    window_->EditName->setText(name);
  }

  TScopedFakeAppServices fakes_;
  AppFileSql sql_{data_.DatabaseFile()};
  std::unique_ptr<TRefLookupWindow> window_;
};

TEST_P(LookupEditorTest, AnExistingCodeIsRefusedWhenLeftAndWhenSaved) {
  EXPECT_EQ(window_->objectName(), GetParam()->ClassName);
  EXPECT_EQ(window_->Model().CurrentCode(), "10");  // at the last row
  window_->BtnAdd->click();
  EXPECT_EQ(State(), TEditState::kAdd);
  EXPECT_FALSE(window_->BtnAdd->isEnabled());
  EXPECT_TRUE(window_->BtnSave->isEnabled());
  Type("2", "Again");
  window_->CodeExit();
  window_->BtnSave->click();
  Type("", "No code");
  window_->BtnSave->click();
  EXPECT_EQ(fakes_.Boxes.Texts(),
            (std::vector<QString>{kDuplicate, kNoCodeOrDuplicate, kNoCodeOrDuplicate}));
  EXPECT_EQ(State(), TEditState::kAdd);
  EXPECT_EQ(Rows(), "1|Alpha;2|Beta;10|Alpine");

  Type("7", "Seven");
  window_->CodeExit();
  window_->BtnSave->click();
  EXPECT_EQ(fakes_.Boxes.Log.size(), 3u);
  EXPECT_EQ(State(), TEditState::kNormal);
  EXPECT_EQ(Rows(), "1|Alpha;2|Beta;7|Seven;10|Alpine");
  EXPECT_EQ(window_->Model().CurrentCode(), "10");
  EXPECT_EQ(window_->EditCode->text(), "10");
  EXPECT_TRUE(window_->EditCode->isReadOnly());
}

TEST_P(LookupEditorTest, AnEditChangesTheCodeWithoutTheDuplicateTest) {
  window_->Model().List().First();
  EXPECT_EQ(window_->EditName->text(), "Alpha");
  window_->BtnEdit->click();
  EXPECT_EQ(State(), TEditState::kEdit);
  Type("5", "Alpha five");
  window_->CodeExit();  // no test while editing
  window_->BtnSave->click();
  EXPECT_TRUE(fakes_.Boxes.Log.empty());
  EXPECT_EQ(State(), TEditState::kNormal);
  EXPECT_EQ(Rows(), "2|Beta;5|Alpha five;10|Alpine");

  // Add from a copy keeps the row shown as a template; cancel goes back to the row.
  window_->BtnAddCopy->click();
  EXPECT_EQ(window_->EditCode->text(), window_->Model().CurrentCode().c_str());
  window_->BtnCancel->click();
  EXPECT_EQ(State(), TEditState::kNormal);
  EXPECT_TRUE(window_->BtnAdd->isEnabled());
}

TEST_P(LookupEditorTest, AnActivationDuringAnAddReturnsToNormalAtTheLastRow) {
  window_->Model().List().First();
  window_->BtnAdd->click();
  Type("44", "Half typed");
  window_->EditSearch->setText("Al");
  window_->onActivated();  // back from another window
  EXPECT_EQ(State(), TEditState::kNormal);
  EXPECT_STREQ(EditStateText(State()), "normal");
  EXPECT_EQ(window_->Model().CurrentCode(), "10");
  EXPECT_EQ(window_->EditCode->text(), "10");
  EXPECT_EQ(window_->EditName->text(), "Alpine");
  EXPECT_TRUE(window_->EditSearch->text().isEmpty());
  EXPECT_TRUE(window_->BtnAdd->isEnabled());
  EXPECT_FALSE(window_->BtnSave->isEnabled());
  EXPECT_EQ(Rows(), "1|Alpha;2|Beta;10|Alpine");
}

TEST_P(LookupEditorTest, AQuotedCodeIsOnlyAValue) {
  window_->BtnAdd->click();
  const std::string code = "1'; delete from " + Table();
  EXPECT_FALSE(RunHandler([&] { window_->Model().Save(code, "Injected"); }));
  ASSERT_EQ(fakes_.Boxes.Log.size(), 1u);
  EXPECT_EQ(fakes_.Boxes.Log[0].kind, TMsgKind::kError);
  EXPECT_EQ(State(), TEditState::kAdd);
  EXPECT_EQ(Rows(), "1|Alpha;2|Beta;10|Alpine");
  // The add goes on with a proper code.
  Type("3", "Gamma");
  window_->BtnSave->click();
  EXPECT_EQ(Rows(), "1|Alpha;2|Beta;3|Gamma;10|Alpine");
}

TEST_P(LookupEditorTest, DeleteAsksAndSearchFindsByCodeAndByName) {
  window_->Model().List().First();
  fakes_.Boxes.Answers = {TMsgAnswer::kNo, TMsgAnswer::kYes};
  window_->BtnDelete->click();
  EXPECT_EQ(Rows(), "1|Alpha;2|Beta;10|Alpine");
  window_->BtnDelete->click();
  EXPECT_EQ(Rows(), "2|Beta;10|Alpine");
  EXPECT_EQ(window_->Model().CurrentCode(), "10");

  // By name: the first name beginning with the text; "ค้น" moves the list there.
  window_->EditSearch->setText("Be");
  window_->SearchEnter();
  EXPECT_EQ(window_->Model().FoundCode(), "2");
  window_->FindClick();
  EXPECT_EQ(window_->Model().CurrentCode(), "2");
  // By code: equal to the text for the search list, a beginning for the list.
  window_->SearchByChange(0);
  EXPECT_EQ(window_->LabelSearch->text(), QString::fromUtf8("รหัสที่ต้องการค้นหา"));
  window_->EditSearch->setText("1");
  window_->SearchEnter();
  EXPECT_EQ(window_->Model().FoundCode(), "");
  window_->FindClick();
  EXPECT_EQ(window_->Model().CurrentCode(), "10");
  EXPECT_EQ(window_->EditName->text(), "Alpine");
}

INSTANTIATE_TEST_SUITE_P(ThreeTables, LookupEditorTest,
                         ::testing::Values(&kCustSex, &kCustType, &kCustStatus),
                         [](const auto& info) { return std::string(info.param->Table); });

}  // namespace
}  // namespace sdb::app::testing
