// The device's file tree: built on demand by the tree builder thread, waited for with events.
#include "backup/library/qrvDevice.h"
#include "common/Logging.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "platform/runtime/Application.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"

namespace qrv {

std::shared_ptr<bplist> qrvDevice::filetree() {
  if (!mFiletree) {
    // A UFED import has no records under the known databases' names: only the full scan finds
    // its files.
    makeFileTree(mBackupFormat != "UFED");
  }
  return mFiletree;
}

void qrvDevice::makeFileTree(bool quick) {
  Logging::WriteLog("QRVdevice.makeFileTree", 3);
  auto builder = std::make_shared<ListFileTree>();
  TreeThread = builder;
  builder->Caller = Self();
  builder->inSafemode = quick;
  MainServices& main = MainServices::Current();
  if (quick) {
    main.UI_BarStatus(Variant(MyLocalizableStrings::kLoading() + " '" + name() + "'"));
  } else {
    main.UI_BarStatus(Variant(MyLocalizableStrings::kLoading() + " " + MyLocalizableStrings::kLexFiles()));
  }
  builder->Run();
  // The builder reports 100 at the end of every run; a run that ends any other way (killed, or
  // failed before it could report) ends the wait too.
  do {
    Application::DoEvents(-1);
    Application::YieldToNextThread();
  } while (builder->status != 100 && builder->State() != ThreadState::NotRunning);
  mFiletree = builder->filetree;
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

void qrvDevice::listfiles1(const std::string& requested) {
  Logging::WriteLog(identifier() + ".listFiles+" + requested, 3);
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
