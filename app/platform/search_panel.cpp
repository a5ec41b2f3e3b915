/*
 * Builds the panel from top to bottom in one column (kinds, optional prompt, entry, grid, buttons)
 * and turns the widgets' signals into the panel's own. The constructor creates either the
 * drop-down list or the button group and leaves the other pointer null; the later methods choose
 * their path by that. In both shapes a kind is its position in the layout, from 0. The widgets and
 * the model are Qt children of the panel or of its group box, so they go with it.
 */
#include "app/platform/search_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace sdb::app {

TSearchPanel::TSearchPanel(const TSearchPanelLayout& layout, TSDBDataSource* rows, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QString::fromLatin1(layout.Name));
  auto* column = new QVBoxLayout(this);
  // KindNames may be shorter than Kinds; the kinds beyond its end get an empty objectName.
  const auto kind_name = [&layout](size_t i) {
    return i < layout.KindNames.size() ? QString::fromLatin1(layout.KindNames[i]) : QString();
  };

  if (layout.Shape == TSearchKindsShape::kList) {
    if (!layout.ByCaption.isEmpty()) column->addWidget(new QLabel(layout.ByCaption, this));
    kind_list_ = new QComboBox(this);
    kind_list_->setObjectName(kind_name(0));
    kind_list_->addItems(layout.Kinds);
    column->addWidget(kind_list_);
    // `activated` fires only on a user's pick, unlike currentIndexChanged, which keeps SetKind
    // silent.
    connect(kind_list_, &QComboBox::activated, this, &TSearchPanel::kindChosen);
  } else {
    kind_buttons_ = new QButtonGroup(this);
    // `holder` becomes the radio buttons' parent and `kinds` the layout they are added to. The box
    // shape replaces both, the row shape only the layout, and the column shape adds the buttons
    // straight to the panel's column.
    QWidget* holder = this;
    QBoxLayout* kinds = column;
    if (layout.Shape == TSearchKindsShape::kRadioBox) {
      holder = new QGroupBox(layout.ByCaption, this);
      kinds = new QHBoxLayout(holder);
      column->addWidget(holder);
    } else {
      if (layout.Shape == TSearchKindsShape::kRadioRow) {
        kinds = new QHBoxLayout;
        column->addLayout(kinds);
      }
      if (!layout.ByCaption.isEmpty()) kinds->addWidget(new QLabel(layout.ByCaption, this));
    }
    for (int i = 0; i < layout.Kinds.size(); ++i) {
      auto* radio = new QRadioButton(layout.Kinds[i], holder);
      radio->setObjectName(kind_name(static_cast<size_t>(i)));
      // The id is given explicitly because QButtonGroup otherwise assigns negative ids, and Kind
      // and kindChosen must report the position in the layout.
      kind_buttons_->addButton(radio, i);
      kinds->addWidget(radio);
    }
    connect(kind_buttons_, &QButtonGroup::idClicked, this, &TSearchPanel::kindChosen);
  }

  if (layout.PromptName != nullptr) {
    prompt_ = new QLabel(this);
    prompt_->setObjectName(QString::fromLatin1(layout.PromptName));
    column->addWidget(prompt_);
  }
  entry_ = new QLineEdit(this);
  entry_->setObjectName(QString::fromLatin1(layout.EntryName));
  column->addWidget(entry_);

  model_ = new TDatasetTableModel(rows, {}, this);
  model_->SetColumns(layout.Columns);
  grid_ = new QTableView(this);
  grid_->setObjectName(QString::fromLatin1(layout.GridName));
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ShowGrid(*grid_, *model_);
  column->addWidget(grid_);

  if (!layout.Buttons.empty()) {
    QBoxLayout* row =
        layout.ButtonsStacked ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
    for (const auto& [name, caption] : layout.Buttons) {
      auto* button = new QPushButton(caption, this);
      button->setObjectName(QString::fromLatin1(name));
      // Taken before push_back and captured by value, so the first button reports 0 and each keeps
      // its own number.
      const int index = static_cast<int>(buttons_.size());
      connect(button, &QPushButton::clicked, this, [this, index] { emit buttonClicked(index); });
      buttons_.push_back(button);
      row->addWidget(button);
    }
    column->addLayout(row);
  }

  connect(entry_, &QLineEdit::returnPressed, this, &TSearchPanel::entered);
  connect(grid_, &QTableView::clicked, this,
          [this](const QModelIndex& index) { emit rowClicked(index.row()); });
  // The platform's style decides what activates a row; where a single click does, that click emits
  // both rowClicked and rowActivated.
  connect(grid_, &QTableView::activated, this,
          [this](const QModelIndex& index) { emit rowActivated(index.row()); });
}

// A filled list starts at kind 0, because QComboBox selects the first item added, while radio
// buttons start unchecked and answer -1 until SetKind or a click.
int TSearchPanel::Kind() const {
  return kind_list_ != nullptr ? kind_list_->currentIndex() : kind_buttons_->checkedId();
}

// A kind out of range clears the list's selection but leaves the radio buttons as they were.
void TSearchPanel::SetKind(int kind) {
  if (kind_list_ != nullptr) {
    kind_list_->setCurrentIndex(kind);
  } else if (QAbstractButton* button = kind_buttons_->button(kind)) {
    button->setChecked(true);
  }
}

QAbstractButton* TSearchPanel::KindButton(int kind) const {
  return kind_buttons_ != nullptr ? kind_buttons_->button(kind) : nullptr;
}

void TSearchPanel::SetPrompt(const QString& text) {
  if (prompt_ != nullptr) prompt_->setText(text);
}

void TSearchPanel::ClearEntry() {
  entry_->clear();
  entry_->setFocus();
}

void TSearchPanel::CopyCellToEntry(int row, int column) {
  // A column outside the grid leaves the entry's text unchanged.
  if (column < 0 || column >= model_->columnCount()) return;
  entry_->setText(model_->index(row, column).data().toString());
}

void TSearchPanel::ShowOnTop() {
  setVisible(true);
  raise();
}

}  // namespace sdb::app
