/*
 * Turns live program objects into lists of named calls for the test harness. A TypeInfo overload
 * pairs operation names with closures bound to the object it is given, in the order results are to
 * appear. RunTestHook builds the window's list anew for each hook it lets through and passes it on
 * with the wanted name, so no list is kept between calls.
 */
#include "diagnostics/SelfTestTypes.h"

#include "backup/library/QRVData.h"
#include "common/ProtectedDB.h"
#include "diagnostics/DiagnosticsSettings.h"
#include "diagnostics/REALunit.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

// The closure holds a reference to the object, not a copy, so the object must outlive the
// TestMethod and every copy of it.
template <class T>
TestMethod Nullary(T& object, std::string name, void (T::*operation)()) {
  return TestMethod{std::move(name), 0, [&object, operation] { (object.*operation)(); }};
}

}  // namespace

void QRVData::test_startup() {
  const ProtectedDBPtr archive = Archive();
  // Raised ahead of the asserts because the next check already dereferences the archive.
  if (!archive) throw NilObjectException("Archive");
  // An archive held in memory has no file.
  REALunit::AssertNotNil(archive->DatabaseFile().empty() ? nullptr : &archive->DatabaseFile(),
                         "Archive.DatabaseFile nil");
  REALunit::AssertNotZero(static_cast<double>(Count()), "qrvData empty");
}

Testable TypeInfo(QRVData& data) {
  return Testable{&data, "QRVData", {Nullary(data, "test_startup", &QRVData::test_startup)}};
}

Testable TypeInfo(Main& main) {
  Testable info{
      &main,
      "Main",
      {Nullary(main, "Xtest_ListDevices", &Main::Xtest_ListDevices),
       Nullary(main, "Xtest_ListCategories", &Main::Xtest_ListCategories),
       Nullary(main, "xTest_ListConvos", &Main::xTest_ListConvos),
       Nullary(main, "xTest_ShowConvo", &Main::xTest_ShowConvo),
       Nullary(main, "xTest_ShowCalls", &Main::xTest_ShowCalls),
       Nullary(main, "xTest_ListNotes", &Main::xTest_ListNotes),
       Nullary(main, "xTest_ShowNote", &Main::xTest_ShowNote),
       Nullary(main, "xTest_ListContacts", &Main::xTest_ListContacts),
       Nullary(main, "xTest_ListCalendars", &Main::xTest_ListCalendars),
       Nullary(main, "xTest_ListEvents", &Main::xTest_ListEvents),
       Nullary(main, "xTest_ShowEvent", &Main::xTest_ShowEvent),
       Nullary(main, "xTest_ShowPrefs", &Main::xTest_ShowPrefs),
       Nullary(main, "xTest_HTML", &Main::xTest_HTML), Nullary(main, "ListPhotos", &Main::ListPhotos),
       Nullary(main, "TestScript", &Main::TestScript)}};
  // Its invoke is an empty std::function, which throws std::bad_function_call when called, so
  // parameterCount has to be looked at first.
  info.methods.push_back(TestMethod{"UI_HTMLShow2", 1, {}});
  return info;
}

void Main::RunTestHook(const std::string& name) {
  // The device list and the home screen follow a build-time switch instead of the flag.
  const bool listHook = CIEquals(name, "Xtest_ListDevices") || CIEquals(name, "Xtest_ListCategories");
  // With Debug_RunListHooks() true, "Xtest_ListDevices" runs even outside a test run;
  // "xTest_ShowNote" needs testInProgress(), whatever the switch says.
  if (listHook ? buildSettings::Debug_RunListHooks() : REALunit::testInProgress()) {
    REALunit::RunTest(TypeInfo(*this), name);
  }
}

}  // namespace qrv
