#pragma once

#include "diagnostics/Testable.h"

namespace qrv {

class App;
class Main;
class QRVData;

// What the self-test harness sees of the program's testable objects: their operations without
// parameters (and UI_HTMLShow2, which takes one), in the order the classes declare them.
// (The application's is defined beside its checks, in the application shell's library.)
Testable TypeInfo(App& app);
Testable TypeInfo(QRVData& data);
Testable TypeInfo(Main& main);

}  // namespace qrv
