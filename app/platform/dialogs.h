// TDialogs: the message boxes as windows call them, over the installed message-box service
// (MessageBoxes(), message_box_service.h).  Captions are the program's name.
#pragma once

#include <QString>
#include <exception>
#include <optional>

#include "app/platform/message_box_service.h"

namespace sdb::app {

class TDialogs {
 public:
  void Info(const QString& text) const;
  void Warning(const QString& text) const;
  void Error(const QString& text) const;
  // A Yes/No question: true for Yes.
  bool Confirm(const QString& text) const;
  // The text the user left in the input box, nothing when cancelled.
  std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                    const QString& value) const;
  // The program's default error box for an engine or component error (ShowDefaultError).
  void DefaultError(const std::exception& error) const;
};

}  // namespace sdb::app
