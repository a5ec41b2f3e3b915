// TQtUiHooks: the data-access layer's user-interface hooks on Qt: questions, information and
// warnings through the message-box service, the password through TSDBPassDialog, the wait
// window TfrmWait for long operations.  Engine texts (code page 874) are converted to UTF-16.
//
// The program installs one after making its QApplication (Install) and removes it before the
// application goes.  User-interface thread only.
#pragma once

#include "engine/access/ui_hooks.h"

namespace sdb::app {

class TQtUiHooks : public ISDBUiHooks {
 public:
  // Installs itself; the destructor puts the previous hooks back.
  TQtUiHooks();
  ~TQtUiHooks() override;
  TQtUiHooks(const TQtUiHooks&) = delete;
  TQtUiHooks& operator=(const TQtUiHooks&) = delete;

  bool Confirm(std::string_view text) override;
  void Inform(std::string_view text) override;
  void Warn(std::string_view text) override;
  bool AskPassword(TSDBDatabase& database, std::string_view name) override;
  void WaitStart(std::string_view text) override;
  bool WaitProgress(int percent) override;
  void WaitFinish() override;
  void ShowException(const std::exception& error) override;

 private:
  ISDBUiHooks* previous_;
};

}  // namespace sdb::app
