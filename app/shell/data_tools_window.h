// Tdata_tools: the repair and compaction window (caption " BELVOXI Data Tools"), opened from
// the main menu also before login.  Its steps are TDataToolsModel's (data_tools.h); the window
// shows the outcome:
// - repair: a text the engine hands back is shown twice (an error box, then a plain one), else
//   "เสร็จแล้ว ..."; both buttons are enabled again.  An error the repair raises is the default
//   error and leaves both buttons disabled until the window is opened again.
// - compaction: "เสร็จแล้ว ..." and both buttons enabled; an error is shown in a plain box and
//   then as the default error, and both buttons stay disabled.
// Either way the company name is read again afterwards.  Progress shows in the wait window
// (the engine's user-interface hooks).
#pragma once

#include <QPushButton>
#include <memory>
#include <string>

#include "app/platform/db_controls.h"
#include "app/platform/mdi_child_window.h"
#include "app/shell/data_tools.h"
#include "engine/access/data_source.h"

namespace sdb::app {

class Tdata_tools : public TMdiChildWindow {
 public:
  // "app_path.txt" is read from `working_folder` (the program's working folder by default).
  explicit Tdata_tools(QWidget* parent = nullptr);
  explicit Tdata_tools(const std::string& working_folder, QWidget* parent = nullptr);

  void CompactClick();  // "Compact"
  void RepairClick();   // "Repair"

  TDataToolsModel& Model() { return *model_; }
  QPushButton* BitBtn1;  // "Compact"
  QPushButton* BitBtn2;  // "Repair"
  QPushButton* BitBtn3;  // "เลิก"
  TDbEdit* DBEdit1;      // the company name, under "สถานประกอบการ"

 private:
  void SetButtons(bool enabled);
  // Connects again and reads the company name; an error here gives way to `pending`.
  void ReopenAfter(std::exception_ptr pending);
  // Connects again after a failure already told, saying nothing more.
  void ReopenQuietly();

  std::unique_ptr<TDataToolsModel> model_;
  TSDBDataSource* source_ = nullptr;
};

}  // namespace sdb::app
