// TRef_Cust_Sql: the member register window.  One member at a time over the member list; its
// rules live in TMemberRegisterModel, its cards and envelope in member_cards.h.
//
// Pick mode: the window copies AppState().MemberPickMode and the installed MemberPickTarget()
// when it is created.  Closing it in pick mode hands the list's current row, as stored, to that
// target and calls its UpdateDueDate, but only while that same target is still installed (a
// closed sales window is never written to); a cancel ends pick mode first.  AppState's
// MemberPickMode is "0" after every close.
//
// Member photos: "<code>.jpg" of the picture folder of AppServices().DataFolder, loaded through
// AppServices().Images into six places (the photo, two thumbnails, the zoom page and the photos
// of card layouts 1 and 3).  A missing picture, or a code that could name a file outside the
// folder, gives "ไม่พบรูป ..." and the placeholder "temp.jpg" in all six.
// User-interface thread only.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableView>
#include <array>
#include <map>
#include <memory>
#include <string>

#include "app/members/member_register_model.h"
#include "app/platform/search_panel.h"
#include "app/registers/register_window.h"

class QVBoxLayout;
class QPushButton;

namespace sdb::app {

class TRef_Cust_Sql : public TRegisterWindow {
  Q_OBJECT

 public:
  explicit TRef_Cust_Sql(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TRef_Cust_Sql() override;

  TMemberRegisterModel& Model() { return *model_; }

  // TYPE_NAME of member type `type` (empty when none).
  QString MemberTypeName(int type) { return model_->MemberTypeName(type); }
  // True, with "รหัสข้อมูลซ้ำ ..." shown, when a member has `code`.
  bool MemberNoExists(const QString& code) { return model_->MemberNoExists(code); }
  // The list's current row into the editor, the lamp and the photo.
  void ShowMember();
  void ShowRow() override { ShowMember(); }
  // The editor emptied for a new member.
  void ClearEditor();

  // The editor's text of `column` (a column of MemberColumns(); CUST_TYPE as "1".."5").
  QString Value(const std::string& column) const override;
  void SetValue(const std::string& column, const QString& text) override;
  // The membership shown as ended (upper lamp red).
  bool LampEnded() const { return lamp_ended_; }
  // The six picture places: photo, two thumbnails, zoom page, card layouts 1 and 3.
  const std::array<QImage, 6>& Pictures() const { return pictures_; }
  QString PickMode() const { return pick_mode_; }

  void AddClick() override;
  void EditClick() override;
  void RefreshClick() override;
  void CardClick() override;
  void EnvelopeClick() override;
  void CancelClick() override;
  void SaveClick() override;
  void SearchClick();
  void SearchReturn();  // Enter in the search entry or "กลับ"

  QLabel* PictureName;
  QLabel* TypeName;
  QButtonGroup* TypeGroup;
  QStackedWidget* Pages;
  TSearchPanel* SearchPanel;
  QButtonGroup* SearchBy;  // 0 code, 1 name, 2 type, 3 likes
  QLineEdit* SearchEntry;
  QLabel* SearchPrompt;

 protected:
  TRegisterModel& RegisterModel() const override { return *model_; }
  void FirstActivation() override;
  void EveryActivation() override;
  void closeEvent(QCloseEvent* event) override;
  // A click on a thumbnail opens the zoom page; entering the sex or status list or the type
  // group outside "add" and "edit" moves on to the card number.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetButtons(bool editing);
  void SetKeyFieldsReadOnly(bool read_only);
  void ShowLamp(bool ended);
  // The photo file `name` into every picture place, named by `caption` (the file name when
  // empty) or "ไม่พบรูป ..." with the placeholder when it cannot be read.
  void LoadPictures(const QString& name, const QString& caption = {});
  void HandBack();
  // The photo, its thumbnails and the two lamps, in one column beside the editor of `page`.
  QVBoxLayout* BuildPictureColumn(QWidget* page);
  // The handlers of the search button and panel, the zoom page's `zoom_back`, the code, the
  // type group and the Enter moves.
  void ConnectHandlers(QPushButton* zoom_back);

  std::unique_ptr<TMemberRegisterModel> model_;
  std::array<QLabel*, 4> picture_labels_{};
  std::array<QImage, 6> pictures_;
  QLabel* upper_lamp_ = nullptr;
  QLabel* lower_lamp_ = nullptr;
  bool lamp_ended_ = false;
  QString pick_mode_;                        // a copy taken at creation
  IPartyPickTarget* pick_target_ = nullptr;  // likewise
  bool handed_back_ = false;
};

// Registers TRef_Cust_Sql for the main menu.
void RegisterMemberWindows();

}  // namespace sdb::app
