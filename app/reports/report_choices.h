// The radio choices of the report windows' option boxes.
#pragma once

#include <QBoxLayout>
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QString>
#include <vector>

namespace sdb::app {

// One radio button per caption in `box`, in a row or a column, their ids 0, 1, ... in caption
// order; `checked` is chosen.
inline QButtonGroup* ReportChoices(QGroupBox* box, const std::vector<QString>& captions,
                                   int checked, QBoxLayout::Direction direction) {
  auto* group = new QButtonGroup(box);
  auto* line = new QBoxLayout(direction, box);
  for (int i = 0; i < static_cast<int>(captions.size()); ++i) {
    auto* button = new QRadioButton(captions[static_cast<size_t>(i)], box);
    group->addButton(button, i);
    line->addWidget(button);
  }
  group->button(checked)->setChecked(true);
  return group;
}

}  // namespace sdb::app
