#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qrv {

// One operation of a class as the self-test harness sees it: its name as declared, how many
// parameters it takes, and a call. Only parameterless operations are ever called; the call of an
// operation that takes parameters is empty.
struct TestMethod {
  std::string name;
  int parameterCount = 0;
  std::function<void()> invoke;
};

// What the harness knows of one object: who it is (the registry's key, never dereferenced), the
// full name of its class, and its operations in declaration order, which decides the order of
// a registry entry and of results when several operations match one name.
struct Testable {
  const void* identity = nullptr;
  std::string className;
  std::vector<TestMethod> methods;
};

}  // namespace qrv
