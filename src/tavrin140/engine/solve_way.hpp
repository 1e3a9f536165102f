// The ways a model is solved. One function chooses, from the Problem the model was taken into; the
// problem builder refuses or checks what the chosen way needs (global/choice.hpp), and the
// dispatcher (engine.cpp) switches on it.
#pragma once
#include "engine/engine.hpp"

namespace tvr {

enum class SolveWay {
  kLevels,          // multiple objectives, level by level with the earlier ones held (levels.cpp)
  kGlobal,          // a nonconvex quadratic part, to a global optimum (global/)
  kMinlp,           // a nonlinear part with integer variables or SOS constraints (minlp/)
  kLocalNonlinear,  // a continuous nonlinear part: optimal where convex, else a local optimum (nlp/)
  kMip,             // linear rows and objective with integer variables or SOS constraints (cbc/)
  kLpQp,            // an LP or a convex QP (clp/)
  kRefused,         // a nonconvex part that the parameter NonConvex (0) refuses
};

// A nonlinear part that is not convex is solved by the parameter NonConvex: -1 (the default) the
// global engine where the part is quadratic, else locally; 1 locally; 0 refused.
SolveWay solve_way(const Problem &p);

}  // namespace tvr
