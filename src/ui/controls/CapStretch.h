#pragma once

#include "platform/gui/Picture.h"

namespace qrv {

// Copies a small button-like source into target by its middle column: columns 0 to capwidth - 1
// as they are, the single column capwidth + 1 stretched over middle columns from x = capwidth, and
// capwidth columns from capwidth + 2 placed at capwidth + middle (source column capwidth is never
// used; what falls outside either picture is not drawn). The pixels go first, then the source's
// mask (made opaque when it has none) into the target's mask, so the target's pixels are copied
// before it has a mask of its own to blend them with.
void CopyCapsAndMiddle(Picture& source, Picture& target, int capwidth, int middle);

}  // namespace qrv
