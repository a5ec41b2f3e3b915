// Files in the data folder: the folder's path (AppDataPath, as app_path.txt gives it, ending in
// "/") followed by a sub-folder and a file name, joined as they stand.  Nothing is trimmed,
// nothing is added and the letter case is kept: "picture/temp.jpg" and "picture/Temp.jpg" are
// two files.
#pragma once

#include <QString>
#include <utility>

namespace sdb::app {

class TDataFolder {
 public:
  // The sub-folders of the data folder.
  static constexpr const char* kPicture = "picture/";  // member photos (and the line editor's)
  static constexpr const char* kProduct = "product/";  // product photos

  TDataFolder() = default;
  explicit TDataFolder(QString root) : root_(std::move(root)) {}

  // AppDataPath.
  const QString& Root() const { return root_; }
  void SetRoot(const QString& root) { root_ = root; }

  // Root + name ("data.sdb", "logo.bmp", "Export_Product.csv").
  QString File(const QString& name) const { return root_ + name; }
  // Root + sub-folder + name.
  QString File(const char* sub_folder, const QString& name) const {
    return root_ + QString::fromLatin1(sub_folder) + name;
  }
  QString Picture(const QString& name) const { return File(kPicture, name); }
  QString Product(const QString& name) const { return File(kProduct, name); }

 private:
  QString root_;
};

}  // namespace sdb::app
