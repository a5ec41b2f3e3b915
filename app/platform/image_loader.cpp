/*
 * Decodes a picture by its content, so a misleading file extension does no harm.
 */
#include "app/platform/image_loader.h"

#include <QImageReader>

namespace sdb::app {

QImage TQtImageLoader::Load(const QString& path) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  return reader.read();
}

}  // namespace sdb::app
