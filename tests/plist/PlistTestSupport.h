#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/PlistFixtures.h"
#include "fixtures/Sandbox.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Exceptions.h"
#include "plist/bplist.h"

namespace qrv::test {

// A property list read from markup held in memory.
inline std::shared_ptr<bplist> FromXml(const std::string& markup) {
  auto doc = std::make_shared<XmlDocument>();
  doc->LoadXml(markup);
  return std::make_shared<bplist>(doc);
}

// bplist with its protected state in reach of the tests.
class TestPlist : public bplist {
public:
  using bplist::bplist;
  using bplist::IsBinary;
  using bplist::pliststream;
  using bplist::readPlistStream;
  using bplist::skipdata;
};

// Records every log line (stage 0, so the traces too) for the life of a test.
class PlistTest : public ::testing::Test {
protected:
  class Stage0 : public AppServices {
  public:
    int StageCode() const override { return 0; }
  };

  void SetUp() override {
    Logging::ClearHistoryForTesting();
    Logging::SetConsoleSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override { Logging::SetConsoleSink(nullptr); }

  bool Logged(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool LoggedStarting(const std::string& prefix) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

  static FolderItemPtr File(const std::filesystem::path& path) { return FolderItem::FromPath(path.string()); }
  static FolderItemPtr WriteTo(const std::string& name, const std::string& bytes) {
    const auto path = Sandbox::NewFolder("plist") / name;
    WriteFile(path, bytes);
    return File(path);
  }
  // The document's markup without the XML declaration.
  static std::string Markup(const bplist& list) {
    return list.xmlplist ? list.xmlplist->DocumentElement()->ToString() : "<none>";
  }

  Stage0 stage0_;
  ScopedAppServices services_{stage0_};
  std::vector<std::string> lines;
};

}  // namespace qrv::test
