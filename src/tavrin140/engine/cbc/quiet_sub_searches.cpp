/*
 * Sets log level 0 on a model it is given whose message handler is not a LogLines.
 */
#include "engine/cbc/quiet_sub_searches.hpp"

#include <CbcModel.hpp>

#include "engine/handlers.hpp"

namespace tvr {

void QuietSubSearches::setModel(CbcModel *model) {
  model_ = model;
  if (model != nullptr && dynamic_cast<LogLines *>(model->messageHandler()) == nullptr) model->setLogLevel(0);
}

}  // namespace tvr
