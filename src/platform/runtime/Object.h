#pragma once

#include <memory>

namespace qrv {

// Base of every framework object that can travel inside a Variant or a Dictionary
// (XmlNode, BinaryStream, FolderItem, Thread, ...). Objects are shared and released
// with their last reference, as the original runtime's reference counting did; identity
// comparisons are pointer comparisons on the shared pointer.
class Object : public std::enable_shared_from_this<Object> {
public:
  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
  virtual ~Object() = default;
};

using ObjectPtr = std::shared_ptr<Object>;

}  // namespace qrv
