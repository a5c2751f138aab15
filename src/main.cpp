#include <clocale>

#include "common/StringTools.h"
#include "platform/gui/TextMeasure.h"
#include "platform/runtime/Application.h"

// The program entry: brings the runtime up, gives the common services their text measurement
// from the real fonts, and hands control to the event loop, which runs until the program quits.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  qrv::Application::SetArguments(argc, argv);
  qrv::Application application;
  qrv::StringTools::setTextWidthMeasure(qrv::TextMeasure::AsFunction());
  return application.Run();
}
