// The runtime's part of the C interface: dynamic values, host objects and classes, error
// handling, conversion settings and debugger output. None of these is an entry into the
// library: they start nothing.
#include <cstring>
#include <deque>
#include <unordered_set>
#include <vector>

#include "library/frame/guard.h"
#include "library/frame/handles.h"
#include "pelmarx.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/debug.h"
#include "platform/runtime/error.h"
#include "platform/runtime/numtext.h"
#include "px_version.h"

namespace px::frame {

namespace {

// The handle table. A handle (PxValue*, PxObject*) is never an address: it is the index of
// a slot of this table and the slot's generation, packed into the pointer's bits. Freeing
// a handle advances its slot's generation, so the freed handle, or a second free, no longer
// matches even when the slot serves a new value; freed slots are reused oldest first, so a
// slot comes back to an old generation only after it served 2^14 - 1 values (32-bit builds;
// 2^31 - 1 on 64-bit ones). A value handle is never taken for an object handle or back.
// A 32-bit build holds at most 2^18 - 1 handles at once; one more is refused.
enum class Kind : uint8_t { Free, Value, Object };

// The host object that px_object_new records: its callback table, completed by copyOps, and the
// self pointer passed to every callback.
struct HostObjectSlot {
  PxObjectOps ops;
  void* self;
};

// One entry of the handle table. Kind says whether value or object is in use. A handle is live
// only while its generation equals this one, which starts at 1 because indexOf refuses generation
// 0.
struct Slot {
  uint32_t generation = 1;
  Kind kind = Kind::Free;
  rt::Value value;
  std::unique_ptr<HostObjectSlot> object;
};

// On 64-bit builds the low 32 bits of a handle hold slot index + 1 and the high bits the
// generation. On 32-bit builds 18 index bits leave 14 bits for the generation.
constexpr unsigned kSlotBits = sizeof(void*) >= 8 ? 32 : 18;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;
// On 32-bit builds (1 << 14) - 1 = 16383 is the largest generation the 14 upper bits hold. On
// 64-bit builds the limit is 0x7FFFFFFF.
constexpr uint32_t kGenerationLimit =
    sizeof(void*) >= 8 ? 0x7FFFFFFFu : (uint32_t{1} << (32 - kSlotBits)) - 1;
// A handle stores index + 1, so that an index part of 0 means no slot. With 18 bits the table
// stops at 262143 slots, and the largest index, 262142, is stored as 262143, which still fits the
// mask.
constexpr size_t kMaxSlots = kSlotMask;  // index + 1 fits the slot bits

// Add hands out handles, find checks them, and release frees them. Every slot reference they give
// out stays valid while later slots are added.
class HandleTable {
 public:
  // A new handle of that kind, its slot's value and object empty.
  uintptr_t add(Kind kind) {
    uint32_t index;
    // The slot freed longest ago is taken first, which delays the point at which a slot's
    // generation wraps.
    if (!free_.empty()) {
      index = free_.front();
      free_.pop_front();
    } else {
      // The error is raised before anything changes, so a refused add leaves the table as it was.
      if (slots_.size() >= kMaxSlots)
        rt::raiseError({rt::kErrInternal, 1110, 0, "PXC", "",
                        "too many values and objects held by the host at once"});
      slots_.emplace_back();
      index = static_cast<uint32_t>(slots_.size() - 1);
    }
    slots_[index].kind = kind;
    // For example, slot index 0 at generation 1 gives 0x100000001 on 64-bit builds and 0x40001 on
    // 32-bit ones. The result is never 0, so a handle is never null.
    return (uintptr_t{slots_[index].generation} << kSlotBits) | (uintptr_t{index} + 1);
  }

  // The slot of a handle just made by add.
  Slot& slot(uintptr_t handle) { return slots_[(handle & kSlotMask) - 1]; }

  // The slot of a live handle of that kind; a foreign, freed or stale handle raises the
  // argument error, naming which.
  Slot& find(const void* handle, Kind kind, const char* operation) {
    return slots_[indexOf(handle, kind, operation)];
  }

