// Environments: parameters, last message and log routing.
#pragma once
#include <string>

#include "store/params.hpp"
#include "tavrin140.h"

struct TVRenv {
  tvr::ParamValues params;
  std::string last_error = "No error";
  int (*log_callback)(char *msg, void *usrdata) = nullptr;
  void *log_usrdata = nullptr;
  bool started = false;
  TVRmodel *owner = nullptr;  // the model whose own environment this is
};

namespace tvr {

TVRenv *new_env();  // registered
void delete_env(TVRenv *env) noexcept;
// Opens the log file, if one is set, to see that it can be written; throws Failure.
void start_env(TVRenv &env);
// Sends text verbatim to the log of env, as its output parameters say.
void log_text(TVRenv &env, const std::string &text);

}  // namespace tvr
