// The contact screens: the current device's persons as a list, one person as a card page, and
// the vCard exports of one person and of the list.
#include <exception>
#include <string>

#include "backup/index/ABContact.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "export/AppFileTypes.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/Variant.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"
#include "views/ViewsLog.h"
#include "views/contacts/ContactsData.h"
#include "views/contacts/ContactsView.h"
#include "views/contacts/QRVDataboxListDB.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// The address-book entry of the device's database map; nullptr when the backup holds no book
// that opens (the map keeps only entries whose database connects).
QRVmdbackupPtr AddressBookEntry(qrvDevice& device) {
  Dictionary& map = device.Databases();
  const Variant key(L::kContactsCategory());
  if (!map.HasKey(key)) return nullptr;
  const auto entry = map.Value(key).As<DatabaseMapEntry>();
  return entry ? entry->record : nullptr;
}

}  // namespace

void Main::Display_ListContacts() {
  Logging::WriteLog("Main.Display_ListContacts", Logging::kLevelAlways);
  const std::shared_ptr<qrvDevice> device = CurrentDevice();
  ScreenState state;
  state.backup = device ? AddressBookEntry(*device) : nullptr;
  DATA_DataboxListDB = std::make_shared<QRVDataboxListDB>();
  const auto book =
      state.backup ? std::dynamic_pointer_cast<QRVAddressBook>(state.backup->Database()) : nullptr;
  // No book, one that does not open, no person table or no person: nothing to list, and the
  // screen below stays as it is.
  state.records = book ? ContactsData::Persons(*book) : nullptr;
  if (!state.records || state.records->RecordCount() == 0) {
    Logging::WriteLog("Main.Display_ListContacts: no contacts to list", Logging::kLevelAlways);
    Sound_Play("error");
    // The pick already put up the row's title; the screen it stays on takes its own back.
    NavTitle->SetLabel(currentNavNode ? currentNavNode->GetAttribute("tit") : std::string());
    return;
  }

  std::vector<ContactRow> rows;
  {
    WorkCover cover(*this);
    WorkPump pump(*this);
    UI_BarStatus(Variant(0));
    UI_BarStatus(Variant(L::kLoading() + " " + L::kContactsCategory()));
    bool stopped = false;
    rows = ContactsData::Rows(*state.records, [&](int done, int total) {
      if (!stopped && !pump.Tick(done, total)) stopped = true;
    });
    if (stopped) {
      Logging::WriteLog("Main.Display_ListContacts stopped by Esc", Logging::kLevelAlways);
      return;
    }
  }
  DATA_DataboxListDB->Append(ContactsView::ListTableRows(rows));
  ShowList(*screens::Find(screens::kListContacts),
           ContactsView::ListRows(rows, mainsupport::AppPicture("contacticon")), std::move(state));
  Databox->SetSortedColumn(0);
  Databox->Sort();
}

bool Main::Display_ShowContact(const std::string& key) {
  Logging::WriteLog("Main.Display_ShowContact", Logging::kLevelAlways);
  try {
    const ABContactPtr contact = Data_FetchContact(key);
    if (!contact) throw NilObjectException("no current device");
    const std::string html = ContactsView::CardPage(*contact);
    // The card's vCard is kept beside its page, which is all the view is ever given.
    ScreenState state;
    state.vcard = contact->vcard();
    state.wholeFragment = [contact] { return contact->CardPart(kNoLimit).html; };
    NavBar::Title(ContactsView::OneLine(contact->display));
    ShowPage(*screens::Find(screens::kShowContact), html, std::move(state), key);
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.Display_ShowContact " + key + ": the card cannot be shown", e);
    Sound_Play("error");
    // The pick already put up the row's title; the list it stays on takes its own back.
    NavTitle->SetLabel(currentNavNode ? currentNavNode->GetAttribute("tit") : std::string());
    return false;
  }
  return true;
}

void Main::Display_PreviewContact(const std::string& key) {
  const ABContactPtr contact = Data_FetchContact(key);
  if (!contact) return;
  std::string text = contact->display;
  if (!contact->organization.empty() && contact->organization != contact->display) {
    text += "\r" + contact->organization;
  }
  const std::shared_ptr<qrvDevice> device = CurrentDevice();
  const int count = ContactsData::ValueCount(*device->lab(), contact->uid);
  const std::string message = text + "\r" + std::to_string(count) + " " + L::kContactsCategoryItemLabel();
  if (Ask({message, L::kCancelButton(), L::kExportButton()}).result == L::kExportButton()) {
    Export_ContactsSingle(contact);
  }
  NavTitle->SetLabel(currentNavNode ? currentNavNode->GetAttribute("tit") : std::string());
  UI_DataboxShow(true);
}

ABContactPtr Main::Data_FetchContact(const std::string& rowid) {
  const qrvDevicePtr device = CheckedDevice(CurrentDevice(), DevicePolicy::None);
  if (!device) return nullptr;
  return ContactsData::Contact(*device->lab(), rowid);
}

void Main::Export_ContactsSingle(const ABContactPtr& contact) {
  Logging::WriteLog(ViewsLog::kExportCard, Logging::kLevelAlways);
  if (!contact) {
    Logging::WriteLog("Main.Export_vCard: no contact, nothing written", Logging::kLevelAlways);
    Sound_Play("error");
    return;
  }
  std::string text;
  try {
    // Read before the dialog: a card that cannot be built asks nothing and writes nothing.
    text = contact->vcard();
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.Export_vCard: the card cannot be read, nothing written", e);
    Sound_Play("error");
    return;
  }
  // A vCard's lines end in CR LF, the format's own, whatever the platform's are.
  Export_FormatText(text, contact->display, AppFileTypes::Vcf());
}

void Main::Export_ContactsSingle(const std::string& key) { Export_ContactsSingle(Data_FetchContact(key)); }

void Main::Export_ContactsAll() {
  try {
    if (!currentrecords()) throw NilObjectException("no contact list");
    Export_RecordsAsText(*currentrecords(), "contacts");
  } catch (const std::exception& e) {
    // Every card is read before anything is written: a failure leaves nothing behind.
    Logging::WriteFailure("Main.Export_ContactsAll: nothing written", e);
    Sound_Play("error");
  }
  UI_DataboxShow(true);
}

PicturePtr Main::Util_ContactPic(const std::string& recordId, bool thumbnail) {
  const std::shared_ptr<qrvDevice> device = CurrentDevice();
  DatabasePtr photos = device ? device->Database("ContactPhotos") : nullptr;
  return QRVAddressBook::Photo(
      photos.get(), ABLeadingInteger(recordId),
      {thumbnail ? QRVAddressBook::kThumbnailTable : QRVAddressBook::kFullSizeTable});
}

}  // namespace qrv
