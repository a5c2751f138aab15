#pragma once

// The build-time switches of the self-test: each is off in every build, so that no shipped run
// reaches a test hook or a test box on its own. A developer turns one on in a private build.
namespace qrv::buildSettings {

// The device list and the home screen run their test hooks whatever the test-run flag says.
constexpr bool Debug_RunListHooks() { return false; }
// A test name that matches no operation is reported in a message box before nothing runs.
constexpr bool Debug_ReportMissingTests() { return false; }

}  // namespace qrv::buildSettings
