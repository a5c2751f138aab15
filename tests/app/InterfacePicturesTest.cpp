#include <gtest/gtest.h>

#include "app/App.h"
#include "fixtures/Sandbox.h"

namespace qrv {
namespace {

TEST(InterfacePicturesTest, EveryNameHasOneEntry) {
  for (const auto& entry : InterfacePictures::Table()) {
    EXPECT_EQ(InterfacePictures::Find(entry.name), &entry) << entry.name;
  }
  EXPECT_EQ(InterfacePictures::Find("nosuchpicture"), nullptr);
}

}  // namespace
}  // namespace qrv
