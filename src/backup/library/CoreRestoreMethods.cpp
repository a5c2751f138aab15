// Restore marks on the file tree and the core-restore menu actions.
#include "backup/library/CoreRestoreMethods.h"

#include <exception>
#include <vector>

#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNodeList.h"

namespace qrv::CoreRestoreMethods {

namespace {

void SetState(const XmlNodePtr& element, bool state) {
  if (!element) {
    throw NilObjectException("no element to mark");
  }
  if (state) {
    element->SetAttribute("restore", "Y");
  } else {
    element->RemoveAttribute("restore");
  }
}

// The element the mark goes on and the further elements a folder carries with it.
struct Targets {
  XmlNodePtr target;
  XmlNodeListPtr further;
};

Targets TargetsOf(const XmlNodePtr& node) {
  if (!node) {
    throw NilObjectException("no node");
  }
  Targets result;
  if (node->Name() != "dict") {
    result.target = node->NextSibling();
    return result;
  }
  result.target = node;
  qrvDevicePtr device = CurrentDevice();
  std::shared_ptr<bplist> tree = device ? device->filetree() : nullptr;
  if (!tree) {
    throw NilObjectException("no current device tree");
  }
  result.further = tree->DoXQL(node, ".//string|dict");
  return result;
}

// Marks or unmarks the target and the further elements. With `eachOnItsOwn`, an element that
// cannot take the mark does not stop the others; without, the first such element ends the run.
void SetStates(const Targets& targets, bool state, bool eachOnItsOwn) {
  const auto set = [state, eachOnItsOwn](const XmlNodePtr& element) {
    try {
      SetState(element, state);
    } catch (const std::exception& e) {
      if (!eachOnItsOwn) {
        throw;
      }
      Logging::WriteFailure("Restore_SetFileNode could not mark an element", e);
    }
  };
  set(targets.target);
  if (targets.further) {
    for (int i = 0; i < targets.further->Length(); ++i) {
      set(targets.further->Item(i));
      Application::YieldToNextThread();
    }
  }
}

XmlNodeListPtr Query(const qrvDevicePtr& device, const std::string& query) {
  std::shared_ptr<bplist> tree = device ? device->filetree() : nullptr;
  if (!tree || !tree->xmlplist) {
    throw NilObjectException("no file tree");
  }
  return tree->DoXQL(tree->xmlplist->DocumentElement(), query);
}

bool Confirm(const std::string& prompt) {
  MainServices& main = MainServices::Current();
  main.UI_Alert({prompt, MyLocalizableStrings::kCancelButton(), MyLocalizableStrings::kOKButton()});
  return main.UI_AlertResult() != MyLocalizableStrings::kCancelButton();
}

}  // namespace

qrvDevicePtr CurrentDevice() {
  return std::dynamic_pointer_cast<qrvDevice>(MainServices::Current().CurrentQRVDevice());
}

bool Restore_ToggleFileNode(const XmlNodePtr& node) {
  Logging::WriteLog("Restore_ToggleFileNode", Logging::kLevelAlways);
  try {
    const Targets targets = TargetsOf(node);
    const bool state = !(targets.target && targets.target->GetAttribute("restore") == "Y");
    SetStates(targets, state, true);
    return state;
  } catch (const std::exception& e) {
    Logging::WriteFailure("! EXCEPTION Restore_ToggleFileNode", e);
    return false;
  }
}

void Restore_SetFileNode(const XmlNodePtr& node, bool state) {
  Logging::WriteLog("Restore_ToggleFileNode", Logging::kLevelAlways);
  try {
    SetStates(TargetsOf(node), state, false);
  } catch (const std::exception& e) {
    Logging::WriteFailure("! EXCEPTION Restore_ToggleFileNode", e);
  }
}

void Restore_ClearAllItems() {
  Logging::WriteLog("Restore_ClearAllItems", Logging::kLevelAlways);
  try {
    qrvDevicePtr device = CurrentDevice();
    if (!device) {
      return;
    }
    XmlNodeListPtr marked = Query(device, "//*[@restore='Y']");
    if (!marked) {
      throw NilObjectException("query failed");
    }
    for (int i = 0; i < marked->Length(); ++i) {
      marked->Item(i)->RemoveAttribute("restore");
      Application::YieldToNextThread();
    }
  } catch (const std::exception& e) {
    Logging::WriteFailure("! EXCEPTION Restore_ClearAllItems", e);
  }
}

void Restore_SetCoreItems() {
  Logging::WriteLog("Restore_SetCoreItems", Logging::kLevelAlways);
  try {
    std::vector<std::string> items = Split(
        "sms.db,notes.db,notes.sqlite,notes.idx,AddressBook.sqlitedb,AddressBookImages.sqlitedb,call_history."
        "db,"
        "Calendar.sqlitedb",
        ",");
    items.emplace_back("HomeDomain/Library/SMS");
    items.emplace_back("MediaDomain/Library/SMS");
    qrvDevicePtr device = CurrentDevice();
    if (!device) {
      return;
    }
    Restore_ClearAllItems();
    for (const std::string& item : items) {
      std::vector<std::string> literals;
      for (const std::string& part : Split(item, "/")) {
        literals.push_back("key[.=" + XPathLiteral(part) + "]");
      }
      const std::string query = "//" + Join(literals, "/following-sibling::*/");
      XmlNodeListPtr found = Query(device, query);
      if (!found) {
        throw NilObjectException("query failed");
      }
      for (int i = 0; i < found->Length(); ++i) {
        XmlNodePtr key = found->Item(i);
        XmlNodePtr value = key->NextSibling();
        if (!value) {
          throw NilObjectException("key without a value");
        }
        Restore_SetFileNode(value->Name() == "dict" ? value : key, true);
        Application::YieldToNextThread();
      }
      Application::YieldToNextThread();
    }
  } catch (const std::exception& e) {
    Logging::WriteFailure("! EXCEPTION Restore_SetCoreItems", e);
  }
}

bool AreAllChildrenFlagged(const XmlNodePtr& node) {
  if (!node) {
    throw NilObjectException("no node");
  }
  if (node->Name() != "dict") {
    return false;
  }
  XmlNodeListPtr all = node->XQL(".//string");
  XmlNodeListPtr marked = node->XQL(".//string[@restore='Y']");
  if (!all || !marked) {
    throw NilObjectException("query failed");
  }
  return all->Length() == marked->Length();
}

std::int32_t CoreRestoreItemCount(const qrvDevicePtr& device) {
  XmlNodeListPtr marked = Query(device, "//*[@restore='Y']");
  if (!marked) {
    throw NilObjectException("query failed");
  }
  return marked->Length();
}

void Restore_CreateBackup() {
  Logging::WriteLog("Restore_CreateBackup", Logging::kLevelAlways);
  qrvDevicePtr device = CurrentDevice();
  if (!device) {
    return;
  }
  try {
    XmlNodeListPtr marked = Query(device, "//*[@restore='Y']");
    if (!marked || marked->Length() == 0) {
      MainServices::Current().UI_Alert(
          {"No items have been selected for restore", MyLocalizableStrings::kOKButton()});
      return;
    }
    device->selectiveClone();
  } catch (const std::exception& e) {
    Logging::WriteFailure("! EXCEPTION Restore_CreateBackup", e);
  }
}

bool CoreRestoreCore_Action() {
  if (Confirm(MyLocalizableStrings::kCoreRestoreCorePrompt())) {
    Restore_SetCoreItems();
    MainServices::Current().RestoreMarksChanged();
  }
  return true;
}

bool CoreRestoreClear_Action() {
  if (Confirm(MyLocalizableStrings::kCoreRestoreClearPrompt())) {
    Restore_ClearAllItems();
    MainServices::Current().RestoreMarksChanged();
  }
  return true;
}

bool CoreRestoreCreate_Action() {
  Restore_CreateBackup();
  return true;
}

}  // namespace qrv::CoreRestoreMethods
