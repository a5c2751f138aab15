/*
 * Keeps a picture as opaque colours plus an optional grey mask and optional vector shapes, and
 * converts between that form and single images with alpha. Decoded images are split by FromImage;
 * saving, scaling and rotating first join the layers again through gui::Composite. The untrusted
 * entry points share ReadUntrusted, which judges the size from the header before any pixel is
 * decoded and reports a refusal as nullptr with a reason. Mask, shapes and graphics are made on
 * first request, so a plain picture carries none of them.
 */
#include "platform/gui/Picture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "platform/files/FolderItem.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Group2D.h"
#include "platform/gui/GuiInternals.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

// Splits an image with alpha into opaque colours and a grey mask (white where transparent).
PicturePtr FromImage(QImage image) {
  if (image.isNull()) return nullptr;
  auto picture = std::make_shared<Picture>(image.width(), image.height());
  const bool alpha = image.hasAlphaChannel();
  // ARGB32 holds colours not multiplied by alpha, so a half-transparent red stays full red in the
  // colour layer and only the mask records the transparency.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  QImage& target = gui::ImageOf(*picture);
  target = argb.convertToFormat(QImage::Format_RGB32);
  if (alpha) {
    QImage& mask = gui::ImageOf(*picture->Mask());
    for (int y = 0; y < argb.height(); ++y) {
      const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
      QRgb* out = reinterpret_cast<QRgb*>(mask.scanLine(y));
      QRgb* colour = reinterpret_cast<QRgb*>(target.scanLine(y));
      for (int x = 0; x < argb.width(); ++x) {
        // The mask runs opposite to alpha: opaque 255 gives 0 (black), alpha 64 gives 191, fully
        // transparent 0 gives 255 (white).
        const int g = 255 - qAlpha(in[x]);
        out[x] = qRgb(g, g, g);
        colour[x] = qRgb(qRed(in[x]), qGreen(in[x]), qBlue(in[x]));
      }
    }
  }
  return picture;
}

PicturePtr ReadFrom(QIODevice& device) {
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  // Any EXIF turn is ignored here, so the picture has its stored orientation; ReadUntrusted
  // applies the turn.
  reader.setAutoTransform(false);
  return FromImage(reader.read());
}

// Every scan of a whole JPEG ends before an end-of-image marker; entropy-coded data never holds
// 0xFF 0xD9 or 0xFF 0xDA, so the last start-of-scan without an end marker after it means the file
// was cut short. (An embedded thumbnail's markers come before the main scan and do not count.)
bool JpegEndsWhole(const QByteArray& data) {
  const qsizetype scan = data.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
  if (scan < 0) return false;
  return data.indexOf(QByteArrayView("\xFF\xD9", 2), scan + 2) >= 0;
}

// The decoded size: the stored size fitted into the shown box with its proportions kept, never
// enlarged. Both sizes are as displayed (after the EXIF turn).
QSize FittedSize(QSize shown, int boxWidth, int boxHeight) {
  // A box without a positive width and height means no limit: the picture is decoded at full size.
  if (boxWidth <= 0 || boxHeight <= 0) return shown;
  if (shown.width() <= boxWidth && shown.height() <= boxHeight) return shown;
  // For example 4000x3000 in an 800x800 box becomes 800x600. A 5000x2 strip in a 100x100 box would
  // get height 0, which the next line raises to 1.
  QSize fitted = shown.scaled(boxWidth, boxHeight, Qt::KeepAspectRatio);
  return fitted.expandedTo(QSize(1, 1));
}

