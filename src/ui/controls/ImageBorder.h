#pragma once

#include "platform/gui/Picture.h"

// Bordered backdrops of any size made from small source pictures.
namespace qrv::ImageBorder {

// A new 32-bit picture of exactly width by height, with a mask, made from the source by keeping
// its corners and edges and repeating its middle column and row (picture and mask alike). The
// source is only read, except that it is given an opaque mask when it has none. A source larger
// than the target is cut at the right and bottom. Nothing is cached.
//
// The copies follow the layout the existing backdrops were drawn for: the picture repeats its
// middle column c and the mask column c + 1; both repeat row r + 1 and leave row r + 2 out.
// NilObjectException when there is no source.
PicturePtr StretchImage(const PicturePtr& source, int width, int height);

}  // namespace qrv::ImageBorder
