// Environments a model keeps for its concurrent solves and its objective priorities: made on
// request as copies of the model's environment, freed by the discard calls and with the model.
#include "api/border/call_border.hpp"
#include "store/model_lifetime.hpp"

namespace tvr {
namespace {

constexpr int kMaxSolveEnvs = 64;

TVRenv *solve_env(TVRmodel *model, std::vector<TVRenv *> TVRmodel::*envs, int num) noexcept {
  if (!is_live(model, HandleKind::model) || num < 0 || num >= kMaxSolveEnvs) return nullptr;
  auto &list = model->*envs;
  try {
    while (static_cast<int>(list.size()) <= num) {
      TVRenv *env = new_env();
      env->params = model->env->params;
      env->started = true;
      env->owner = model;
      try {
        list.push_back(env);
      } catch (...) {
        delete_env(env);
        throw;
      }
    }
  } catch (...) {
    return nullptr;
  }
  return list[num];
}

}  // namespace
}  // namespace tvr

extern "C" {

TVRenv *TVRgetconcurrentenv(TVRmodel *model, int num) {
  (void)tvr::enter_call("TVRgetconcurrentenv");  // journal only: the result is a handle
  return tvr::solve_env(model, &TVRmodel::concurrent_envs, num);
}

TVRenv *TVRgetmultiobjenv(TVRmodel *model, int num) {
  (void)tvr::enter_call("TVRgetmultiobjenv");  // journal only: the result is a handle
  return tvr::solve_env(model, &TVRmodel::multiobj_envs, num);
}

int TVRdiscardconcurrentenvs(TVRmodel *model) {
  return tvr::call("TVRdiscardconcurrentenvs", model, [](TVRmodel &m) { tvr::discard_envs(m.concurrent_envs); });
}

int TVRdiscardmultiobjenvs(TVRmodel *model) {
  return tvr::call("TVRdiscardmultiobjenvs", model, [](TVRmodel &m) { tvr::discard_envs(m.multiobj_envs); });
}

}  // extern "C"
