// Tcheck_head: the document numbering window (caption " กำหนดเลขใบสำคัญ").  It shows the eight
// last numbers of table `que` (read-only fields) and derives them again from the documents with
// "ปรับปัจจุบัน"; the rules are TCheckHeadModel's (check_head.h).
#pragma once

#include <QPushButton>
#include <array>
#include <memory>

#include "app/platform/db_controls.h"
#include "app/platform/mdi_child_window.h"
#include "app/shell/check_head.h"
#include "engine/access/data_source.h"

namespace sdb::app {

class Tcheck_head : public TMdiChildWindow {
 public:
  // On the shared state's database path, connection limit and multi-user switch.
  explicit Tcheck_head(QWidget* parent = nullptr);
  Tcheck_head(const TDatabaseSettings& settings, QWidget* parent = nullptr);

  // "ปรับปัจจุบัน": derive, write, show what is stored (the derived numbers when the write
  // failed).
  void BitBtn1Click();

  TCheckHeadModel& Model() { return *model_; }
  // The fields in sequence order (objectName: the `que` column).
  std::array<TDbEdit*, 8> Fields{};
  QPushButton* BitBtn1;  // "ปรับปัจจุบัน"
  QPushButton* BitBtn2;  // "เลิก"

 protected:
  void FirstActivation() override;

 private:
  std::unique_ptr<TCheckHeadModel> model_;
  TSDBDataSource* source_ = nullptr;
};

}  // namespace sdb::app
