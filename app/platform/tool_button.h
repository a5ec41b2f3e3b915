// The buttons of a window's toolbar: a push button of `owner` with its objectName (the name
// tests and handlers find it by) and caption, added at the end of `bar`.
#pragma once

#include <QBoxLayout>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace sdb::app {

inline QPushButton* AddToolButton(QWidget* owner, QBoxLayout* bar, const char* name,
                                  const QString& caption) {
  auto* button = new QPushButton(caption, owner);
  button->setObjectName(QString::fromLatin1(name));
  bar->addWidget(button);
  return button;
}

}  // namespace sdb::app
