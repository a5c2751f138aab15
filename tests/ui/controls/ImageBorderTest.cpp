#include <gtest/gtest.h>

#include "platform/runtime/Exceptions.h"
#include "ui/controls/ImageBorder.h"

namespace qrv {
namespace {

TEST(ImageBorderTest, MissingSourceIsNilObject) {
  EXPECT_THROW(ImageBorder::StretchImage(nullptr, 10, 10), NilObjectException);
}

}  // namespace
}  // namespace qrv
