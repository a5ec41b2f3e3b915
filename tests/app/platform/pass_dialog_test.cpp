// Labels: dialogs
// Opening an encrypted database file through the Qt user-interface hooks: the password dialog
// and the message-box service, on real database files.
#include "app/platform/pass_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "app/platform/message_box_service.h"
#include "app/platform/qt_ui_hooks.h"
#include "qt_test_app.h"
#include "tests/engine/access/disk_file_test_util.h"
#include "tests/engine/engine_error_test_util.h"

namespace sdb::app {
namespace {

using sdb::testing::CodeOf;

class PassDialogTest : public dataset_test::DiskFileFixture {
 protected:
  void SetUp() override {
    DiskFileFixture::SetUp();
    previous_boxes_ = SetMessageBoxService(&boxes_);
    db_ = &DiskDatabase(window_, "d_ref");
  }
  void TearDown() override {
    SetMessageBoxService(previous_boxes_);
    DiskFileFixture::TearDown();
  }

  // Runs `user` on the password dialog once it is up (the dialog is modal).
  void WhenDialogShows(std::function<void(TSDBPassDialog&)> user) {
    QTimer::singleShot(0, [this, user] {
      auto* dialog = dynamic_cast<TSDBPassDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      ++dialogs_;
      user(*dialog);
    });
  }

  TScriptedMessageBoxService boxes_;
  IMessageBoxService* previous_boxes_ = nullptr;
  TQtUiHooks hooks_;
  TSDBDatabase* db_ = nullptr;
  int dialogs_ = 0;
};

TEST_F(PassDialogTest, OkWithTheTypedPasswordOpensTheFile) {
  MakeFile(platform::Utf8ToCp874("รหัสลับ"));
  WhenDialogShows([this](TSDBPassDialog& dialog) {
    // A wrong password first: the file refuses it and the dialog comes again, empty.
    dialog.Pass->setText("wrong");
    WhenDialogShows([](TSDBPassDialog& again) {
      EXPECT_EQ(again.windowTitle(), "Database authentication");
      EXPECT_TRUE(again.Pass->text().isEmpty());
      EXPECT_EQ(again.Pass->echoMode(), QLineEdit::Password);
      again.Pass->setText(QString::fromUtf8("รหัสลับ"));
      again.cbOk->click();
      EXPECT_TRUE(again.Pass->text().isEmpty());  // cleared as it closes
    });
    dialog.cbOk->click();
  });
  db_->Open();
  EXPECT_EQ(dialogs_, 2);
  EXPECT_TRUE(db_->Connected());
  EXPECT_EQ(db_->Password, platform::Utf8ToCp874("รหัสลับ"));
  EXPECT_TRUE(boxes_.Log.empty());
}

TEST_F(PassDialogTest, CancelAnswersFalseAndKeepsThePassword) {
  MakeFile("secret");
  db_->Password = "old";
  WhenDialogShows([](TSDBPassDialog& dialog) {
    dialog.Pass->setText("typed but cancelled");
    dialog.cbCancel->click();
  });
  EXPECT_EQ(CodeOf([&] { db_->Open(); }), ErrNumber(Err::kIncorrectPassword));
  EXPECT_EQ(dialogs_, 1);
  EXPECT_FALSE(db_->Connected());
  EXPECT_EQ(db_->Password, "old");
}

TEST_F(PassDialogTest, TheRepairQuestionGoesThroughTheMessageBoxService) {
  MakeFile();
  MarkUnclean();
  boxes_.Answers = {TMsgAnswer::kNo};
  db_->Open();
  EXPECT_TRUE(db_->Connected());
  ASSERT_EQ(boxes_.Log.size(), 1u);
  EXPECT_EQ(boxes_.Log[0].kind, TMsgKind::kConfirmation);
  EXPECT_EQ(boxes_.Log[0].buttons, TMsgButtons::kYesNo);
  EXPECT_EQ(boxes_.Log[0].text,
            "Database file was not correctly closed last time. Do you want to repair it?");
  // Engine texts reach the boxes as Thai.
  hooks_.Warn(platform::Utf8ToCp874("ยังไม่สามารถบันทึกได้"));
  EXPECT_EQ(boxes_.Log.back().text, QString::fromUtf8("ยังไม่สามารถบันทึกได้"));
  EXPECT_EQ(boxes_.Log.back().kind, TMsgKind::kWarning);
}

}  // namespace
}  // namespace sdb::app
