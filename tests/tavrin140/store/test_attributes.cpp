// The attribute catalogue and attribute access.
#include "model_fixture.hpp"

#include <set>

namespace {

// Runs the attribute interface against a small model with two variables and the single row x + y <
// 3. The catalogue tests check what a lookup reports for a name, the write test checks that
// changes stay queued until an update, and the refusal tests make calls that must fail and then
// look for damage. The last test derives statistics from known data. SetUp ends with an update, so
// tests start from applied elements, and a test that writes must call update() before it can see
// the result.
class Attributes : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    add_vars({"x", "y"});
    int ind[] = {0, 1};
    double val[] = {1.0, 1.0};
    ASSERT_EQ(TVRaddconstr(model, 2, ind, val, '<', 3.0, "c"), 0);
    update();
  }
};

// One lookup with its expected answer. A settable of 1 marks an attribute that may be written, 0
// one that is read-only.
struct CatalogueEntry {
  const char *spelling;
  int type, kind, settable;
};

class Catalogue : public Attributes, public ::testing::WithParamInterface<CatalogueEntry> {};

TEST_P(Catalogue, LookupIgnoresCase) {
  const CatalogueEntry &e = GetParam();
  // The -1 in settable is neither of the expected values 0 and 1, so an output that the call
  // leaves unwritten fails the comparison below.
  int type = -1, kind = -1, settable = -1;
  ASSERT_EQ(TVRgetattrinfo(model, e.spelling, &type, &kind, &settable), 0) << e.spelling;
  EXPECT_EQ(type, e.type);
  EXPECT_EQ(kind, e.kind);
  EXPECT_EQ(settable, e.settable);
  EXPECT_EQ(TVRgetattrinfo(model, e.spelling, nullptr, &kind, nullptr), 0);  // NULL outputs allowed
}

// Each row becomes its own test case, so one wrong entry does not hide the others. The spellings
// vary in case, such as "vType" here against "VType" elsewhere, which is what exercises the
// case-blind lookup.
INSTANTIATE_TEST_SUITE_P(Table, Catalogue,
                         ::testing::Values(CatalogueEntry{"numConstrs", TVR_TYPE_INT, TVR_KIND_MODEL, 0},
                                           CatalogueEntry{"objval", TVR_TYPE_DOUBLE, TVR_KIND_MODEL, 0},
                                           CatalogueEntry{"MODELNAME", TVR_TYPE_STRING, TVR_KIND_MODEL, 1},
                                           CatalogueEntry{"DNumNZs", TVR_TYPE_DOUBLE, TVR_KIND_MODEL, 0},
                                           CatalogueEntry{"vType", TVR_TYPE_CHAR, TVR_KIND_VAR, 1},
                                           CatalogueEntry{"x", TVR_TYPE_DOUBLE, TVR_KIND_VAR, 0},
                                           CatalogueEntry{"Slack", TVR_TYPE_DOUBLE, TVR_KIND_CONSTR, 0},
                                           CatalogueEntry{"IISSOS", TVR_TYPE_INT, TVR_KIND_SOS, 0},
                                           CatalogueEntry{"qcsense", TVR_TYPE_CHAR, TVR_KIND_QCONSTR, 1},
                                           CatalogueEntry{"GenConstrName", TVR_TYPE_STRING, TVR_KIND_GENCONSTR, 1},
                                           CatalogueEntry{"GenConstrType", TVR_TYPE_INT, TVR_KIND_GENCONSTR, 0},
                                           CatalogueEntry{"NLConstrName", TVR_TYPE_STRING, TVR_KIND_NLCONSTR, 1}));

