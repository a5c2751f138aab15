#include "views/home/CustomCats.h"

#include "backup/library/qrvDevice.h"
#include "platform/text/Strings.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv::CustomCats {

void AppendCustomCats() {
  Main& window = MainWindow();
  const qrvDevicePtr device = CheckedDevice(window.CurrentDevice(), DevicePolicy::None);
  if (!device) return;
  std::shared_ptr<bplist> tree = device->filetree();
  if (!tree || tree->KeyValue(kShortcutPath).StringValue() == bplist::kNotFound) return;
  window.Databox->AddListRow({{"Bartizan iLeads", "Export shortcut"},
                              RowMark::Opens,
                              kShortcutKey,
                              mainsupport::AppPicture("ileadscat")});
}

bool CustomActions() {
  Main& window = MainWindow();
  const int selected = window.Databox->ListIndex();
  const std::string key = selected >= 0 ? window.Databox->Cell(selected, 2) : std::string();
  if (CIEquals(key, kShortcutKey)) {
    window.Export_File(Variant(std::string(kShortcutPath)), "", false);
    // The pick put the row's first line there; the home screen stays, so its title comes back.
    if (const std::shared_ptr<qrvDevice>& device = window.CurrentDevice())
      window.NavTitle->SetText(device->name());
  }
  // Whatever the row, the pick's delayed cover must not come up over the home screen.
  window.UI_ScreenShow(Variant(false), false);
  return true;
}

}  // namespace qrv::CustomCats
