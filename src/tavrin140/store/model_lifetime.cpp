/*
 * Makes, copies and frees model handles. new_model ties a model to an environment of its own and
 * registers both; copy_model starts from such a model, and delete_model takes it apart again.
 */
#include "store/model_lifetime.hpp"

#include <memory>

#include "store/env.hpp"
#include "store/registry.hpp"

namespace tvr {

void discard_envs(std::vector<TVRenv *> &envs) noexcept {
  for (TVRenv *env : envs) delete_env(env);
  envs.clear();
}

void delete_model(TVRmodel *model) noexcept {
  discard_envs(model->concurrent_envs);
  discard_envs(model->multiobj_envs);
  unregister_handle(model);
  delete_env(model->env);
  delete model;
}

TVRmodel *copy_model(const TVRmodel &m, const TVRenv &env) {
  TVRmodel *copy = new_model(env, nullptr);
  TVRenv *own_env = copy->env;
  try {
    *copy = m;
  } catch (...) {
    // The assignment may have put the source's environment pointers into the copy. Its own goes
    // back and the lists are emptied without freeing, or delete_model would free environments that
    // m still uses.
    copy->env = own_env;
    copy->concurrent_envs.clear();
    copy->multiobj_envs.clear();
    delete_model(copy);
    throw;
  }
  copy->env = own_env;
  copy->concurrent_envs.clear();  // the source's, not the copy's
  copy->multiobj_envs.clear();
  copy->last_error = "No error";
  copy->callback = {};
  return copy;
}

TVRmodel *new_model(const TVRenv &env, const char *name) {
  auto model = std::make_unique<TVRmodel>();
  model->name = name ? name : "";
  auto own_env = std::make_unique<TVRenv>();
  own_env->params = env.params;
  own_env->started = true;
  own_env->owner = model.get();
  register_handle(own_env.get(), HandleKind::env);
  model->env = own_env.release();
  register_handle(model.get(), HandleKind::model);
  return model.release();
}

}  // namespace tvr
