// The option bits of CbcModel and OsiClpSolverInterface that the searches set, by name.
#pragma once

namespace tvr::cbc_options {

// CbcModel::setSpecialOptions
constexpr int kCheckFromCurrentBasis = 2;   // a candidate's LP check starts from the current basis
constexpr int kNoCandidateCheck = 4;        // a candidate is taken as given, not solved again
constexpr int kTryReducedModel = 512;       // search again on the model that reduced costs shrink
constexpr int kRestartedSearch = 67108864;  // marks the search restarted on the smaller model

// CbcModel::setMoreSpecialOptions2
constexpr int kHandlerPerThread = 32;  // each thread's events reach a copy of the event handler

// CbcModel::setWhenCuts
constexpr int kCutDepthsByRoot = 999998;  // the depths that cut, set once the root shows what its cuts moved

// OsiClpSolverInterface::setSpecialOptions
constexpr int kKeepWorkAreas = 1;
constexpr int kFastDualFactorization = 32;           // the first factorization in the fast dual
constexpr unsigned int kTightenBoundsInCrunch = 64;  // a re-solve's crunched copy tightens column bounds
constexpr int kInitialSolveKeepsModel = 1024;
constexpr int kNoFixingByObjective = 262144;  // no bounds fixed by the objective before a node's LP

}  // namespace tvr::cbc_options
