#include "platform/gui/Picture.h"

#include <QBuffer>
#include <QFile>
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
  reader.setAutoTransform(false);
  return FromImage(reader.read());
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

int Picture::Width() const { return impl_->image.width(); }
int Picture::Height() const { return impl_->image.height(); }

qrv::Graphics& Picture::Graphics() {
  if (!graphics_) graphics_ = gui::GraphicsOnImage(impl_->image, isMask_);
  return *graphics_;
}

PicturePtr Picture::Mask(bool create) {
  if (isMask_) return nullptr;
  if (!mask_ && create) mask_ = PicturePtr(new Picture(MaskTag{}, Width(), Height()));
  return mask_;
}

bool Picture::HasMask() const { return mask_ != nullptr; }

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
  if (format == Format::JPEG) image = image.convertToFormat(QImage::Format_RGB32);
  QImageWriter writer(gui::Q(path), kind);
  if (format == Format::JPEG) writer.setQuality(std::clamp(quality, 0, 100));
  if (!writer.write(image)) throw IOException("Could not save the picture: " + gui::S(writer.errorString()));
}

PicturePtr Picture::Scaled(int width, int height) const {
  if (width <= 0 || height <= 0)
    throw InvalidArgumentException("A picture needs a positive width and height");
  return FromImage(
      gui::Composite(*this).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

PicturePtr Picture::Rotated(double radians) const {
  QTransform turn;
  turn.rotateRadians(radians);
  return FromImage(gui::Composite(*this).transformed(turn, Qt::SmoothTransformation));
}

std::shared_ptr<Group2D> Picture::Objects() {
  if (!objects_) objects_ = std::make_shared<Group2D>();
  return objects_;
}

namespace gui {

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
        int alpha = m ? 255 - qGray(m[x]) : 255;
        if (picture.Transparent() && (line[x] & 0xFFFFFF) == 0xFFFFFF) alpha = 0;
        line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
      }
    }
  }
  if (const auto shapes = picture.ExistingObjects()) {
    if (shapes->Count() > 0) {
      auto g = GraphicsOnImage(out, false);
      g->DrawObject(*shapes, 0, 0);
    }
  }
  return out;
}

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