  // Frees a live handle of that kind (else raises as find does).
  void release(const void* handle, Kind kind, const char* operation) {
    // Every check runs before any change, so a bad handle raises while the table stays untouched.
    uint32_t index = indexOf(handle, kind, operation);
    Slot& s = slots_[index];
    s.kind = Kind::Free;
    // After the limit the generation wraps to 1, skipping 0, which is never valid. On a 32-bit
    // build, 16383 is followed by 1.
    s.generation = s.generation == kGenerationLimit ? 1 : s.generation + 1;
    free_.push_back(index);
    // By now the slot is already free and queued. If dropping the value calls into the host, which
    // may add or free handles, the table is consistent at that point.
    rt::Value gone = std::move(s.value);  // released last: its release may call the host
    s.value = {};
    s.object.reset();
  }

 private:
  // The order of the tests decides which error is named. Bits no add could produce give 1101. A
  // free slot, or a slot of the same kind at another generation, gives 1108 ("already freed"), as
  // for a second px_value_free. A slot of the other kind gives 1101, even when a freed value
  // handle's slot now serves an object.
  uint32_t indexOf(const void* handle, Kind kind, const char* operation) const {
    auto h = reinterpret_cast<uintptr_t>(handle);
    uintptr_t index = h & kSlotMask;
    auto generation = static_cast<uint32_t>(h >> kSlotBits);
    const char* what = kind == Kind::Value ? "value" : "host object";
    // The index must name an existing slot, and the generation must lie between 1 and the limit.
    if (index == 0 || index > slots_.size() || generation == 0 || generation > kGenerationLimit)
      refuse(1101, "not a handle of this library: ", what, operation);
    const Slot& s = slots_[index - 1];
    if (s.kind == Kind::Free || (s.kind == kind && s.generation != generation))
      refuse(1108, "a handle already freed: ", what, operation);
    if (s.kind != kind || s.generation != generation)
      refuse(1101, "not a handle of this library: ", what, operation);
    return static_cast<uint32_t>(index - 1);
  }
  // Raises the argument error with the given code, adding "value" or "host object" to the text. It
  // never returns.
  [[noreturn]] static void refuse(int32_t code, const char* text, const char* what,
                                  const char* operation) {
    rt::raiseError({rt::kErrArg, code, 0, "PXC", operation, std::string(text) + what});
  }

  std::deque<Slot> slots_;  // a deque: slots never move, a value read stays in place
  // Indices of freed slots, oldest at the front.
  std::deque<uint32_t> free_;
};

// The table is built on first use and shared by every entry point.
HandleTable& handles() {
  static HandleTable t;
  return t;
}

// The value a null handle reads as: valueOf answers it without touching the table.
const rt::Value kNil;

// Used for a null object handle, which the table cannot check itself.
[[noreturn]] void foreign(const char* what, const char* operation) {
  rt::raiseError({rt::kErrArg, 1101, 0, "PXC", operation,
                  std::string("not a handle of this library: ") + what});
}

// Copies only the first ops->size bytes of the host's table and zeroes the rest, so any callback
// past that size is null and is skipped. A size of 0, or one larger than the struct, copies the
// whole struct. Null ops give a table with every callback null.
PxObjectOps copyOps(const PxObjectOps* ops) {
  PxObjectOps out;
  std::memset(&out, 0, sizeof out);
  if (!ops) return out;
  size_t n = ops->size;
  if (n == 0 || n > sizeof out) n = sizeof out;
  std::memcpy(&out, ops, n);
  // The copy always records the full struct size.
  out.size = sizeof out;
  return out;
}

// A table or article implemented by the host's callbacks.
class HostTable final : public table::Table {
 public:
  // Owned instances, opened through a registered class, have a null handle_; they close and
  // release self when destroyed. Borrowed ones, built over a host object handle, do neither.
  HostTable(const PxObjectOps& ops, void* self, PxObject* handle, bool owned)
      : ops_(ops), self_(self), handle_(handle), owned_(owned) {}
  // Close comes first, so release is the last call the host gets for self.
  ~HostTable() override {
    if (owned_) {
      close();
      if (ops_.release) ops_.release(self_);
    }
  }

