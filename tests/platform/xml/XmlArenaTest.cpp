#include "platform/xml/XmlArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"

namespace qrv::detail {
namespace {

struct Block {
  char* data;
  std::size_t size;
  char fill;
};

bool Holds(const Block& block) {
  return std::all_of(block.data, block.data + block.size, [&](char c) { return c == block.fill; });
}

// Blocks of every size around the classes' bounds keep what was written into them, whatever is
// freed around them, and slabs whose blocks have all come back go back to the system.
TEST(XmlArenaTest, BlocksKeepTheirBytesAndEmptySlabsGoBack) {
  const std::size_t before = XmlArena::SlabCount();
  std::mt19937 rng(7);
  std::vector<Block> blocks;
  for (int i = 0; i < 60000; ++i) {
    const std::size_t size = i % 300;  // 0 (a block all the same), small classes, system sizes
    auto* data = static_cast<char*>(XmlArena::Allocate(size));
    ASSERT_NE(data, nullptr);
    const char fill = static_cast<char>('a' + i % 26);
    std::memset(data, fill, size);
    blocks.push_back({data, size, fill});
  }
  EXPECT_GT(XmlArena::SlabCount(), before);
  std::shuffle(blocks.begin(), blocks.end(), rng);
  for (std::size_t i = 0; i < blocks.size(); i += 2) {
    XmlArena::Release(blocks[i].data);
    blocks[i].data = nullptr;
  }
  // Resized: within a class, across classes, to and from the system's sizes.
  for (std::size_t i = 1; i < blocks.size(); i += 2) {
    Block& b = blocks[i];
    ASSERT_TRUE(Holds(b)) << "block " << i << " of " << b.size << " bytes";
    const std::size_t size = (b.size * 7 + 13) % 400;
    b.data = static_cast<char*>(XmlArena::Resize(b.data, size));
    ASSERT_NE(b.data, nullptr);
    b.size = std::min(b.size, size);
    ASSERT_TRUE(Holds(b));
  }
  for (Block& b : blocks) {
    XmlArena::Release(b.data);
  }
  // One spare slab per class may stay.
  EXPECT_LE(XmlArena::SlabCount(), before + 32);
}

TEST(XmlArenaTest, TakesWhatTheSystemAllocatorMadeAndNothing) {
  XmlArena::Release(nullptr);
  void* system = std::malloc(24);
  system = XmlArena::Resize(system, 48);  // stays the system's
  ASSERT_NE(system, nullptr);
  XmlArena::Release(system);
  char* copy = XmlArena::Duplicate("a text to copy");
  EXPECT_STREQ(copy, "a text to copy");
  XmlArena::Release(copy);
  EXPECT_EQ(XmlArena::Duplicate(nullptr), nullptr);
  char* grown = static_cast<char*>(XmlArena::Resize(nullptr, 10));
  std::memcpy(grown, "123456789", 10);
  grown = static_cast<char*>(XmlArena::Resize(grown, 1000));
  EXPECT_STREQ(grown, "123456789");
  XmlArena::Release(grown);
}

// Documents live in the arena: a large one built, copied out, parsed and freed leaves it as it
// was, less its spares.
TEST(XmlArenaTest, DocumentsComeAndGo) {
  std::string text = "<plist><dict>";
  for (int i = 0; i < 20000; ++i) {
    text += "<key>k" + std::to_string(i) + "</key><string>a value long enough to stand apart " +
            std::to_string(i) + "</string>";
  }
  text += "</dict></plist>";
  const std::size_t before = XmlArena::SlabCount();
  {
    auto doc = std::make_shared<XmlDocument>();
    doc->LoadXml(text);
    EXPECT_EQ(doc->XQL("//key")->Length(), 20000);
  }
  EXPECT_LE(XmlArena::SlabCount(), before + 32);
}

}  // namespace
}  // namespace qrv::detail
