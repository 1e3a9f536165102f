// The offsets of the name store: four bytes each until an offset needs more, then eight for all,
// with every offset kept across the change.
#include <gtest/gtest.h>

#include <cstdint>

#include "store/name_list.hpp"

namespace {

TEST(TextOffsets, WidenKeepingEveryOffset) {
  tvr::TextOffsets offsets;
  offsets.resize(3);
  offsets.set(0, 7);
  offsets.set(1, UINT32_MAX);
  const uint64_t beyond = uint64_t(UINT32_MAX) + 5;
  offsets.set(2, beyond);
  ASSERT_EQ(offsets.size(), 3u);
  EXPECT_EQ(offsets[0], 7u);
  EXPECT_EQ(offsets[1], UINT32_MAX);
  EXPECT_EQ(offsets[2], beyond);
  offsets.resize(4);
  EXPECT_EQ(offsets[3], 0u);
  offsets.set(3, 2 * beyond);
  EXPECT_EQ(offsets[3], 2 * beyond);
  offsets.resize(1);
  EXPECT_EQ(offsets.size(), 1u);
  EXPECT_EQ(offsets[0], 7u);
}

TEST(NameList, NamesReadBackAfterReplacementAndDeletion) {
  tvr::NameList names;
  for (const char *name : {"a", "", "ccc", "d"}) names.push_back(name);
  names.set(0, "alpha");
  EXPECT_EQ(names[0], "alpha");
  EXPECT_EQ(names[1], "");
  EXPECT_EQ(names[2], "ccc");
  names.drop_marked({0, 1, 0, 1});
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "alpha");
  EXPECT_EQ(names[1], "ccc");
}

}  // namespace