  // The host's answer is a value handle that takeHandle frees; an answer that is not a live handle
  // reads as "".
  std::string text() override {
    if (!usable() || !ops_.text) return {};
    return rt::toText(takeHandle(ops_.text(self_)));
  }
  bool setOrder(std::string_view order) override {
    if (!usable() || !ops_.set_order) return false;
    // The temporary std::string keeps the NUL-terminated text alive until the callback has
    // returned.
    return checked("SETORDER", ops_.set_order(self_, std::string(order).c_str()) != 0);
  }
  bool seek(std::string_view key) override {
    if (!usable() || !ops_.seek) return false;
    return checked("SEEK", ops_.seek(self_, std::string(key).c_str()) != 0);
  }
  // The C++ predicate is passed to the host through Predicate::call and its context. An exception
  // from the predicate is caught there, so it never crosses the host's frames, and is rethrown
  // here once locate returns.
  bool locate(const std::function<bool()>& predicate) override {
    if (!usable() || !ops_.locate) return false;
    Predicate p{&predicate, false, {}};
    bool found = ops_.locate(self_, &Predicate::call, &p) != 0;
    // The predicate's own error wins over any failure the host reports.
    if (p.failed) std::rethrow_exception(p.error);
    return checked("LOCATE", found);
  }
  // For void callbacks only the host's last_error can turn the call into a failure.
  void orderScope(int which, std::string_view key) override {
    if (usable() && ops_.order_scope) {
      ops_.order_scope(self_, which, std::string(key).c_str());
      checked("ORDSCOPE", true);
    }
  }
  void goTop() override {
    if (usable() && ops_.go_top) {
      ops_.go_top(self_);
      checked("GOTOP", true);
    }
  }
  void skip(int32_t n) override {
    if (usable() && ops_.skip) {
      ops_.skip(self_, n);
      checked("SKIP", true);
    }
  }
  // With no instance or no callback, eof answers true, so a loop over the records ends at once.
  bool eof() override {
    if (!usable() || !ops_.eof) return true;
    return ops_.eof(self_) != 0;
  }
  uint32_t recNo() override {
    if (!usable() || !ops_.recno) return 0;
    return ops_.recno(self_);
  }
  void goTo(uint32_t record) override {
    if (usable() && ops_.go_to) {
      ops_.go_to(self_, record);
      checked("GOTO", true);
    }
  }
  rt::Value fieldGet(std::string_view name) override {
    if (!usable() || !ops_.field_get) return {};
    rt::Value v = takeHandle(ops_.field_get(self_, std::string(name).c_str()));
    checked("FIELDGET", true);
    return v;
  }
  // The host gets a temporary handle that is freed as soon as field_put returns, so it must copy
  // what it wants to keep.
  void fieldPut(std::string_view name, const rt::Value& value) override {
    if (!usable() || !ops_.field_put) return;
    PxValue* h = newHandle(value);
    ops_.field_put(self_, std::string(name).c_str(), h);
    px_value_free(h);
    checked("FIELDPUT", true);
  }
  bool append() override {
    if (!usable() || !ops_.append) return false;
    return checked("APPEND", ops_.append(self_) != 0);
  }
  bool deleteRecord() override {
    if (!usable() || !ops_.delete_record) return false;
    return checked("DELETE", ops_.delete_record(self_) != 0);
  }
  void commit() override {
    if (usable() && ops_.commit) {
      ops_.commit(self_);
      checked("COMMIT", true);
    }
  }
  // A missing lock callback counts as a lock obtained.
  bool lockFile() override {
    if (!usable() || !ops_.lock_file) return true;
    return checked("LOCK", ops_.lock_file(self_) != 0);
  }
  void unlockFile() override {
    if (usable() && ops_.unlock_file) ops_.unlock_file(self_);
  }
  // Only owned instances close, and only once. Afterwards usable() is false, so every method
  // answers its blank default.
  void close() override {
    if (closed_ || !owned_) return;
    closed_ = true;
    if (ops_.close) ops_.close(self_);
  }

