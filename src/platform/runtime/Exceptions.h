#pragma once

#include <stdexcept>
#include <string>

namespace qrv {

// The framework's exception classes. Every failure the program raises is one of these, so a
// handler can catch RuntimeException and know it has everything ours; ClassName() gives the
// text that log lines and the unhandled-exception page show.
class RuntimeException : public std::runtime_error {
public:
  explicit RuntimeException(const std::string& message = "", int errorNumber = 0)
      : std::runtime_error(message), errorNumber_(errorNumber) {}
  virtual const char* ClassName() const noexcept { return "RuntimeException"; }
  std::string Message() const { return what(); }
  int ErrorNumber() const noexcept { return errorNumber_; }

private:
  int errorNumber_;
};

// The argument names a class, which parentheses would make no declaration.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QRV_DECLARE_EXCEPTION(Name)                                   \
  class Name : public RuntimeException {                              \
  public:                                                             \
    using RuntimeException::RuntimeException;                         \
    const char* ClassName() const noexcept override { return #Name; } \
  };
// NOLINTEND(bugprone-macro-parentheses)

QRV_DECLARE_EXCEPTION(NilObjectException)
QRV_DECLARE_EXCEPTION(OutOfBoundsException)
QRV_DECLARE_EXCEPTION(KeyNotFoundException)
QRV_DECLARE_EXCEPTION(TypeMismatchException)
QRV_DECLARE_EXCEPTION(IOException)
QRV_DECLARE_EXCEPTION(UnsupportedFormatException)
QRV_DECLARE_EXCEPTION(UnsupportedOperationException)
QRV_DECLARE_EXCEPTION(InvalidArgumentException)
QRV_DECLARE_EXCEPTION(RegExException)
QRV_DECLARE_EXCEPTION(XmlException)
QRV_DECLARE_EXCEPTION(DatabaseException)
QRV_DECLARE_EXCEPTION(ThreadException)
// Long work ended because the person pressed Esc or the program is quitting: no failure, so it is
// neither alerted nor reported; whoever started the work shows what stood before it.
QRV_DECLARE_EXCEPTION(StopException)

#undef QRV_DECLARE_EXCEPTION

}  // namespace qrv
