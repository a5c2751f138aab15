#pragma once

#include <memory>
#include <string>

#include "platform/gui/Color.h"
#include "platform/runtime/Object.h"

namespace qrv {

class FolderItem;
class Graphics;
class Group2D;
class Picture;
using PicturePtr = std::shared_ptr<Picture>;

// A 32-bit picture, shared by identity. A new picture is opaque white.
//
// Its Mask is a grey picture of the same size, created on first use (all black: everything
// opaque) with a Graphics of its own: black is opaque, white transparent, grey partly
// transparent. A picture read from a file with an alpha channel gets that channel as its mask.
// A Transparent picture leaves its pure white pixels out when drawn. Objects() are vector shapes
// drawn over the picture wherever it is drawn.
class Picture : public Object {
public:
  Picture(int width, int height, int depth = 32);
  ~Picture() override;

  // Reads a PNG, JPEG or TIFF (or any other format the toolkit reads), recognised by its content
  // whatever the file's name; nullptr when the file is missing or not a picture.
  static PicturePtr Open(const std::string& path);
  static PicturePtr Open(const FolderItem& file);
  static PicturePtr FromData(const std::string& bytes);

  // Reads a picture that nobody vouches for (a backup's file, a database's blob) with its cost
  // bounded before any pixel is decoded: the header is read first and a picture over
  // kUntrustedMaxPixels is refused; the decoder may allocate at most kUntrustedAllocationMiB; a
  // JPEG without its end marker after the last scan (cut short) is refused rather than shown half
  // grey. The picture is decoded at most as large as the shown box (shownWidth x shownHeight, the
  // proportions kept, never enlarged; 0 x 0 for its own size) and turned upright as its EXIF
  // orientation says. Answers nullptr when refused or unreadable, with the reason in *reason when
  // given; never raises for bad input.
  static constexpr long long kUntrustedMaxPixels = 100'000'000;
  static constexpr int kUntrustedAllocationMiB = 256;
  static PicturePtr OpenUntrusted(const std::string& path, int shownWidth, int shownHeight,
                                  std::string* reason = nullptr);
  // `maxPixels` lowers the pixel bound for pictures that are never shown large (a thumbnail): one
  // whose header says it has more is refused before it is decoded.
  static PicturePtr FromUntrustedData(const std::string& bytes, int shownWidth, int shownHeight,
                                      std::string* reason = nullptr,
                                      long long maxPixels = kUntrustedMaxPixels);

  int Width() const;
  int Height() const;
  int Depth() const { return depth_; }

  qrv::Graphics& Graphics();
  // The mask, created when asked for unless create is false (then nullptr when there is none).
  PicturePtr Mask(bool create = true);
  bool HasMask() const;
  PicturePtr ExistingMask() const { return mask_; }
  bool IsMask() const { return isMask_; }

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent) { transparent_ = transparent; }

  // The colour at a point (the mask left out); OutOfBoundsException outside the picture.
  Color Pixel(int x, int y) const;
  void SetPixel(int x, int y, Color color);

  // Writes the picture, its mask as alpha, as PNG or JPEG (quality 0-100, JPEG only); IOException on failure,
  // InvalidArgumentException for another format.
  enum class Format { PNG, JPEG };
  void Save(const std::string& path, Format format, int quality = 90) const;

  // New pictures: scaled to a size (smooth), or rotated by radians about the centre (the new
  // picture holds the whole turned picture; the corners are transparent).
  PicturePtr Scaled(int width, int height) const;
  PicturePtr Rotated(double radians) const;

  std::shared_ptr<Group2D> Objects();
  std::shared_ptr<Group2D> ExistingObjects() const { return objects_; }

  struct Impl;
  Impl& impl() const { return *impl_; }

private:
  struct MaskTag {};
  Picture(MaskTag, int width, int height);

  std::unique_ptr<Impl> impl_;
  std::unique_ptr<qrv::Graphics> graphics_;
  PicturePtr mask_;
  std::shared_ptr<Group2D> objects_;
  int depth_ = 32;
  bool transparent_ = false;
  bool isMask_ = false;
};

}  // namespace qrv
