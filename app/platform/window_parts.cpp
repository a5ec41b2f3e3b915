/*
 * Makes named Qt widgets and finds the picture shown beside a record. PictureOf tries the record's
 * own file, then temp.jpg, and ShowImage puts the result into a label or empties the label when
 * neither loaded.
 */
#include "app/platform/window_parts.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "app/platform/app_services.h"
#include "app/platform/image_loader.h"

namespace sdb::app {

namespace {

// The code becomes part of a file name, so a separator or ".." could lead out of the picture
// folder. The test is on the text alone: "A..1" is refused too.
bool SafePictureName(const QString& code) {
  return !code.isEmpty() && !code.contains(QLatin1Char('/')) && !code.contains(QLatin1Char('\\')) &&
         !code.contains(QLatin1String(".."));
}

}  // namespace

QPushButton* MakeButton(QWidget* parent, QLayout* layout, const char* name,
                        const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  if (layout != nullptr) layout->addWidget(button);
  return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

TRecordPicture PictureOf(const QString& code) {
  TRecordPicture picture{QImage(), false};
  if (SafePictureName(code))
    picture.Image = AppServices().Images->Load(AppServices().DataFolder.Picture(code + ".jpg"));
  picture.Found = !picture.Image.isNull();
  if (!picture.Found)
    picture.Image =
        AppServices().Images->Load(AppServices().DataFolder.Picture(QStringLiteral("temp.jpg")));
  return picture;
}

void ShowImage(QLabel* label, const QImage& picture) {
  if (picture.isNull())
    label->clear();
  else
    label->setPixmap(QPixmap::fromImage(picture));
}

}  // namespace sdb::app
