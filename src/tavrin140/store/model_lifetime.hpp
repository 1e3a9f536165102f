// Making and freeing model handles (each with its own environment).
#pragma once
#include "store/model.hpp"

namespace tvr {

// A registered model whose own started environment starts with a copy of env's parameters.
TVRmodel *new_model(const TVRenv &env, const char *name);
void delete_model(TVRmodel *model) noexcept;
// A registered copy of m (queued changes included) whose own environment starts as env's; no
// callback, no concurrent or multi-objective environments.
TVRmodel *copy_model(const TVRmodel &m, const TVRenv &env);
// Frees the model's concurrent or multi-objective environments.
void discard_envs(std::vector<TVRenv *> &envs) noexcept;

}  // namespace tvr
