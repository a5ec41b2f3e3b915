// What a document window's search page shows, read from the widgets: its kinds and the one
// checked, its grid's headings, its buttons ("name: caption") and whether they stand one under
// the other.
#pragma once

#include <QAbstractButton>
#include <QLayout>
#include <QPushButton>
#include <QStringList>
#include <ostream>

#include "app/platform/search_panel.h"

namespace sdb::app::testing {

struct TSearchPageLook {
  QStringList Kinds;
  int Checked = -1;
  QStringList Headings;
  QStringList Buttons;
  bool Stacked = false;
  bool operator==(const TSearchPageLook&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TSearchPageLook& look) {
  return out << look.Kinds.join(u'|').toStdString() << " / " << look.Checked << " / "
             << look.Headings.join(u'|').toStdString() << " / "
             << look.Buttons.join(u'|').toStdString() << " / " << look.Stacked;
}

inline TSearchPageLook LookOf(TSearchPanel* page) {
  TSearchPageLook look;
  for (int i = 0; page->KindButton(i) != nullptr; ++i) look.Kinds << page->KindButton(i)->text();
  look.Checked = page->Kind();
  for (int c = 0; c < page->Model().columnCount(); ++c)
    look.Headings << page->Model().headerData(c, Qt::Horizontal).toString();
  const auto buttons = page->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
  for (const QPushButton* b : buttons) look.Buttons << b->objectName() + QStringLiteral(": ") + b->text();
  page->resize(800, 600);
  page->layout()->activate();
  look.Stacked = buttons.size() > 1 && buttons[1]->y() > buttons[0]->y();
  return look;
}

// The document search page as both windows show it, the name column headed `name_heading`.
inline TSearchPageLook DocumentSearchLook(const QString& name_heading) {
  const QStringList kinds = {QStringLiteral("เลขใบสำคัญ"), QStringLiteral("วันที่"), QStringLiteral("ชื่อ")};
  return {kinds,
          0,
          {kinds[0], kinds[1], name_heading},
          {QStringLiteral("Button6: กลับรายการหลัก")},
          false};
}

}  // namespace sdb::app::testing
