// TRef_Part_Sql: the product register window.  One product at a time over the product list;
// its rules live in TProductRegisterModel.  The window is the IProductLabelSource of the label
// sheets: its buttons "พิมพ์บาร์โค๊ด Ean 13" (Button1) and "พิมพ์บาร์โค๊ด อื่น ๆ" (Button2) hand
// the window itself to the installed ProductLabelPrinter() and return the list to the product
// shown once the sheet's preview is closed.
//
// Product photos: "<code>.jpg" of the product folder of AppServices().DataFolder, through
// AppServices().Images; a missing picture, or a code that could name a file outside the folder,
// gives "ไม่พบรูป ..." and the placeholder "temp.jpg".  User-interface thread only.
#pragma once

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <array>
#include <map>
#include <memory>
#include <string>

#include "app/masterdata/product_label_source.h"
#include "app/masterdata/ref_part_sql_model.h"
#include "app/platform/search_panel.h"
#include "app/registers/register_window.h"

namespace sdb::app {

class TRef_Part_Sql : public TRegisterWindow, public IProductLabelSource {
  Q_OBJECT

 public:
  explicit TRef_Part_Sql(const TDatabaseSettings& settings, QWidget* parent = nullptr);
  ~TRef_Part_Sql() override;

  TProductRegisterModel& Model() { return *model_; }

  std::string Code() const override;
  std::string Name() const override;
  std::string Price() const override;

  // The movement part of the stock on hand of the product shown (0 outside browsing).
  double StockMovement() { return model_->StockMovement(); }
  // The five price-level captions from the member types.
  void ShowPriceLevelNames();
  // The list's current row into the fields, the stock on hand and the photo.
  void ShowProduct();
  void ShowRow() override { ShowProduct(); }

  // The fields (Value, SetValue, Field) by column of ProductColumns(); WARN_TERM is a combo box.
  const QImage& Photo() const { return photo_; }

  void AddClick() override;
  void CopyClick() override;
  void EditClick() override;
  void CancelClick() override;
  void SaveClick() override;
  // Reads the list again, staying on the product shown.
  void RefreshClick() override;
  void CodeReturn();    // Enter in the code field: the 13th digit, then on to the name
  void Price5Return();  // Enter in the level-5 price
  void Button1Click();
  void Button2Click();
  void SearchClick();
  void SearchReturn();  // Enter in the search text
  void SearchOk();

  QPushButton* Button1;
  QPushButton* Button2;
  QComboBox* EanChoice;  // " กำหนดรหัสหลักที่ 13 อัตโนมัติ"
  QLabel* StockLabel;  // "จำนวนคงเหลือ"
  QLabel* PictureName;
  std::array<QLabel*, 5> PriceCaptions{};
  TSearchPanel* SearchPanel;
  QComboBox* SearchBy;  // "รหัส", "ชื่อ", "กลุ่ม"
  QLineEdit* SearchEntry;
  QTableView* SearchGrid;

 protected:
  TRegisterModel& RegisterModel() const override { return *model_; }
  // On to the name.
  void CodeAccepted() override;
  void FirstActivation() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetEditing(bool editing);
  void LoadPhoto(const QString& code);
  void PrintSheet(int kind);

  std::unique_ptr<TProductRegisterModel> model_;
  QLabel* photo_label_ = nullptr;
  QImage photo_;
};

}  // namespace sdb::app
