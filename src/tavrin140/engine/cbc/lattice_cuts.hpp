// Cuts at each node from the rows of the integer lattice (integer_lattice.hpp): v = u'A_O x_O is
// an integer, and v = side - u'A_R x_R over the node's box of the rest. Where that box leaves v no
// integer, the node is infeasible; else v is held within the whole values it leaves, and a
// mixed-integer rounding of the row (each rest column from its nearer bound) cuts off a relaxation
// whose rest sits where v's fraction cannot close. Each cut is made in exact rational arithmetic
// and rounded outwards over the node's box: no integer point of the model within the box is cut
// off, whatever the doubles. The model's columns and rows are left as they are.
#pragma once
#include <CbcModel.hpp>
#include <CglCutGenerator.hpp>

#include <memory>
#include <utility>

#include "engine/engine.hpp"
#include "engine/integer_lattice.hpp"

namespace tvr {

class LatticeCuts : public CglCutGenerator {
 public:
  // tolerance: the model's feasibility tolerance, within which a point meets each row
  LatticeCuts(std::shared_ptr<const IntegerLattice> lattice, const SolveControl &control, double tolerance)
      : lattice_(std::move(lattice)), control_(&control), tolerance_(tolerance) {}
  void generateCuts(const OsiSolverInterface &si, OsiCuts &cs, const CglTreeInfo info) override;
  CglCutGenerator *clone() const override { return new LatticeCuts(*this); }

 private:
  std::shared_ptr<const IntegerLattice> lattice_;
  const SolveControl *control_;
  double tolerance_;
};

// The generator at every node of a search over p's own columns, where p has such rows; whatever
// the cuts' setting, as branching is: without them the search steps along the open columns.
void add_lattice_cuts(CbcModel &cbc, const Problem &p, const SolveControl &control, double tolerance);

}  // namespace tvr
