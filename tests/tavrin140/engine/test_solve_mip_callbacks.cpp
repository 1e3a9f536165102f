// MIP callbacks at nodes and solutions, and solutions proposed from a callback.
#include <cmath>
#include <functional>

#include "solve_fixture.hpp"

namespace {

using Handler = std::function<int(void *cbdata, int where)>;

struct Script {
  Handler handler;
  int depth = 0, nested = 0;  // a callback must never run inside another
};

int run_script(void *, void *cbdata, int where, void *usrdata) {
  auto &script = *static_cast<Script *>(usrdata);
  // An entry while the depth is already above 0 means a callback inside a callback; run() expects
  // the count to stay 0.
  if (script.depth > 0) ++script.nested;
  ++script.depth;
  int status = script.handler(cbdata, where);
  --script.depth;
  return status;
}

double get_double(void *cbdata, int where, int what) {
  double v = -999;
  // A fatal assertion cannot be used in a function that returns a value, so a failed read is
  // recorded and the handler goes on.
  EXPECT_EQ(TVRcbget(cbdata, where, what, &v), 0) << "what " << what;
  return v;
}

int get_int(void *cbdata, int where, int what) {
  // TVRcbget writes through an untyped pointer, so the type here has to match the item; an int
  // item read with get_double would leave a meaningless value.
  int v = -999;
  EXPECT_EQ(TVRcbget(cbdata, where, what, &v), 0) << "what " << what;
  return v;
}

std::vector<double> get_vector(void *cbdata, int where, int what, int n) {
  // The call is told no length, so n must be at least the number of values it writes.
  std::vector<double> v(n, -999);
  EXPECT_EQ(TVRcbget(cbdata, where, what, v.data()), 0) << "what " << what;
  return v;
}

// The vector is taken by value so that a braced list can be passed. The result is the objective of
// an accepted proposal, or TVR_INFINITY when it is rejected or only kept for later, as the tests
// below expect.
double submit(void *cbdata, std::vector<double> solution) {
  double objval = -999;
  EXPECT_EQ(TVRcbsolution(cbdata, solution.data(), &objval), 0) << TVRgetmerrormsg(nullptr);
  return objval;
}

constexpr double U = TVR_UNDEFINED;

class MipCallbacks : public SolveTest {
 protected:
  // A member, not a local of run(), because the model keeps its address as callback data after
  // run() returns.
  Script script;
  int n = 0;
  void run(Handler handler, unsigned mask = 0xffffffffu) {
    script.handler = std::move(handler);
    ASSERT_EQ(TVRsetcallbackfuncadv(model, run_script, &script, mask), 0) << message();
    set_int_param("OutputFlag", 0);
    optimize();
    EXPECT_EQ(script.nested, 0);
  }
  // max 10a + 13b + 18c + 31d + 7e + 15f  s.t.  11a + 15b + 20c + 35d + 10e + 33f <= 47, binary:
  // optimum (1, 1, 1, 0, 0, 0) = 41; the root relaxation (1, 0, 1, 16/35, 0, 0) is unique.
  void knapsack() {
    // By value per weight the order is a, c, d. The first two weigh 31, leaving 16 of d's 35, and
    // the relaxation is worth 28 + 31 * 16 / 35 = 42.17. Items a and d together also weigh 46 and
    // are worth 41.
    const double value[] = {10, 13, 18, 31, 7, 15}, weight[] = {11, 15, 20, 35, 10, 33};
    n = 6;
    for (int j = 0; j < n; ++j) var(value[j], 0, 1, 'B');
    constr({0, 1, 2, 3, 4, 5}, {weight, weight + 6}, '<', 47);
    maximize();
    update();
  }
  // A larger multi-dimensional knapsack (binaries) whose search finds several incumbents.
  void larger_knapsack() {
    n = 40;
    unsigned state = 5;
    auto next = [&state](int range) {
      // Unsigned arithmetic wraps, so the sequence is the same wherever unsigned has 32 bits. The
      // high bits are used because the low bits of such a generator repeat after few steps. The
      // result runs from 1 to range.
      state = state * 1103515245u + 12345u;
      return 1 + static_cast<int>((state >> 16) % range);
    };
    std::vector<int> ind(n);
    for (int j = 0; j < n; ++j) {
      ind[j] = j;
      var(next(60), 0, 1, 'B');
    }
    for (int i = 0; i < 3; ++i) {
      std::vector<double> weight(n);
      double total = 0;
      for (int j = 0; j < n; ++j) total += weight[j] = next(50);
      constr(ind, weight, '<', std::floor(total / 3));
    }
    maximize();
    update();
  }
  // The optimal solution and its objective, found without a callback.
  std::pair<std::vector<double>, double> optimum_without_callback() {
    set_int_param("OutputFlag", 0);
    optimize();
    return {dbl_list("X", n), dbl_attr("ObjVal")};
  }
};

TEST_F(MipCallbacks, NodesReportTheirRelaxation) {
  knapsack();
  std::vector<std::vector<double>> relaxations;
  std::vector<double> nodes;
  run([&](void *cbdata, int where) {
    if (where != 5) return 0;
    EXPECT_EQ(get_int(cbdata, where, 1500), TVR_OPTIMAL);
    if (relaxations.empty()) {
      EXPECT_EQ(get_double(cbdata, where, 1502), -TVR_INFINITY);  // maximising, no incumbent yet
      EXPECT_EQ(get_int(cbdata, where, 1505), 0);
      EXPECT_NEAR(get_double(cbdata, where, 1503), 10 + 18 + 31 * 16.0 / 35, 1e-9);
    }
    relaxations.push_back(get_vector(cbdata, where, 1501, n));
    nodes.push_back(get_double(cbdata, where, 1504));
    return 0;
  });
  EXPECT_NEAR(dbl_attr("ObjVal"), 41, 1e-9);
  ASSERT_GE(relaxations.size(), 2u);
  expect_near(relaxations[0], {1, 0, 1, 16.0 / 35, 0, 0});
  EXPECT_EQ(nodes[0], 0.0);
  // Equal counts are allowed, but they may never go back.
  for (size_t k = 1; k < nodes.size(); ++k) EXPECT_GE(nodes[k], nodes[k - 1]);
  for (const std::vector<double> &x : relaxations)
    for (double v : x) EXPECT_TRUE(v >= -1e-9 && v <= 1 + 1e-9);
}

TEST_F(MipCallbacks, EachNewIncumbentIsReportedOnceWithItsOwnValues) {
  larger_knapsack();
  std::vector<double> objs, best;
  std::vector<int> counts;
  run([&](void *cbdata, int where) {
    if (where != 4) return 0;
    std::vector<double> x = get_vector(cbdata, where, 1400, n);
    double value = 0;
    for (int j = 0; j < n; ++j) {
      EXPECT_NEAR(x[j], std::round(x[j]), 1e-9);
      double coeff = 0;
      EXPECT_EQ(TVRgetdblattrelement(model, "Obj", j, &coeff), 0);
      // Recomputed from the reported vector, so an objective that belongs to another solution
      // would be noticed.
      value += coeff * x[j];
    }
    objs.push_back(get_double(cbdata, where, 1401));
    EXPECT_NEAR(objs.back(), value, 1e-6);
    best.push_back(get_double(cbdata, where, 1402));
    counts.push_back(get_int(cbdata, where, 1405));
    return 0;
  });
  ASSERT_GE(objs.size(), 2u);
  EXPECT_NEAR(objs.back(), dbl_attr("ObjVal"), 1e-6);
  for (size_t k = 0; k < objs.size(); ++k) {
    // The incumbent value is already the new one when the callback runs.
    EXPECT_NEAR(best[k], objs[k], 1e-6);
    EXPECT_EQ(counts[k], static_cast<int>(k) + 1);
    if (k > 0) {
      EXPECT_GT(objs[k], objs[k - 1]);
    }
  }
}

TEST_F(MipCallbacks, SolutionAtANodeIsCompletedAndBecomesTheIncumbent) {
  knapsack();
  std::vector<double> answers, later_best;
  run([&](void *cbdata, int where) {
    if (where != 5) return 0;
    if (answers.empty()) {
      answers.push_back(submit(cbdata, {1, 1, 1, 1, 0, 0}));    // too heavy
      answers.push_back(submit(cbdata, {0.5, U, U, U, U, U}));  // not integral
      // The fixed items use 26 of 47. Of the 21 left, c with weight 20 and value 18 is the best
      // use, giving 10 + 13 + 18 = 41.
      answers.push_back(submit(cbdata, {1, 1, U, U, U, U}));    // completed to the optimum
      answers.push_back(submit(cbdata, {1, 0, 0, 0, 0, 0}));    // no better than the incumbent
      EXPECT_EQ(TVRcbsolution(cbdata, std::vector<double>{1, 1, 1, 0, 0, 0}.data(), nullptr), 0);
    } else {
      later_best.push_back(get_double(cbdata, where, 1502));
    }
    return 0;
  });
  EXPECT_EQ(answers, (std::vector<double>{TVR_INFINITY, TVR_INFINITY, 41, TVR_INFINITY}));
  EXPECT_EQ(int_attr("Status"), TVR_OPTIMAL);
  EXPECT_NEAR(dbl_attr("ObjVal"), 41, 1e-9);
  expect_near(dbl_list("X", n), {1, 1, 1, 0, 0, 0});
  for (double v : later_best) EXPECT_NEAR(v, 41, 1e-9);
}

// At MIP and MIPSOL a proposal is kept and taken at the next node.
TEST_F(MipCallbacks, SolutionProposedAtMipOrMipsolIsTakenAtTheNextNode) {
  larger_knapsack();
  auto [optimum, best] = optimum_without_callback();
  for (int at : {3, 4}) {
    SCOPED_TRACE(at);
    // Discards the earlier solve, so that its solution is not what the nodes report as best.
    ASSERT_EQ(TVRreset(model, 0), 0);
    double answer = 0;
    bool proposed = false;
    std::vector<double> best_after;
    run([&](void *cbdata, int where) {
      if (where == at && !proposed) {
        proposed = true;
        answer = submit(cbdata, optimum);
      } else if (where == 5 && proposed) {
        best_after.push_back(get_double(cbdata, where, 1502));
      }
      return 0;
    });
    // Infinity here means that no objective could be given yet, not that the proposal was bad: it
    // is the optimum.
    EXPECT_EQ(answer, TVR_INFINITY);
    ASSERT_FALSE(best_after.empty());
    EXPECT_NEAR(best_after.front(), best, 1e-6);
    EXPECT_NEAR(dbl_attr("ObjVal"), best, 1e-6);
  }
}

TEST_F(MipCallbacks, SolutionKeptAfterTheLastNodeIsTakenAtTheEnd) {
  larger_knapsack();
  auto [optimum, best] = optimum_without_callback();
  ASSERT_EQ(TVRreset(model, 0), 0);
  // Ends the search early, so that the proposal made at where 3 finds no later node to take it.
  set_dbl_param("NodeLimit", 1);
  int nodes_after = 0;
  bool proposed = false;
  run([&](void *cbdata, int where) {
    if (where == 5 && proposed) ++nodes_after;
    if (where == 3 && !proposed) {
      proposed = true;
      EXPECT_EQ(submit(cbdata, optimum), TVR_INFINITY);
    }
    return 0;
  });
  // These two must hold for the test to mean anything: the proposal was made, and no node callback
  // followed it.
  ASSERT_TRUE(proposed);
  ASSERT_EQ(nodes_after, 0);  // no node took it
  EXPECT_EQ(int_attr("Status"), TVR_NODE_LIMIT);
  EXPECT_NEAR(dbl_attr("ObjVal"), best, 1e-6);
  expect_near(dbl_list("X", n), optimum);
}

TEST_F(MipCallbacks, SolutionsAreRefusedElsewhereAndWithoutValidData) {
  knapsack();
  std::vector<double> x(6, U);
  std::vector<std::string> errors;
  void *stale = nullptr;
  run([&](void *cbdata, int where) {
    // Kept past the solve on purpose, to show below that the call refuses it.
    stale = cbdata;
    double objval = 0;
    if (where == 0 || where == 6) {
      if (TVRcbsolution(cbdata, x.data(), &objval) != TVR_ERROR_INVALID_ARGUMENT ||
          message() != "TVRcbsolution: A solution can be submitted only at where MIP, MIPNODE or MIPSOL, not at " +
                           std::to_string(where))
        errors.push_back("where " + std::to_string(where) + ": " + message());
    }
    if (where == 5 && TVRcbsolution(cbdata, nullptr, &objval) != TVR_ERROR_NULL_ARGUMENT)
      errors.push_back("NULL solution");
    return 0;
  });
  EXPECT_EQ(errors, std::vector<std::string>{});
  double objval = 0;
  EXPECT_EQ(TVRcbsolution(stale, x.data(), &objval), TVR_ERROR_INVALID_ARGUMENT);
  // The message is read before the next call, which fails as well and could replace it.
  EXPECT_STREQ(TVRgetmerrormsg(nullptr), "TVRcbsolution: Callback data is valid only during its own callback");
  EXPECT_EQ(TVRcbsolution(nullptr, x.data(), &objval), TVR_ERROR_INVALID_ARGUMENT);
}

TEST_F(MipCallbacks, CutsAndLazyConstraintsAreCheckedBeforeTheSearchTakesThem) {
  knapsack();
  set_int_param("LazyConstraints", 1);
  std::vector<std::string> errors;
  auto expect = [&](int status, int wanted, const std::string &text) {
    // Only mismatches are recorded, with the wanted and the actual message side by side.
    if (status != wanted || message() != text) errors.push_back(text + " / " + message());
  };
  const int ind[] = {6}, ind0[] = {0};
  const double one[] = {1}, nan[] = {std::nan("")};
  run([&](void *cbdata, int where) {
    if (where == 5 && errors.empty()) {
      expect(TVRcbcut(cbdata, 1, ind, one, '<', 0), TVR_ERROR_INDEX_OUT_OF_RANGE,
             "TVRcbcut: Variable index 6 out of range");
      expect(TVRcbcut(cbdata, 1, ind0, one, 'x', 0), TVR_ERROR_INVALID_ARGUMENT, "TVRcbcut: Invalid sense 'x'");
      expect(TVRcblazy(cbdata, 1, ind0, nan, '<', 0), TVR_ERROR_INVALID_ARGUMENT,
             "TVRcblazy: Coefficients must be finite");
      expect(TVRcbcut(cbdata, -1, ind0, one, '<', 0), TVR_ERROR_INVALID_ARGUMENT,
             "TVRcbcut: Negative number of terms -1");
      // This entry makes the list non-empty, so the checks above run at one node only, and the
      // final comparison expects exactly this entry.
      errors.push_back("");
    }
    if (where == 4) {
      expect(TVRcbcut(cbdata, 1, ind0, one, '<', 0), TVR_ERROR_INVALID_ARGUMENT,
             "TVRcbcut: A cut can be added only at where MIPNODE");
      // rejects every candidate with item 2 or with items 0 and 3 together
      std::vector<double> x = get_vector(cbdata, where, 1400, n);
      const int i2[] = {2}, i03[] = {0, 3};
      const double ones[] = {1, 1};
      // Both rules are needed: items 0, 1, 2 and items 0, 3 each weigh 46 and are worth 41, so
      // with either rule alone 41 would stay possible.
      if (x[2] > 0.5) {
        EXPECT_EQ(TVRcblazy(cbdata, 1, i2, ones, '<', 0), 0) << message();
      }
      if (x[0] + x[3] > 1.5) {
        EXPECT_EQ(TVRcblazy(cbdata, 2, i03, ones, '<', 1), 0) << message();
      }
    }
    return 0;
  });
  EXPECT_EQ(errors, std::vector<std::string>{""});
  const double value[] = {10, 13, 18, 31, 7, 15}, weight[] = {11, 15, 20, 35, 10, 33};
  double best = 0;
  for (int set = 0; set < 64; ++set) {
    double v = 0, w = 0;
    for (int j = 0; j < 6; ++j)
      if (set >> j & 1) v += value[j], w += weight[j];
    // Bit j stands for item j. Mask 4 is item 2, and 9 = 1 + 8 is items 0 and 3 together; the best
    // set left is items 3 and 4, with weight 45 and value 38.
    if (w <= 47 && !(set & 4) && (set & 9) != 9) best = std::max(best, v);
  }
  EXPECT_NEAR(dbl_attr("ObjVal"), best, 1e-9);
  EXPECT_LT(best, 41);
}

}  // namespace
