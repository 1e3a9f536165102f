// LP files: COIN-OR's reader takes the text that prepare_lp_text leaves; the quadratic parts and
// the names of binaries come from that pass. Names are decoded from the '~XX' form the writer uses.
#include <CoinError.hpp>
#include <CoinLpIO.hpp>

#include <unordered_map>

#include "files/coin_readers.hpp"
#include "files/file_names.hpp"
#include "files/lp_text.hpp"

namespace tvr {
namespace {

// Reads from a TextInput through the input COIN-OR's reader otherwise opens itself; frees it.
class LpTextReader : public CoinLpIO {
 public:
  void read(CoinFileInput *input) {
    input_ = input;
    readLp();
  }
};

std::string without_error_mark(std::string message) {
  message.erase(0, message.find_first_not_of(" #"));
  if (message.rfind("ERROR: ", 0) == 0) message.erase(0, 7);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// A variable only in quadratic terms is new to COIN-OR's reader: it comes after the others.
int column_of(FileModel &f, const LpTextReader &r, std::unordered_map<std::string, int> &added,
              const std::string &name) {
  int j = r.columnIndex(name.c_str());
  if (j >= 0) return j;
  auto [it, is_new] = added.emplace(name, f.ncols());
  if (is_new) f.add_column(name);
  return it->second;
}

}  // namespace

FileModel read_lp(std::string text, const std::string &path) {
  LpText lp = prepare_lp_text(text, path);
  ReaderLog log;
  LpTextReader reader;
  reader.passInMessageHandler(&log);
  try {
    reader.read(new TextInput(path, std::move(text)));
  } catch (const CoinError &e) {
    unreadable(path, without_error_mark(e.message()));
  }
  // it gives every row or column a default name when one name is missing, repeated or not valid
  if (log.warned("default row names")) unreadable(path, "constraint names are missing for some, repeated or not valid");
  if (log.warned("default column names")) unreadable(path, "variable names are repeated or not valid");

  FileModel f;
  f.name = lp.model_name;
  f.sense = reader.wasMaximization() ? -1 : 1;
  f.objcon = reader.objectiveOffset();  // the constant as written, in either sense
  take_linear_part(reader, f, path);
  if (f.sense < 0)
    for (double &c : f.obj) c = -c;  // the reader minimizes the negated objective
  for (const std::string &name : lp.binaries) {
    int j = reader.columnIndex(name.c_str());
    if (j >= 0 && f.vtype[j] == TVR_INTEGER) f.vtype[j] = TVR_BINARY;
  }
  bool in_rows = false;
  std::unordered_map<std::string, int> added;
  for (const LpQuadTerm &t : lp.quad) {
    f.quad.push_back({t.row, column_of(f, reader, added, t.x), column_of(f, reader, added, t.y), t.q});
    if (t.row < 0) continue;
    in_rows = true;
    if (t.row >= reader.getNumRows() || t.row >= static_cast<int>(lp.labels.size()))
      unreadable(path, "quadratic terms could not be matched with their constraints");
    if (!lp.labels[t.row].empty() && lp.labels[t.row] != f.row_names[t.row])
      unreadable(path, "quadratic terms do not match their constraint '" + lp.labels[t.row] + "'");
  }
  if (in_rows && lp.constraints != reader.getNumRows())
    unreadable(path, "quadratic terms could not be matched with their constraints");
  take_sets(reader.setInformation(), reader.numberSets(), lp.written_sets, f);
  for (std::string &name : f.col_names) name = lp_name_decoded(name);
  for (std::string &name : f.row_names) name = lp_name_decoded(name);
  return f;
}

}  // namespace tvr