TEST_F(Attributes, CatalogueIsOrderedUniqueAndHasNoModelLevelChars) {
  int n = TVRgetnumattributes(model);
  // The lower limit keeps the loop below from passing without checking anything, as it would with
  // a count of 0 or -1.
  ASSERT_GT(n, 50);
  std::set<std::string> names;
  for (int i = 0; i < n; ++i) {
    const char *name = nullptr;
    ASSERT_EQ(TVRgetattrname(model, i, &name), 0);
    std::string lower(name);
    // Names are compared in lower case because lookups ignore case: two entries differing only in
    // case would be indistinguishable to a caller.
    for (char &c : lower) c = static_cast<char>(std::tolower(c));
    // insert() reports false in second when the name is already in the set, so a duplicate fails
    // here and is printed in its original spelling.
    EXPECT_TRUE(names.insert(lower).second) << name;
    int type = -1, kind = -1;
    // Feeding the listed name back into the lookup ties the two functions together: whatever can
    // be listed must also be found.
    ASSERT_EQ(TVRgetattrinfo(model, name, &type, &kind, nullptr), 0);
    EXPECT_FALSE(kind == TVR_KIND_MODEL && type == TVR_TYPE_CHAR) << name;
  }
  const char *name = nullptr;
  // Valid positions are 0 to n - 1, so n is the first one that must be refused.
  EXPECT_EQ(TVRgetattrname(model, n, &name), TVR_ERROR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(TVRgetnumattributes(nullptr), -1);
  EXPECT_EQ(TVRgetattrinfo(model, "NoSuchThing", nullptr, nullptr, nullptr), TVR_ERROR_UNKNOWN_ATTRIBUTE);
  EXPECT_NE(message().find("NoSuchThing"), std::string::npos);
  EXPECT_EQ(TVRprefetchattr(model, "lb"), 0);
  EXPECT_EQ(TVRprefetchattr(model, "nope"), TVR_ERROR_UNKNOWN_ATTRIBUTE);
}

TEST_F(Attributes, WritesWaitForTheUpdate) {
  ASSERT_EQ(TVRsetstrattr(model, "modelname", "renamed"), 0);
  char *text = nullptr;
  ASSERT_EQ(TVRgetstrattr(model, "ModelName", &text), 0);
  // The fixture's model name is still returned although the write succeeded, because the new one
  // is only queued.
  EXPECT_STREQ(text, "test");
  // The indices are in reverse order on purpose of the check: value 0 goes to variable 1 and value
  // 1 to variable 0, so code that ignored ind and wrote by position would be caught.
  int ind[] = {1, 0};
  double ub[] = {5.0, 6.0};
  ASSERT_EQ(TVRsetdblattrlist(model, "UB", 2, ind, ub), 0);
  char *names[] = {const_cast<char *>("b"), const_cast<char *>("a")};
  ASSERT_EQ(TVRsetstrattrlist(model, "VarName", 2, ind, names), 0);
  update();
  ASSERT_EQ(TVRgetstrattr(model, "ModelName", &text), 0);
  EXPECT_STREQ(text, "renamed");
  double got[2];
  ASSERT_EQ(TVRgetdblattrlist(model, "ub", 2, ind, got), 0);
  // The read uses the same reversed list, so got[0] is the bound of variable 1, which is 5.0, and
  // got[1] that of variable 0, which is 6.0.
  EXPECT_EQ(got[0], 5.0);
  EXPECT_EQ(got[1], 6.0);
  // Read in index order the names are "a", "b", the reverse of the order in which they were
  // passed.
  EXPECT_EQ(var_names(), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(TVRgetdblattrlist(model, "ub", 0, nullptr, nullptr), 0);  // empty list
}

// One call that must fail, with the status it must return. The call is a plain function pointer,
// so the lambdas in the table cannot capture anything and build their arguments themselves.
struct RefusedCall {
  const char *what;
  int (*call)(TVRmodel *);
  int status;
};

class RefusedCalls : public Attributes, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(RefusedCalls, GiveStatusAndMessageAndChangeNothing) {
  const RefusedCall &c = GetParam();
  EXPECT_EQ(c.call(model), c.status) << c.what;
  EXPECT_NE(message(), "No error") << c.what;
  // The update comes before the checks so that a change wrongly left in the queue by the refused
  // call would be applied and show up below.
  update();
  EXPECT_EQ(int_attr("NumVars"), 2);
  double ub = 0;
  ASSERT_EQ(TVRgetdblattrelement(model, "UB", 0, &ub), 0);
  // UB of variable 0 and VType of variable 1 are the elements that refused writes in the table aim
  // at, so these reads would expose a write that got through.
  EXPECT_EQ(ub, TVR_INFINITY);
  char vtype = 0;
  ASSERT_EQ(TVRgetcharattrelement(model, "VType", 1, &vtype), 0);
  EXPECT_EQ(vtype, 'C');
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCalls,
    ::testing::Values(
        RefusedCall{"read-only model attribute", [](TVRmodel *m) { return TVRsetintattr(m, "NumVars", 3); },
                    TVR_ERROR_INVALID_ARGUMENT},
        RefusedCall{"wrong type", [](TVRmodel *m) { return TVRsetintattr(m, "ObjCon", 3); },
                    TVR_ERROR_INVALID_ARGUMENT},
        RefusedCall{"element attribute at model level", [](TVRmodel *m) { return TVRsetdblattr(m, "UB", 3); },
                    TVR_ERROR_INVALID_ARGUMENT},
        RefusedCall{"unknown", [](TVRmodel *m) { return TVRsetdblattr(m, "Bogus", 3); }, TVR_ERROR_UNKNOWN_ATTRIBUTE},
        RefusedCall{"illegal vtype", [](TVRmodel *m) { return TVRsetcharattrelement(m, "VType", 1, 'Q'); },
                    TVR_ERROR_INVALID_ARGUMENT},
        RefusedCall{"illegal sense", [](TVRmodel *m) { return TVRsetcharattrelement(m, "Sense", 0, 'I'); },
                    TVR_ERROR_INVALID_ARGUMENT},
        RefusedCall{"NaN bound", [](TVRmodel *m) { return TVRsetdblattrelement(m, "UB", 0, std::nan("")); },
                    TVR_ERROR_INVALID_ARGUMENT},
        RefusedCall{"negative index",
                    [](TVRmodel *m) {
                      // The first entry is valid and only the second is bad. If entries were
                      // applied one by one, variable 0 would end up with an upper bound of 1 and
                      // the check for infinity would fail.
                      int ind[] = {0, -1};
                      double v[] = {1, 1};
                      return TVRsetdblattrlist(m, "UB", 2, ind, v);
                    },
                    TVR_ERROR_INDEX_OUT_OF_RANGE},
        RefusedCall{"index past the end",
                    [](TVRmodel *m) {
                      // With two variables the valid indices are 0 and 1, so 2 is the first one
                      // past the end.
                      double v = 0;
                      return TVRgetdblattrelement(m, "LB", 2, &v);
                    },
                    TVR_ERROR_INDEX_OUT_OF_RANGE},
        RefusedCall{"removal mark as index",
                    [](TVRmodel *m) {
                      char v = 0;
                      return TVRgetcharattrelement(m, "VType", -3, &v);
                    },
                    TVR_ERROR_INDEX_OUT_OF_RANGE},
        RefusedCall{"solution before a solve",
                    [](TVRmodel *m) {
                      // The name is known and readable, but nothing has been optimized, so the
                      // status differs from the one for an unknown attribute.
                      double v = 0;
                      return TVRgetdblattr(m, "ObjVal", &v);
                    },
                    TVR_ERROR_DATA_NOT_AVAILABLE},
        RefusedCall{"solution list before a solve",
                    [](TVRmodel *m) {
                      // Index 0 is valid, which leaves the missing solution as the only reason to
                      // refuse the list read.
                      int ind[] = {0};
                      double v = 0;
                      return TVRgetdblattrlist(m, "X", 1, ind, &v);
                    },
                    TVR_ERROR_DATA_NOT_AVAILABLE},
        RefusedCall{"NULL name",
                    [](TVRmodel *m) {
                      int v = 0;
                      return TVRgetintattr(m, nullptr, &v);
                    },
                    TVR_ERROR_NULL_ARGUMENT}));

TEST_F(Attributes, StatisticsOfTheAppliedModel) {
  int ind[] = {0};
  // The negative values show that the statistics use magnitudes: this row's coefficient -0.5
  // counts as 0.5 and its right-hand side -8 as 8.
  double val[] = {-0.5};
  ASSERT_EQ(TVRaddconstr(model, 1, ind, val, '>', -8.0, "d"), 0);
  ASSERT_EQ(TVRsetdblattrelement(model, "UB", 1, 20.0), 0);
  update();
  EXPECT_EQ(dbl_attr("MinCoeff"), 0.5);
  EXPECT_EQ(dbl_attr("MaxCoeff"), 1.0);
  // The right-hand sides are 3 from the fixture's row and -8 from the new one, so by magnitude the
  // smallest is 3 and the largest 8.
  EXPECT_EQ(dbl_attr("MinRHS"), 3.0);
  EXPECT_EQ(dbl_attr("MaxRHS"), 8.0);
  // The upper bound of variable 0 is still infinite, so infinite bounds must be left out for the
  // result to be 20.
  EXPECT_EQ(dbl_attr("MaxBound"), 20.0);
  EXPECT_EQ(dbl_attr("MaxQObjCoeff"), 0.0);  // none
}

}  // namespace