PicturePtr ReadUntrusted(QByteArray data, int boxWidth, int boxHeight, std::string* reason,
                         long long maxPixels = Picture::kUntrustedMaxPixels) {
  auto refuse = [&](const std::string& why) -> PicturePtr {
    if (reason) *reason = why;
    return nullptr;
  };
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAllocationLimit(Picture::kUntrustedAllocationMiB);
  QSize stored = reader.size();
  // A GIF is drawn on its logical screen, which the reader sizes from the first frame alone: the
  // screen counts against the bound as well.
  if (reader.format() == "gif" && data.size() >= 10) {
    // The screen size is stored low byte first: bytes 0x20 0x03 give 800. Going through unsigned
    // char keeps bytes above 127 from turning negative.
    const auto byte = [&](int i) { return static_cast<int>(static_cast<unsigned char>(data[i])); };
    stored = stored.expandedTo(QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8));
  }
  if (!stored.isValid() || stored.isEmpty())
    return refuse(reader.canRead() ? "the picture's header gives no size" : "not a picture");
  // Widened before multiplying, as 50000 x 50000 would overflow an int.
  const long long pixels = static_cast<long long>(stored.width()) * stored.height();
  // A caller can lower the bound but not raise it. The message names whole millions as megapixels:
  // 2000000 reads "2 megapixels", 1500000 reads "1500000 pixels".
  const long long bound = std::min(maxPixels, Picture::kUntrustedMaxPixels);
  if (pixels > bound)
    return refuse("the picture is " + std::to_string(stored.width()) + "x" + std::to_string(stored.height()) +
                  ", over " +
                  (bound % 1'000'000 == 0 ? std::to_string(bound / 1'000'000) + " megapixels"
                                          : std::to_string(bound) + " pixels"));
  const QByteArray format = reader.format();
  // JPEG decoders tend to fill in missing data and report success, so a cut file has to be caught
  // by its markers.
  if (format == "jpeg" && !JpegEndsWhole(data)) return refuse("the JPEG file is cut short");
  // This flag is part of every quarter-turn transformation, 270 degrees and the mirrored ones
  // included; those swap width and height.
  const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
  const QSize shown = turned ? stored.transposed() : stored;
  const QSize fitted = FittedSize(shown, boxWidth, boxHeight);
  // The reader scales before it turns, so the size goes back to stored orientation. Stored
  // 4000x3000 with a quarter turn shows as 3000x4000; a 600x600 box fits it to 450x600, and the
  // reader is asked for 600x450.
  if (fitted != shown) reader.setScaledSize(turned ? fitted.transposed() : fitted);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return refuse("the picture could not be decoded: " + gui::S(reader.errorString()));
  return FromImage(std::move(image));
}

}  // namespace

Picture::Picture(int width, int height, int depth) : impl_(std::make_unique<Impl>()), depth_(depth) {
  if (width <= 0 || height <= 0)
    throw InvalidArgumentException("A picture needs a positive width and height");
  gui::EnsureToolkit();
  impl_->image = QImage(width, height, QImage::Format_RGB32);
  impl_->image.fill(Qt::white);
}

Picture::Picture(MaskTag, int width, int height) : impl_(std::make_unique<Impl>()), depth_(8), isMask_(true) {
  impl_->image = QImage(width, height, QImage::Format_RGB32);
  // Black means opaque, so a new mask changes nothing until something is drawn on it.
  impl_->image.fill(Qt::black);
}

Picture::~Picture() = default;

PicturePtr Picture::Open(const std::string& path) {
  gui::EnsureToolkit();
  QFile file(gui::Q(path));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return ReadFrom(file);
}

PicturePtr Picture::Open(const FolderItem& file) { return Open(file.NativePath()); }

PicturePtr Picture::FromData(const std::string& bytes) {
  gui::EnsureToolkit();
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  return ReadFrom(buffer);
}

PicturePtr Picture::OpenUntrusted(const std::string& path, int shownWidth, int shownHeight,
                                  std::string* reason) {
  gui::EnsureToolkit();
  auto refuse = [&](const std::string& why) -> PicturePtr {
    if (reason) *reason = why;
    return nullptr;
  };
  // Looked at before opening: opening a FIFO for reading would wait for a writer forever.
  const QFileInfo info(gui::Q(path));
  if (!info.exists()) return refuse("the file does not exist");
  if (!info.isFile()) return refuse("not a regular file");
  // A file larger than the decoder may allocate is refused unread: no honest picture within the
  // pixel bound compresses to more than that.
  constexpr qint64 kMaxFileBytes = qint64{kUntrustedAllocationMiB} * 1024 * 1024;
  if (info.size() > kMaxFileBytes)
    return refuse("the file is larger than " + std::to_string(kUntrustedAllocationMiB) + " MiB");
  QFile file(gui::Q(path));
  if (!file.open(QIODevice::ReadOnly))
    return refuse("the file could not be opened: " + gui::S(file.errorString()));
  // Asks for one byte more than allowed, so a file that grew after its size was checked is still
  // noticed.
  QByteArray data = file.read(kMaxFileBytes + 1);
  if (data.size() > kMaxFileBytes)
    return refuse("the file is larger than " + std::to_string(kUntrustedAllocationMiB) + " MiB");
  // A failed read can return part of the data, so the error is checked before decoding.
  if (file.error() != QFileDevice::NoError)
    return refuse("the file could not be read: " + gui::S(file.errorString()));
  return ReadUntrusted(std::move(data), shownWidth, shownHeight, reason);
}

PicturePtr Picture::FromUntrustedData(const std::string& bytes, int shownWidth, int shownHeight,
                                      std::string* reason, long long maxPixels) {
  gui::EnsureToolkit();
  return ReadUntrusted(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), shownWidth,
                       shownHeight, reason, maxPixels);
}

