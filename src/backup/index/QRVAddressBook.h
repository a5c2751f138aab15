#pragma once

#include <memory>

#include "platform/db/Database.h"

namespace qrv {

class DeviceServices;

// The connection class of a device's address book ("AddressBook.sqlitedb"), used like a plain
// connection. Made without arguments it has no owning device until the contacts screens set one.
class QRVAddressBook : public Database {
public:
  QRVAddressBook() = default;

  std::weak_ptr<DeviceServices> Owner;
};

}  // namespace qrv
