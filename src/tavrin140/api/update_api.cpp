// TVRupdatemodel and the deletions it applies.
#include "api/border/call_border.hpp"
#include "store/update.hpp"

using tvr::call;

extern "C" {

// Deletions queued by the calls below take effect here; until then the elements keep their place
// and indexes.
int TVRupdatemodel(TVRmodel *model) { return call("TVRupdatemodel", model, tvr::apply_pending); }

int TVRdelvars(TVRmodel *model, int num, int *ind) {
  // The kind picks the table that the num indexes in ind refer to, so index 3 here is a variable
  // and in TVRdelconstrs a linear constraint.
  return call("TVRdelvars", model, [&](TVRmodel &m) { tvr::queue_deletions(m, tvr::kVar, num, ind); });
}

int TVRdelconstrs(TVRmodel *model, int num, int *ind) {
  return call("TVRdelconstrs", model, [&](TVRmodel &m) { tvr::queue_deletions(m, tvr::kConstr, num, ind); });
}

int TVRdelsos(TVRmodel *model, int num, int *ind) {
  return call("TVRdelsos", model, [&](TVRmodel &m) { tvr::queue_deletions(m, tvr::kSos, num, ind); });
}

int TVRdelqconstrs(TVRmodel *model, int num, int *ind) {
  return call("TVRdelqconstrs", model, [&](TVRmodel &m) { tvr::queue_deletions(m, tvr::kQConstr, num, ind); });
}

int TVRdelgenconstrs(TVRmodel *model, int num, int *ind) {
  return call("TVRdelgenconstrs", model, [&](TVRmodel &m) { tvr::queue_deletions(m, tvr::kGenConstr, num, ind); });
}

// Nonlinear constraints are numbered apart from general ones, so indexes are not interchangeable
// with TVRdelgenconstrs.
int TVRdelnlconstrs(TVRmodel *model, int num, int *ind) {
  return call("TVRdelnlconstrs", model, [&](TVRmodel &m) { tvr::queue_deletions(m, tvr::kNLConstr, num, ind); });
}

}  // extern "C"