int Picture::Width() const { return impl_->image.width(); }
int Picture::Height() const { return impl_->image.height(); }

qrv::Graphics& Picture::Graphics() {
  if (!graphics_) graphics_ = gui::GraphicsOnImage(impl_->image, isMask_);
  return *graphics_;
}

PicturePtr Picture::Mask(bool create) {
  // A mask has no mask of its own. For other pictures, create decides whether a missing one is
  // made, at the picture's size, or nullptr is returned.
  if (isMask_) return nullptr;
  if (!mask_ && create) mask_ = PicturePtr(new Picture(MaskTag{}, Width(), Height()));
  return mask_;
}

bool Picture::HasMask() const { return mask_ != nullptr; }

// Reads the colour layer alone; mask and shapes have no effect on the answer.
Color Picture::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height())
    throw OutOfBoundsException("The point lies outside the picture");
  return gui::FromQColor(impl_->image.pixelColor(x, y));
}

void Picture::SetPixel(int x, int y, Color color) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height())
    throw OutOfBoundsException("The point lies outside the picture");
  impl_->image.setPixelColor(x, y, QColor(color.red, color.green, color.blue));
}

void Picture::Save(const std::string& path, Format format, int quality) const {
  const char* kind = format == Format::PNG ? "PNG" : format == Format::JPEG ? "JPEG" : nullptr;
  if (!kind) throw InvalidArgumentException("Pictures are saved as PNG or JPEG");
  QImage image = gui::Composite(*this);
  // JPEG has no alpha: dropping it here leaves masked pixels showing their underlying colour.
  if (format == Format::JPEG) image = image.convertToFormat(QImage::Format_RGB32);
  QImageWriter writer(gui::Q(path), kind);
  if (format == Format::JPEG) writer.setQuality(std::clamp(quality, 0, 100));
  if (!writer.write(image)) throw IOException("Could not save the picture: " + gui::S(writer.errorString()));
}

PicturePtr Picture::Scaled(int width, int height) const {
  if (width <= 0 || height <= 0)
    throw InvalidArgumentException("A picture needs a positive width and height");
  // The result is flattened: shapes become pixels, and mask and white-as-transparent end up
  // together in the new picture's mask.
  return FromImage(
      gui::Composite(*this).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

PicturePtr Picture::Rotated(double radians) const {
  QTransform turn;
  turn.rotateRadians(radians);
  // The result grows to the turned picture's bounding box, so 100x100 at 45 degrees comes out
  // about 141 wide; the uncovered corners are transparent.
  return FromImage(gui::Composite(*this).transformed(turn, Qt::SmoothTransformation));
}

std::shared_ptr<Group2D> Picture::Objects() {
  if (!objects_) objects_ = std::make_shared<Group2D>();
  return objects_;
}

namespace gui {

// Gives the picture's own image for writing, even through a const reference; FromImage fills new
// pictures this way.
QImage& ImageOf(const Picture& picture) { return picture.impl().image; }

QImage Composite(const Picture& picture) {
  const QImage& colours = picture.impl().image;
  QImage out = colours.convertToFormat(QImage::Format_ARGB32);
  const PicturePtr mask = picture.ExistingMask();
  if (mask || picture.Transparent()) {
    const QImage* maskImage = mask ? &mask->impl().image : nullptr;
    for (int y = 0; y < out.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
      const QRgb* m = maskImage ? reinterpret_cast<const QRgb*>(maskImage->constScanLine(y)) : nullptr;
      for (int x = 0; x < out.width(); ++x) {
        // A coloured mask counts by its brightness: pure red has grey 87, which gives alpha 168.
        int alpha = m ? 255 - qGray(m[x]) : 255;
        // Only exact white turns transparent, whatever the mask says; 0xFEFFFF keeps its alpha.
        if (picture.Transparent() && (line[x] & 0xFFFFFF) == 0xFFFFFF) alpha = 0;
        line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
      }
    }
  }
  // Shapes are drawn after transparency is settled, so neither the mask nor the white rule hides
  // them.
  if (const auto shapes = picture.ExistingObjects()) {
    if (shapes->Count() > 0) {
      auto g = GraphicsOnImage(out, false);
      g->DrawObject(*shapes, 0, 0);
    }
  }
  return out;
}

// Greys the finished composite, shapes included, and leaves each pixel's alpha as it was.
QImage CompositeGrey(const Picture& picture) {
  QImage out = Composite(picture);
  for (int y = 0; y < out.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const int g = qGray(line[x]);
      line[x] = qRgba(g, g, g, qAlpha(line[x]));
    }
  }
  return out;
}

}  // namespace gui

}  // namespace qrv
