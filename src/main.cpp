#include <clocale>

#include "platform/runtime/Application.h"

// The program entry: brings the runtime up and hands control to its event loop, which runs until
// the program quits.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  qrv::Application::SetArguments(argc, argv);
  qrv::Application application;
  return application.Run();
}