 private:
  // Carries the std::function and any exception it raised through the host's void* context.
  struct Predicate {
    const std::function<bool()>* fn;
    bool failed;
    std::exception_ptr error;
    static int32_t PELMARX_CALL call(void* ctx) {
      auto* p = static_cast<Predicate*>(ctx);
      // After a failure the remaining calls answer 0 without running the predicate again.
      if (p->failed) return 0;
      try {
        return (*p->fn)() ? 1 : 0;
      } catch (...) {
        p->failed = true;
        p->error = std::current_exception();
        return 0;
      }
    }
  };

  // Asks the host whether the call just made failed; a failure is kept as the table's
  // (and answered false).
  bool checked(const char* operation, bool answer) {
    // If there is no last_error callback, or it returns 0, there was no failure and the answer
    // stands.
    if (!ops_.last_error) return answer;
    PxError e{};
    if (ops_.last_error(self_, &e) == 0) return answer;
    // Host error codes not listed below count as I/O failures.
    table::FailureKind kind = table::FailureKind::Io;
    switch (e.gen_code) {
      case PX_EG_OPEN:
        kind = table::FailureKind::NotFound;
        break;
      case PX_EG_LOCK:
        kind = table::FailureKind::Busy;
        break;
      case PX_EG_CORRUPT:
        kind = table::FailureKind::Damaged;
        break;
      case PX_EG_ARG:
        kind = table::FailureKind::Invalid;
        break;
      default:
        break;
    }
    std::string what = e.description ? e.description : "the host's table class reported a failure";
    // The note reads "<table text>: <operation>: <description>". text() calls the host once more
    // to build it.
    noteFailure({kind, e.os_code, text() + ": " + operation + ": " + what});
    return false;
  }

  // A host object handle freed meanwhile is refused; an instance closed reads blank.
  bool usable() {
    if (closed_) return false;
    if (handle_) handles().find(handle_, Kind::Object, "host object");
    return true;
  }

  PxObjectOps ops_;
  void* self_;
  PxObject* handle_;
  bool owned_;
  bool closed_ = false;
};

}  // namespace

// The reference points into the handle's slot, so it is good only until that handle is freed.
const rt::Value& valueOf(const PxValue* handle, const char* operation) {
  if (!handle) return kNil;
  return handles().find(handle, Kind::Value, operation).value;
}

PxValue* newHandle(rt::Value v) {
  HandleTable& t = handles();
  uintptr_t h = t.add(Kind::Value);
  t.slot(h).value = std::move(v);
  return reinterpret_cast<PxValue*>(h);
}

// Takes over a value the host answered from a callback: the value is moved out and the handle
// freed, so the host must not free it again. A bad handle is reported, not raised, and reads as
// nil.
rt::Value takeHandle(PxValue* handle) {
  if (!handle) return {};
  rt::Value v;
  try {
    v = std::move(handles().find(handle, Kind::Value, "host callback").value);
    handles().release(handle, Kind::Value, "host callback");
  } catch (const rt::RuntimeError& e) {
    rt::reportError({rt::kErrArg, 1102, 0, "PXC", "host callback",
                     "a callback answered a value that is not a live handle of this library (" +
                         e.info().description + ")"});
    return {};
  }
  return v;
}

// Each call builds a new borrowed table over the same self. It neither closes nor releases the
// host's object.
std::shared_ptr<table::Table> hostObject(PxObject* object, const char* operation) {
  if (!object) foreign("host object", operation);
  const HostObjectSlot& o = *handles().find(object, Kind::Object, operation).object;
  return std::make_shared<HostTable>(o.ops, o.self, object, false);
}

table::TablePtr openHostInstance(const PxObjectOps& ops, void* self) {
  return std::make_unique<HostTable>(ops, self, nullptr, true);
}

namespace {

// The longest array a host may make or grow (PX_ARRAY_MAX): a longer one is refused.
constexpr size_t kMaxArrayLength = PX_ARRAY_MAX;

// Whether value is the array target or holds it at any depth. Arrays are shared when
// stored, so a store of an array that holds the target into the target would make an
// array contain itself (and every copy, comparison and release of it endless).
bool holds(const rt::Value& value, const rt::Array* target) {
  // An iterative depth-first walk: the seen set visits a shared sub-array once, and no recursion
  // is involved.
  std::vector<const rt::Array*> pending;
  std::unordered_set<const rt::Array*> seen;
  if (value.asArray()) pending.push_back(value.asArray().get());
  while (!pending.empty()) {
    const rt::Array* a = pending.back();
    pending.pop_back();
    // The target is tested before the seen check, so value being the target itself also counts.
    if (a == target) return true;
    if (!seen.insert(a).second) continue;
    for (const rt::Value& e : a->items())
      if (e.asArray()) pending.push_back(e.asArray().get());
  }
  return false;
}

void refuseSelfContaining(const rt::Value& item, const rt::Array& target, const char* op) {
  if (holds(item, &target))
    rt::raiseError(
        {rt::kErrArg, 1109, 0, "PXC", op, "an array cannot contain itself, even through another"});
}

// Copies every nested array, so the copy shares none with the original. Any other value is
// returned as it is. Recursion goes as deep as the nesting.
rt::Value deepCopy(const rt::Value& v) {
  if (!v.asArray()) return v;
  std::vector<rt::Value> items;
  for (const rt::Value& e : v.asArray()->items())
    items.push_back(deepCopy(e));
  return rt::Value::array(std::move(items));
}

// Returns the array itself, not a copy, so a change to it reaches every value that shares it.
rt::Array& mutableArray(PxValue* array, const char* op) {
  const rt::Value& v = valueOf(array, op);
  if (!v.asArray()) rt::raiseError({rt::kErrArg, 1103, 0, "PXC", op, "the value is not an array"});
  return *v.asArray();
}

// A reader: f applied to the value (a foreign or freed handle raises, the guard answers).
template <typename F>
decltype(auto) read(const PxValue* v, const char* op, F&& f) {
  return f(valueOf(v, op));
}

}  // namespace

}  // namespace px::frame

