/*
 * Keeps one process-wide pointer to the shell, which Install sets and both lookups read; it starts
 * null, and replacing or clearing it deletes nothing.
 */
#include "ui/window/ShellServices.h"

#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

ShellServices*& Slot() {
  static ShellServices* installed = nullptr;
  return installed;
}

}  // namespace

ShellServices* ShellServices::Installed() { return Slot(); }

ShellServices& ShellServices::Current() {
  ShellServices* shell = Slot();
  if (shell == nullptr) throw UnsupportedOperationException("there is no application object");
  return *shell;
}

void ShellServices::Install(ShellServices* shell) { Slot() = shell; }

}  // namespace qrv
