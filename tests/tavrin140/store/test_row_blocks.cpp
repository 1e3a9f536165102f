// TVRaddconstrs: a block of rows added in one call, all or nothing.
#include "model_fixture.hpp"

namespace {

using RowBlocks = ModelTest;

TEST_F(RowBlocks, RowsAreStoredInNormalFormWithNames) {
  add_vars({"x", "y", "z"});
  update();
  // Row i runs from beg[i] to the next start, the last one to the term count 4. Row 0 has three
  // terms, row 1 starts and ends at 3 and so is empty, row 2 has one. In row 0, z merges to 1 + 3
  // = 4.
  int beg[] = {0, 3, 3};
  int ind[] = {2, 0, 2, 1};
  double val[] = {1.0, 2.0, 3.0, 5.0};
  char sense[] = {'<', '=', '>'};
  double rhs[] = {1.0, 2.0, 3.0};
  char a[] = "a", c[] = "c";
  char* names[] = {a, nullptr, c};
  ASSERT_EQ(TVRaddconstrs(model, 3, 4, beg, ind, val, sense, rhs, names), 0) << message();
  update();
  EXPECT_EQ(int_attr("NumConstrs"), 3);
  EXPECT_EQ(row(0), (Terms{{0, 2.0}, {2, 4.0}}));
  EXPECT_EQ(row(1), Terms{});
  EXPECT_EQ(row(2), (Terms{{1, 5.0}}));
  char* name = nullptr;
  ASSERT_EQ(TVRgetstrattrelement(model, "ConstrName", 2, &name), 0);
  EXPECT_STREQ(name, "c");
}

// In each block the first row is valid and the second is at fault, so a row queued too early would
// show in the count after the update.
TEST_F(RowBlocks, AnyRefusedRowAddsNothing) {
  add_vars({"x", "y"});
  update();
  int beg[] = {0, 1};
  int ind[] = {0, 1};
  double val[] = {1.0, 1.0};
  double rhs[] = {1.0, 1.0};
  char bad_sense[] = {'<', '?'};
  EXPECT_NE(TVRaddconstrs(model, 2, 2, beg, ind, val, bad_sense, rhs, nullptr), 0);
  char sense[] = {'<', '<'};
  int bad_ind[] = {0, 7};
  EXPECT_NE(TVRaddconstrs(model, 2, 2, beg, bad_ind, val, sense, rhs, nullptr), 0);
  int bad_beg[] = {0, 3};
  EXPECT_NE(TVRaddconstrs(model, 2, 2, bad_beg, ind, val, sense, rhs, nullptr), 0);
  update();
  EXPECT_EQ(int_attr("NumConstrs"), 0);
  // With no rows, every array may be null.
  EXPECT_EQ(TVRaddconstrs(model, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
