// The verbs of a file-browser row: export, preview, open, the restore mark and the hash check.
#include "backup/library/CoreRestoreMethods.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "common/buildSettings.h"
#include "platform/gui/MenuItem.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/navigation/NavigationSupport.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// The name a file or folder has in the tree, as it is (the key element holds it escaped): a
// file's key element holds it, a folder's dict element follows the key element that does.
std::string TreeItemName(const XmlNodePtr& node) {
  if (node->Name() != "dict") return bplist::Util_UnEscape(node->Value());
  for (XmlNodePtr before = node->PreviousSibling(); before; before = before->PreviousSibling()) {
    if (before->Type() == XmlNodeType::Element) return bplist::Util_UnEscape(before->Value());
  }
  return {};
}

}  // namespace

bool Main::UI_FileRowVerbs(int row, const std::string& key) {
  const qrvDevicePtr device = CheckedDevice(CurrentDevice(), DevicePolicy::Require);
  XmlNodePtr node = device->Util_GetFileTreeNode(key);
  if (!node) throw NilObjectException("UI_DisclosureClicked: no file-tree entry for " + key);
  const bool isFolder = node->Name() == "dict";

  // The row's kind and mark are the picture it carries.
  const PicturePtr picture = Databox->RowPicture(row);
  const auto is = [&](const char* name) { return picture && picture == mainsupport::AppPicture(name); };
  const bool flagged = is("fileiconflagged") || is("foldericonflagged");
  std::vector<std::string> items;
  if (is("fileicon") || is("fileiconflagged")) {
    items.push_back(L::kExportButton());
    if (navsupport::IsPreviewable(key)) items.push_back(L::klexPreview());
  } else if (is("foldericon") || is("foldericonflagged")) {
    items.push_back(L::kLexOpen());
    items.push_back(L::kExportButton());
  }
  if (buildSettings::File_enableCoreRestore()) items.push_back(flagged ? L::kLexDeselect() : L::kLexSelect());
  if (device->versionInt() > 39999 && !isFolder) items.push_back("SHA1");

  const std::string answer = Ask(Menu{items, 3}).result;
  if (answer.empty()) return true;
  if (answer == L::kExportButton()) {
    UI_BtnAction();
  } else if (answer == L::klexPreview()) {
    const unsigned before = ShownGeneration();
    Display_ShowFile(key);
    // A sound plays without a page of its own; pictures and property lists are screens, and one
    // that could not be shown (its alert said why) leaves the list on show as it was.
    if (!navsupport::IsSoundFile(key) && ShownGeneration() != before) {
      NAV_PushNode(std::string(screens::kPage), std::string(screens::kShowFile), key, false);
    }
  } else if (answer == L::kLexOpen()) {
    UI_DataboxPick(row);
  } else if (answer == L::kLexSelect() || answer == L::kLexDeselect()) {
    if (CoreRestoreMethods::CoreRestoreItemCount(device) == 0) {
      // The first mark on a device starts a selection for a restore: the user confirms it.
      const MenuItemPtr item = FileCoreRestore();
      const std::string prompt = (item ? item->Text() : std::string()) + "\\n" + L::kLexSelect() + " '" +
                                 QuotedText::Mark(TreeItemName(node)) + "'?";
      if (Ask({prompt, L::kCancelButton(), L::kOKButton()}).result != L::kOKButton()) return false;
    }
    UI_ToggleRestoreMark(row, node);
    UI_DataboxShow(true);
  } else if (answer == "SHA1") {
    Pro_ShowHash(node);
    UI_DataboxShow(true);
  }
  return true;
}

void Main::UI_ToggleRestoreMark(int row, const std::shared_ptr<XmlNode>& node) {
  CoreRestoreMethods::Restore_ToggleFileNode(node);
  Databox->SetRowPicture(row, util_GetFileTreeNodeIcon(node));
}

}  // namespace qrv
