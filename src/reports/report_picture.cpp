#include "reports/report_picture.h"

#include <QFile>
#include <QImageReader>
#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace qm::reports {
namespace {

QString byteCount(qint64 bytes) { return QLocale(QLocale::English).toString(bytes); }

std::uint32_t littleEndian32(const QByteArray& bytes, qsizetype at) {
  std::uint32_t value = 0;
  for (qsizetype i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

// What the image readers let pass: a BMP or JPEG cut short comes back as a picture (the missing
// part black) with no error, and would be printed as if it were whole. Each format says where it
// ends: a BMP's header gives its file size, a JPEG ends with its end-of-image marker, a PNG with
// its IEND chunk.
std::optional<QString> whyCutShort(QFile& file) {
  const qint64 size = file.size();
  const QByteArray head = file.read(6);
  if (head.startsWith("BM") && head.size() == 6) {
    const qint64 declared = littleEndian32(head, 2);
    if (declared > size) {
      return QStringLiteral("truncated: %1 of %2 bytes").arg(byteCount(size), byteCount(declared));
    }
    return std::nullopt;
  }
  // Some writers pad a picture after its end; a few bytes of it are allowed for.
  constexpr qint64 kTailBytes = 64;
  const auto tail = [&file, size] {
    file.seek(std::max<qint64>(0, size - kTailBytes));
    return file.read(kTailBytes);
  };
  if (head.startsWith("\xFF\xD8\xFF") && !tail().contains("\xFF\xD9")) {
    return QStringLiteral("truncated: the JPEG picture ends without its end marker (%1 bytes)").arg(byteCount(size));
  }
  if (head.startsWith("\x89PNG") && !tail().contains("IEND")) {
    return QStringLiteral("truncated: the PNG picture ends without its IEND chunk (%1 bytes)").arg(byteCount(size));
  }
  return std::nullopt;
}

}  // namespace

QString reportPictureFilter() {
  return QStringLiteral("Pictures (*.bmp *.png *.jpg *.jpeg);;Bitmaps (*.bmp);;PNG (*.png);;JPEG (*.jpg *.jpeg)");
}

LoadedPicture loadReportPicture(const QString& fileName) {
  const auto refused = [&fileName](const QString& why) {
    return LoadedPicture{{}, QStringLiteral("Cannot load the picture \"%1\": %2").arg(fileName, why)};
  };
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    return refused(file.errorString());
  }
  if (const std::optional<QString> cut = whyCutShort(file)) {
    return refused(*cut);
  }
  file.seek(0);
  QImageReader reader(&file);
  // A picture's own orientation tag is how a person expects to see it.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  return image.isNull() ? refused(reader.errorString()) : LoadedPicture{image, {}};
}

}  // namespace qm::reports
