// How dynamic values and host objects cross the C interface: handles that the library
// creates and checks before every use, so that a null, foreign or freed handle is refused
// with a runtime error instead of being dereferenced.
#pragma once

#include <memory>

#include "pelmarx.h"
#include "platform/runtime/value.h"
#include "platform/table/table.h"

namespace px::frame {

// The value of a handle (NULL is NIL); a foreign or freed handle raises an argument error.
const rt::Value& valueOf(const PxValue* handle, const char* operation);
// A new handle that the caller of the interface owns.
PxValue* newHandle(rt::Value v);
// Takes over a handle that a host callback returned: its value, the handle released. A
// foreign handle is reported and read as NIL.
rt::Value takeHandle(PxValue* handle);

// A table over a host object handle; the object stays the host's.
std::shared_ptr<table::Table> hostObject(PxObject* object, const char* operation);

// Registered host classes (px_register_table_class) open instances through this.
table::TablePtr openHostInstance(const PxObjectOps& ops, void* self);

}  // namespace px::frame
