// Small pieces the program's windows build their screens from: named widgets (tests and the
// main window find them by objectName) and the product or member photo shown beside a record.
#pragma once

#include <QImage>
#include <QString>

class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace sdb::app {

// A push button named `name` with `caption`, added to `layout` unless that is null.
QPushButton* MakeButton(QWidget* parent, QLayout* layout, const char* name, const QString& caption);
// An empty line edit named `name`.
QLineEdit* MakeEdit(QWidget* parent, const char* name);
// A label named `name` showing `text`.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text = QString());

// A photo of the picture folder, by the code of the record it shows.
struct TRecordPicture {
  QImage Image;  // null when neither the photo nor the stand-in loads
  bool Found;    // the record's own photo; false when the stand-in "temp.jpg" was loaded instead
};
// "<code>.jpg" from the picture folder, or the stand-in "temp.jpg" when that is missing or no
// picture.  A code that is empty or names another folder never reaches the file system.
TRecordPicture PictureOf(const QString& code);
// Shows `picture` in `label`; a null picture clears it.
void ShowImage(QLabel* label, const QImage& picture);

}  // namespace sdb::app