using px::frame::newHandle;
using px::frame::valueOf;
namespace rt = px::rt;

extern "C" {

// Each constructor answers a new handle that the host frees with px_value_free.
PELMARX_API PxValue* PELMARX_CALL px_value_nil(void) try { return newHandle({}); }
PX_GUARD_END(nullptr)
PELMARX_API PxValue* PELMARX_CALL px_value_integer(int64_t n) try {
  return newHandle(rt::Value::integer(n));
}
PX_GUARD_END(nullptr)
PELMARX_API PxValue* PELMARX_CALL px_value_float(double x) try {
  return newHandle(rt::Value::number(x));
}
PX_GUARD_END(nullptr)
PELMARX_API PxValue* PELMARX_CALL px_value_logic(int32_t b) try {
  // Any non-zero value is true.
  return newHandle(rt::Value::logic(b != 0));
}
PX_GUARD_END(nullptr)
PELMARX_API PxValue* PELMARX_CALL px_value_date(int32_t year, int32_t month, int32_t day) try {
  // 0/0/0 makes the empty date. A date that does not exist is reported, and the call then still
  // answers a handle to the empty date.
  if (year == 0 && month == 0 && day == 0) return newHandle(rt::Value::date({}));
  rt::Date d = rt::Date::fromYmd(year, month, day);
  if (d.empty()) rt::reportError({rt::kErrArg, 1104, 0, "PXC", "px_value_date", "not a date"});
  return newHandle(rt::Value::date(d));
}
PX_GUARD_END(nullptr)
PELMARX_API PxValue* PELMARX_CALL px_value_string(const char* bytes, int32_t len) try {
  // A null text gives "" and a length of -1 reads up to the NUL. Another negative length, or a NUL
  // inside the length, as with ("ab\0c", 4), reports 1105 and gives "".
  if (!bytes) return newHandle(rt::Value::string({}));
  if (len == -1) return newHandle(rt::Value::string(bytes));
  if (len < 0 || std::memchr(bytes, '\0', static_cast<size_t>(len)) != nullptr) {
    rt::reportError(
        {rt::kErrArg, 1105, 0, "PXC", "px_value_string", "the length does not match the text"});
    return newHandle(rt::Value::string({}));
  }
  return newHandle(rt::Value::string(std::string(bytes, static_cast<size_t>(len))));
}
PX_GUARD_END(nullptr)
PELMARX_API PxValue* PELMARX_CALL px_value_symbol(const char* name) try {
  return newHandle(rt::Value::symbol(name ? name : ""));
}
PX_GUARD_END(nullptr)
PELMARX_API PxValue* PELMARX_CALL px_value_pointer(void* p) try {
  return newHandle(rt::Value::pointer(p));
}
PX_GUARD_END(nullptr)
PELMARX_API PxValue* PELMARX_CALL px_value_array(int32_t n) try {
  // A negative count gives an empty array. The elements of a new array are nil.
  if (n < 0) n = 0;
  if (static_cast<size_t>(n) > px::frame::kMaxArrayLength)
    rt::raiseError({rt::kErrArg, 1111, 0, "PXC", "px_value_array",
                    "an array of " + std::to_string(n) + " elements is longer than allowed (" +
                        std::to_string(px::frame::kMaxArrayLength) + ")"});
  return newHandle(rt::Value::array(std::vector<rt::Value>(static_cast<size_t>(n))));
}
PX_GUARD_END(nullptr)
PELMARX_API PxValue* PELMARX_CALL px_value_object(PxObject* object) try {
  return newHandle(rt::Value::object(px::frame::hostObject(object, "px_value_object")));
}
PX_GUARD_END(nullptr)
PELMARX_API PxValue* PELMARX_CALL px_value_copy(const PxValue* v) try {
  // The new value shares no array with the one copied.
  return newHandle(px::frame::deepCopy(valueOf(v, "px_value_copy")));
}
PX_GUARD_END(nullptr)
PELMARX_API void PELMARX_CALL px_value_free(PxValue* v) try {
  // A null handle is ignored; a second free raises 1108.
  if (v) px::frame::handles().release(v, px::frame::Kind::Value, "px_value_free");
}
PX_GUARD_END_VOID

PELMARX_API int32_t PELMARX_CALL px_value_type(const PxValue* v) try {
  return px::frame::read(v, "px_value_type",
                         [](const rt::Value& x) { return static_cast<int32_t>(x.type()); });
}
PX_GUARD_END(0)
PELMARX_API int64_t PELMARX_CALL px_value_get_integer(const PxValue* v) try {
  return px::frame::read(v, "px_value_get_integer",
                         [](const rt::Value& x) { return x.asInteger(); });
}
PX_GUARD_END(0)
PELMARX_API double PELMARX_CALL px_value_get_float(const PxValue* v) try {
  return px::frame::read(v, "px_value_get_float", [](const rt::Value& x) { return x.asNumber(); });
}
PX_GUARD_END(0.0)
PELMARX_API int32_t PELMARX_CALL px_value_get_logic(const PxValue* v) try {
  return px::frame::read(v, "px_value_get_logic",
                         [](const rt::Value& x) { return x.asLogic() ? 1 : 0; });
}
PX_GUARD_END(0)
PELMARX_API int32_t PELMARX_CALL px_value_get_date(const PxValue* v) try {
  return px::frame::read(v, "px_value_get_date",
                         [](const rt::Value& x) { return x.asDate().ymd(); });
}
PX_GUARD_END(0)
PELMARX_API const char* PELMARX_CALL px_value_get_string(const PxValue* v, int32_t* len) try {
  // The length is set to 0 first, so it reads 0 if the read raises.
  if (len) *len = 0;
  const std::string& s =
      px::frame::read(v, "px_value_get_string",
                      [](const rt::Value& x) -> const std::string& { return x.asString(); });
  if (len) *len = static_cast<int32_t>(s.size());
  // The pointer is into the value held by the handle's slot, so it is good only while the handle
  // is live.
  return s.c_str();
}
PX_GUARD_END("")
PELMARX_API void* PELMARX_CALL px_value_get_pointer(const PxValue* v) try {
  return px::frame::read(v, "px_value_get_pointer",
                         [](const rt::Value& x) { return x.asPointer(); });
}
PX_GUARD_END(nullptr)
PELMARX_API int32_t PELMARX_CALL px_array_len(const PxValue* array) try {
  return px::frame::read(array, "px_array_len", [](const rt::Value& x) {
    // A value that is not an array has length 0.
    return x.asArray() ? static_cast<int32_t>(x.asArray()->size()) : 0;
  });
}
PX_GUARD_END(0)
PELMARX_API PxValue* PELMARX_CALL px_array_get(const PxValue* array, int32_t index) try {
  const rt::Value& v = valueOf(array, "px_array_get");
  if (!v.asArray())
    rt::raiseError({rt::kErrArg, 1103, 0, "PXC", "px_array_get", "the value is not an array"});
  // Indexes start at 1; 0 or below raises the bound error.
  if (index < 1) rt::raiseBoundError(0, v.asArray()->size());
  return newHandle(v.asArray()->at(static_cast<size_t>(index)));
}
PX_GUARD_END(nullptr)
PELMARX_API void PELMARX_CALL px_array_set(PxValue* array, int32_t index, const PxValue* item) try {
  rt::Array& a = px::frame::mutableArray(array, "px_array_set");
  // The item's value is copied before any check, so the same handle may be passed as array and
  // item.
  rt::Value v = valueOf(item, "px_array_set");
  if (index < 1) rt::raiseBoundError(0, a.size());
  // The check comes before the store, so a refused store leaves the array unchanged.
  px::frame::refuseSelfContaining(v, a, "px_array_set");
  a.set(static_cast<size_t>(index), std::move(v));
}
PX_GUARD_END_VOID
PELMARX_API void PELMARX_CALL px_array_push(PxValue* array, const PxValue* item) try {
  rt::Array& a = px::frame::mutableArray(array, "px_array_push");
  const rt::Value& v = valueOf(item, "px_array_push");
  // A full array (PX_ARRAY_MAX elements) is refused before anything else is looked at.
  if (a.size() >= px::frame::kMaxArrayLength)
    rt::raiseError({rt::kErrArg, 1111, 0, "PXC", "px_array_push",
                    "the array already holds the most elements allowed (" +
                        std::to_string(px::frame::kMaxArrayLength) + ")"});
  px::frame::refuseSelfContaining(v, a, "px_array_push");
  a.push(v);
}
PX_GUARD_END_VOID

PELMARX_API PxObject* PELMARX_CALL px_object_new(const PxObjectOps* ops, void* self) try {
  px::frame::HandleTable& t = px::frame::handles();
  uintptr_t h = t.add(px::frame::Kind::Object);
  // The ops are copied here, so later changes to the host's struct are not seen; self is stored
  // unchecked.
  t.slot(h).object.reset(new px::frame::HostObjectSlot{px::frame::copyOps(ops), self});
  return reinterpret_cast<PxObject*>(h);
}
PX_GUARD_END(nullptr)
PELMARX_API void PELMARX_CALL px_object_free(PxObject* object) try {
  if (object) px::frame::handles().release(object, px::frame::Kind::Object, "px_object_free");
}
PX_GUARD_END_VOID

PELMARX_API void PELMARX_CALL px_register_table_class(const char* name, PxTableOpen open,
                                                      const PxObjectOps* ops, void* class_ctx) try {
  rt::guardedVoid("px_register_table_class", [&] {
    // An empty or null name, or a null open callback, is refused with 1106.
    if (!name || !*name || !open)
      rt::raiseError({rt::kErrArg, 1106, 0, "PXC", "px_register_table_class",
                      "a table class needs a name and an open callback"});
    PxObjectOps copy = px::frame::copyOps(ops);
    px::table::registerClass(
        name, [open, copy, class_ctx](const std::vector<rt::Value>& args) -> px::table::TablePtr {
          PxValue* a = newHandle(rt::Value::array(args));
          void* self = open(class_ctx, a);
          px_value_free(a);
          if (!self) return nullptr;
          return px::frame::openHostInstance(copy, self);
        });
  });
}
PX_GUARD_END_VOID
PELMARX_API void PELMARX_CALL px_unregister_table_class(const char* name) try {
  // A null name is ignored.
  if (name) px::table::unregisterClass(name);
}
PX_GUARD_END_VOID

PELMARX_API void PELMARX_CALL px_set_error_handler(PxErrorHandler handler, void* ctx) try {
  // A null handler removes the current one.
  if (!handler) {
    rt::setErrorHandler({});
    return;
  }
  rt::setErrorHandler([handler, ctx](const rt::ErrorInfo& e) {
    // The strings in err point into e, so they are good only during the handler call.
    PxError err{e.genCode,           e.subCode,           e.osCode,
                e.subsystem.c_str(), e.operation.c_str(), e.description.c_str()};
    handler(ctx, &err);
  });
}
PX_GUARD_END_VOID
PELMARX_API int32_t PELMARX_CALL px_error_handler_installed(void) try {
  return rt::errorHandlerInstalled() ? 1 : 0;
}
PX_GUARD_END(0)
PELMARX_API const char* PELMARX_CALL px_version(void) try { return PX_VERSION; }
PX_GUARD_END("")

PELMARX_API void PELMARX_CALL px_set_decimals(int32_t decimals) try {
  // The value is clamped to 0..99: -3 gives 0 and 120 gives 99.
  rt::numberSettings().decimals = decimals < 0 ? 0 : decimals > 99 ? 99 : decimals;
}
PX_GUARD_END_VOID
PELMARX_API int32_t PELMARX_CALL px_get_decimals(void) try { return rt::numberSettings().decimals; }
PX_GUARD_END(0)
PELMARX_API void PELMARX_CALL px_set_integer_digits(int32_t digits) try {
  // The value is clamped to 1..99: 0 gives 1 and 150 gives 99.
  rt::numberSettings().integerDigits = digits < 1 ? 1 : digits > 99 ? 99 : digits;
}
PX_GUARD_END_VOID
PELMARX_API int32_t PELMARX_CALL px_get_integer_digits(void) try {
  return rt::numberSettings().integerDigits;
}
PX_GUARD_END(0)
PELMARX_API void PELMARX_CALL px_set_decimal_separator(char separator) try {
  rt::numberSettings().decimalSeparator = separator;
}
PX_GUARD_END_VOID
PELMARX_API char PELMARX_CALL px_get_decimal_separator(void) try {
  return rt::numberSettings().decimalSeparator;
}
PX_GUARD_END('\0')
PELMARX_API void PELMARX_CALL px_set_date_format(const char* pattern) try {
  rt::DateFormat f;
  // A null or unreadable pattern is reported, and the format in force stays.
  if (!pattern || !rt::parseDateFormat(pattern, f)) {
    rt::reportError({rt::kErrArg, 1107, 0, "PXC", "px_set_date_format",
                     "not a date format: " + std::string(pattern ? pattern : "(null)")});
    return;
  }
  rt::dateFormat() = f;
}
PX_GUARD_END_VOID
PELMARX_API int32_t PELMARX_CALL px_get_date_format(char* buf, int32_t size) try {
  std::string p = rt::dateFormatPattern(rt::dateFormat());
  if (buf && size > 0) {
    size_t n = std::min(p.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, p.data(), n);
    buf[n] = '\0';
  }
  return static_cast<int32_t>(p.size());
}
PX_GUARD_END(0)
PELMARX_API void PELMARX_CALL px_set_time_separator(char separator) try {
  rt::timeSeparator() = separator;
}
PX_GUARD_END_VOID

PELMARX_API void PELMARX_CALL px_set_debug_sink(PxDebugSink sink, void* ctx) try {
  if (!sink) {
    rt::setDebugSink({});
    return;
  }
  // The text is copied into a NUL-terminated string that lives only for the sink call.
  rt::setDebugSink([sink, ctx](std::string_view text) {
    std::string s(text);
    sink(ctx, s.c_str());
  });
}
PX_GUARD_END_VOID

}  // extern "C"
