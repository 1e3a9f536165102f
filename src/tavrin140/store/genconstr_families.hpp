// How each general-constraint family lays out its record (GenConstrTable): the int array holds
// `lead_cols` variables, then `fixed_ints` other ints, then a tail; the double array holds fixed
// values, then a tail.
//   Max, Min:         ints resvar, vars...                         dbls constant
//   Abs:              ints resvar, argvar
//   And, Or:          ints resvar, vars...
//   Norm:             ints resvar, vars...                         dbls which
//   Indicator:        ints binvar, binval, sense, vars...          dbls rhs, coefficients...
//   PWL:              ints xvar, yvar                              dbls x points..., y points...
//   Poly:             ints xvar, yvar                              dbls coefficients...
//   Exp..Tan:         ints xvar, yvar                              dbls (ExpA, LogA, Pow: a)
//   NL:               ints resvar, opcodes..., parents...          dbls data...
#pragma once
#include <cstdint>

#include "store/model.hpp"

namespace tvr {

struct GenConstrFamily {
  const char *name;
  int lead_cols, fixed_ints;
  bool tail_cols;     // the int tail lists variables
  bool tree_in_tail;  // the tails hold an expression tree (opcodes, parents; data)
};

constexpr int kGenConstrFamilies = TVR_GENCONSTR_NL + 1;
const GenConstrFamily &genconstr_family(int family);

// Calls f(int &column) for every variable reference of general constraint g.
template <class F>
void for_each_genconstr_column(GenConstrTable &t, int g, F f);

// Calls f(int node) for every node of the tree opcode[n] whose data is a variable.
template <class F>
void for_each_variable_node(int n, const int *opcode, F f) {
  for (int k = 0; k < n; ++k)
    if (opcode[k] == TVR_OPCODE_VARIABLE) f(k);
}

template <class F>
void for_each_genconstr_column(GenConstrTable &t, int g, F f) {
  const GenConstrFamily &fam = genconstr_family(t.family[g]);
  int *ints = t.ints.data() + t.ibeg[g];
  int nints = static_cast<int>(t.ibeg[g + 1] - t.ibeg[g]);
  for (int k = 0; k < fam.lead_cols; ++k) f(ints[k]);
  if (fam.tail_cols)
    for (int k = fam.lead_cols + fam.fixed_ints; k < nints; ++k) f(ints[k]);
  if (fam.tree_in_tail) {
    double *data = t.dbls.data() + t.dbeg[g];
    int n = static_cast<int>(t.dbeg[g + 1] - t.dbeg[g]);
    for_each_variable_node(n, ints + fam.lead_cols, [&](int node) {
      int col = static_cast<int>(data[node]);
      f(col);
      data[node] = col;
    });
  }
}

}  // namespace tvr
