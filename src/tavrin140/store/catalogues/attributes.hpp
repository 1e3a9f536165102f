// The attribute catalogue: one ordered table (name, type, object kind, settable, how to read and
// write), names matched without regard to case.
#pragma once
#include <string_view>

#include "store/model.hpp"

namespace tvr {

// One value of the attribute's type; text points into the model (valid until its next change).
struct AttrValue {
  char c = 0;
  int i = 0;
  double d = 0.0;
  const char *s = "";
  int objective = 0;  // for ObjN...: the ObjNumber of the time the write was made
};

enum class Availability { always, after_solve, after_iis };

struct AttrDef {
  const char *name;
  int type;  // TVR_TYPE_...
  int kind;  // TVR_KIND_...
  bool settable;
  Availability availability;
  // model attributes use the element index -1
  AttrValue (*get)(const TVRmodel &m, int element);
  void (*check)(const AttrValue &v);  // refuses an illegal value before it is queued; may be NULL
  void (*set)(TVRmodel &m, int element, const AttrValue &v);
};

int attr_count();
const AttrDef &attr_def(int i);
const AttrDef *find_attr(std::string_view name);  // NULL when unknown
// Refuses a read of solution attribute `name` with the reason (TVR_ERROR_DATA_NOT_AVAILABLE).
[[noreturn]] void fail_not_solved(const TVRmodel &m, const char *name);

}  // namespace tvr
