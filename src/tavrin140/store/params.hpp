// The parameter table and one environment's parameter values.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

// The parameters the library itself reads; their order is the table's.
enum class Param : int {
  UpdateMode,
  OutputFlag,
  LogToConsole,
  LogFile,
  ObjNumber,
  ScenarioNumber,
};

struct ParamDef {
  const char *name;
  int type;  // TVR_PARAM_INT, _DOUBLE or _STRING
  double default_value, min, max;
  const char *default_text;
  bool secret = false;      // never written to parameter files or batch requests
  bool connection = false;  // where batch requests go: not sent with them
};

int param_count();
const ParamDef &param_def(int id);
int find_param(std::string_view name);  // -1 when unknown; case is ignored

class ParamValues {
 public:
  ParamValues();
  double number(int id) const { return numbers_[id]; }
  const std::string &text(int id) const { return texts_[id]; }
  int get_int(Param p) const { return static_cast<int>(numbers_[static_cast<int>(p)]); }
  const std::string &get_text(Param p) const { return texts_[static_cast<int>(p)]; }
  // Range- and type-checked writes; throw Failure.
  void set_int(int id, int value);
  void set_double(int id, double value);
  void set_text(int id, const std::string &value);
  void reset();

 private:
  std::vector<double> numbers_;  // int and double parameters
  std::vector<std::string> texts_;
};

}  // namespace tvr
