// Pictures from files (member and product photos as JPEG, the company logo as BMP), behind a
// seam so that a test can count or refuse loads.
#pragma once

#include <QImage>
#include <QString>

namespace sdb::app {

class IImageLoader {
 public:
  virtual ~IImageLoader() = default;
  // The picture in `path`, whatever its name says its format is; a null image when the file is
  // missing or not a picture (the caller decides what stands in).
  virtual QImage Load(const QString& path) = 0;
};

// QImageReader, the format found from the content.
class TQtImageLoader : public IImageLoader {
 public:
  QImage Load(const QString& path) override;
};

}  // namespace sdb::app
