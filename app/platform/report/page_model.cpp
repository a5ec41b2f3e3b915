/*
 * Looks up finished page items by element name, Texts and AllTexts both building on the filter in
 * Items.
 */
#include "app/platform/report/page_model.h"

namespace sdb::app {

// The pointers refer into Pages, so they hold only while that page's vector is unchanged. A page
// past the end gives an empty list.
std::vector<const TPageItem*> TReportPageModel::Items(size_t page, const std::string& name) const {
  std::vector<const TPageItem*> items;
  if (page >= Pages.size()) return items;
  // A band ground carries its band's name in Element and would otherwise match an element so
  // named.
  for (const TPageItem& item : Pages[page])
    if (item.Element == name && item.Kind != TItemKind::kBandGround) items.push_back(&item);
  return items;
}

std::vector<QString> TReportPageModel::Texts(size_t page, const std::string& name) const {
  std::vector<QString> texts;
  for (const TPageItem* item : Items(page, name)) texts.push_back(item->Text);
  return texts;
}

std::vector<QString> TReportPageModel::AllTexts(const std::string& name) const {
  std::vector<QString> texts;
  for (size_t page = 0; page < Pages.size(); ++page)
    for (const QString& text : Texts(page, name)) texts.push_back(text);
  return texts;
}

}  // namespace sdb::app
