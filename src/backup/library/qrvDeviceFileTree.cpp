// The device's file tree: built on demand by the tree builder thread, waited for with events.

#include "backup/index/ListFileTree.h"
#include "backup/library/qrvDevice.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"
#include "platform/xml/XmlNode.h"

namespace qrv {

std::shared_ptr<bplist> qrvDevice::filetree() {
  if (!mFiletree) {
    makeFileTree(true);
  }
  return mFiletree;
}

namespace {

// How long the tree's wait lets the builder run between two rounds of the window's events: often
// enough for the cover and Esc to answer at once.

// How much of the backup a tree lists: 0 none (no tree, or a build that failed), 1 the known
// databases only ("Minitree" true), 2 every file.
int TreeFullness(const std::shared_ptr<bplist>& tree) {
  if (!tree || !tree->xmlplist) {
    return 0;
  }
  return IsQuickTree(tree) ? 1 : 2;
}

}  // namespace

void qrvDevice::makeFileTree(bool quick) {
  Logging::WriteLog("QRVdevice.makeFileTree", Logging::kLevelAlways);
  const std::uint64_t build = ++mTreeBuildsStarted;
  auto builder = std::make_shared<ListFileTree>();
  TreeThread = builder;
  builder->Caller = Self();
  builder->inSafemode = quick;
  MainServices& main = MainServices::Current();
  if (quick) {
    // The status line shows a line's first part of a name: a backup's can be megabytes.
    main.UI_BarStatus(
        Variant(MyLocalizableStrings::kLoading() + " '" + Left(name(), TextBound::kLine) + "'"));
  } else {
    main.UI_BarStatus(Variant(MyLocalizableStrings::kLoading() + " " + MyLocalizableStrings::kLexFiles()));
  }
  builder->Run();
  // The builder reports 100 at the end of every run; a run that ends any other way (killed, or
  // failed before it could report) ends the wait too. It yields after every file; the wait's rule
  // hands the window its events only now and then, not at every yield.
  do {
    Scheduler::WaitTurn(-1);
  } while (builder->status != 100 && builder->State() != ThreadState::NotRunning);
  // The wait lets events run, and one of them may have built a tree of its own meanwhile (a full
  // tree asked for while the quick one was being built) and marked files in it: that tree stays
  // unless this one lists more.
  const bool overtaken = mTreeInstalledBuild > build;
  if (!overtaken || TreeFullness(builder->filetree) > TreeFullness(mFiletree)) {
    mFiletree = builder->filetree;
    mTreeInstalledBuild = build;
  } else {
    Logging::WriteLog("QRVdevice.makeFileTree keeps the tree built meanwhile", Logging::kLevelAlways);
  }
  // The run is over: the builder no longer needs the device (and must not keep it alive).
  builder->Caller.reset();
  if (IsEncrypted && mFiletree && mFiletree->xmlplist) {
    mFiletree->SetKey("IsEncrypted", Variant(true));
  }
  main.UI_BarStatus(Variant(0));
}

void qrvDevice::countItemsInFileTree() {
  std::shared_ptr<bplist> tree = filetree();
  if (!tree || !tree->xmlplist) {
    TreeFolderCount = 0;
    TreeFileCount = 0;
    TreeBadCount = 0;
    IsEncrypted = false;
    return;
  }
  TreeFolderCount = static_cast<std::int32_t>(Val(tree->KeyValue("/TreeFolderCount").StringValue()));
  TreeFileCount = static_cast<std::int32_t>(Val(tree->KeyValue("/TreeFileCount").StringValue()));
  TreeBadCount = static_cast<std::int32_t>(Val(tree->KeyValue("/TreeBadCount").StringValue()));
  const Variant encrypted = tree->KeyValue("/IsEncrypted");
  IsEncrypted = encrypted.Type() == Variant::TypeBoolean && encrypted.BooleanValue();
}

std::shared_ptr<Thread> qrvDevice::listfiles(const std::string& path) {
  return MainServices::Current().StartListFilesThread(Self(), path);
}

void qrvDevice::listfiles1(const std::string& requested) {
  Logging::WriteLog(identifier() + ".listFiles+" + requested, Logging::kLevelAlways);
  std::string path = requested;
  if (path == "files") {
    path = "Devices/Device/" + identifier() + "/Files";
  }
  std::shared_ptr<bplist> tree = filetree();
  if (!tree || !tree->xmlplist) {
    return;
  }
  (void)tree->KeyValue("Devices/Device/" + identifier() + "/Files");
  auto node = tree->Key(path, true).As<XmlNode>();
  if (!node) {
    return;
  }
  for (int i = 0; i < node->ChildCount(); i += 2) {
    if (XmlNodePtr key = node->Child(i)) {
      (void)key->Value();
    }
    Application::YieldToNextThread();
  }
}

}  // namespace qrv
