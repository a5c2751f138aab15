#pragma once

#include "platform/runtime/Exceptions.h"

namespace qrv {

// Raised by a failed assertion of a self-test list; its message says which assertion failed.
class REALunitAssertion : public RuntimeException {
public:
  using RuntimeException::RuntimeException;
  const char* ClassName() const noexcept override { return "REALunitAssertion"; }
};

}  // namespace qrv
