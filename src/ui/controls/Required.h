#pragma once

#include <memory>
#include <string>

#include "platform/runtime/Exceptions.h"

namespace qrv {

// The object a window member holds; NilObjectException naming it when the window has none, so a
// missing control reaches the caller as the framework's nil-object error instead of a crash.
template <class T>
T& Required(const std::shared_ptr<T>& object, const char* name) {
  if (!object) throw NilObjectException(std::string(name) + " is missing");
  return *object;
}

}  // namespace qrv
