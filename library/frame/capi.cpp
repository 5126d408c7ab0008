// The runtime's part of the C interface: dynamic values, host objects and classes, error
// handling, conversion settings and debugger output. None of these is an entry into the
// library: they start nothing.
#include <cstring>
#include <unordered_set>

#include "include/pelmarx.h"
#include "library/frame/handles.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/debug.h"
#include "platform/runtime/error.h"
#include "platform/runtime/numtext.h"

struct PxValue {
  uint32_t magic;
  px::rt::Value value;
};

struct PxObject {
  uint32_t magic;
  PxObjectOps ops;
  void* self;
};

namespace px::frame {

namespace {

constexpr uint32_t kValueMagic = 0x50585641;   // "PXVA"
constexpr uint32_t kObjectMagic = 0x50584F42;  // "PXOB"

std::unordered_set<const void*>& liveValues() {
  static std::unordered_set<const void*> s;
  return s;
}
std::unordered_set<const void*>& liveObjects() {
  static std::unordered_set<const void*> s;
  return s;
}

const rt::Value kNil;

[[noreturn]] void foreign(const char* what, const char* operation) {
  rt::raiseError({rt::kErrArg, 1101, 0, "PXC", operation,
                  std::string("not a handle of this library: ") + what});
}

PxObjectOps copyOps(const PxObjectOps* ops) {
  PxObjectOps out;
  std::memset(&out, 0, sizeof out);
  if (!ops) return out;
  size_t n = ops->size;
  if (n == 0 || n > sizeof out) n = sizeof out;
  std::memcpy(&out, ops, n);
  out.size = sizeof out;
  return out;
}

// A table or article implemented by the host's callbacks.
class HostTable final : public table::Table {
 public:
  HostTable(const PxObjectOps& ops, void* self, PxObject* handle, bool owned)
      : ops_(ops), self_(self), handle_(handle), owned_(owned) {}
  ~HostTable() override {
    if (owned_) {
      close();
      if (ops_.release) ops_.release(self_);
    }
  }

  std::string text() override {
    if (!usable() || !ops_.text) return {};
    return rt::toText(takeHandle(ops_.text(self_)));
  }
  bool setOrder(std::string_view order) override {
    if (!usable() || !ops_.set_order) return false;
    return checked("SETORDER", ops_.set_order(self_, std::string(order).c_str()) != 0);
  }
  bool seek(std::string_view key) override {
    if (!usable() || !ops_.seek) return false;
    return checked("SEEK", ops_.seek(self_, std::string(key).c_str()) != 0);
  }
  bool locate(const std::function<bool()>& predicate) override {
    if (!usable() || !ops_.locate) return false;
    Predicate p{&predicate, false, {}};
    bool found = ops_.locate(self_, &Predicate::call, &p) != 0;
    if (p.failed) std::rethrow_exception(p.error);
    return checked("LOCATE", found);
  }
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
  bool lockFile() override {
    if (!usable() || !ops_.lock_file) return true;
    return checked("LOCK", ops_.lock_file(self_) != 0);
  }
  void unlockFile() override {
    if (usable() && ops_.unlock_file) ops_.unlock_file(self_);
  }
  void close() override {
    if (closed_ || !owned_) return;
    closed_ = true;
    if (ops_.close) ops_.close(self_);
  }

 private:
  struct Predicate {
    const std::function<bool()>* fn;
    bool failed;
    std::exception_ptr error;
    static int32_t PELMARX_CALL call(void* ctx) {
      auto* p = static_cast<Predicate*>(ctx);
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
    if (!ops_.last_error) return answer;
    PxError e{};
    if (ops_.last_error(self_, &e) == 0) return answer;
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
    noteFailure({kind, e.os_code, text() + ": " + operation + ": " + what});
    return false;
  }

  // A host object handle freed meanwhile is refused; an instance closed reads blank.
  bool usable() {
    if (closed_) return false;
    if (handle_ && !liveObjects().count(handle_)) foreign("host object", "host object");
    return true;
  }

  PxObjectOps ops_;
  void* self_;
  PxObject* handle_;
  bool owned_;
  bool closed_ = false;
};

}  // namespace

const rt::Value& valueOf(const PxValue* handle, const char* operation) {
  if (!handle) return kNil;
  if (!liveValues().count(handle)) foreign("value", operation);
  return handle->value;
}

PxValue* newHandle(rt::Value v) {
  auto* h = new PxValue{kValueMagic, std::move(v)};
  liveValues().insert(h);
  return h;
}

rt::Value takeHandle(PxValue* handle) {
  if (!handle) return {};
  if (!liveValues().count(handle)) {
    rt::reportError({rt::kErrArg, 1102, 0, "PXC", "host callback",
                     "a callback answered a value that is not a handle of this library"});
    return {};
  }
  rt::Value v = std::move(handle->value);
  liveValues().erase(handle);
  delete handle;
  return v;
}

std::shared_ptr<table::Table> hostObject(PxObject* object, const char* operation) {
  if (!object || !liveObjects().count(object)) foreign("host object", operation);
  return std::make_shared<HostTable>(object->ops, object->self, object, false);
}

table::TablePtr openHostInstance(const PxObjectOps& ops, void* self) {
  return std::make_unique<HostTable>(ops, self, nullptr, true);
}

namespace {

rt::Value deepCopy(const rt::Value& v) {
  if (!v.asArray()) return v;
  std::vector<rt::Value> items;
  for (const rt::Value& e : v.asArray()->items())
    items.push_back(deepCopy(e));
  return rt::Value::array(std::move(items));
}

rt::Array& mutableArray(PxValue* array, const char* op) {
  const rt::Value& v = valueOf(array, op);
  if (!v.asArray()) rt::raiseError({rt::kErrArg, 1103, 0, "PXC", op, "the value is not an array"});
  return *v.asArray();
}

// Reader guard: a foreign handle is reported, and the reader answers its blank.
template <typename R, typename F>
R read(const PxValue* v, const char* op, R blank, F&& f) {
  return rt::guarded(op, blank, [&]() -> R { return f(valueOf(v, op)); });
}

}  // namespace

}  // namespace px::frame

using px::frame::newHandle;
using px::frame::valueOf;
namespace rt = px::rt;

extern "C" {

PELMARX_API PxValue* PELMARX_CALL px_value_nil(void) {
  return newHandle({});
}
PELMARX_API PxValue* PELMARX_CALL px_value_integer(int64_t n) {
  return newHandle(rt::Value::integer(n));
}
PELMARX_API PxValue* PELMARX_CALL px_value_float(double x) {
  return newHandle(rt::Value::number(x));
}
PELMARX_API PxValue* PELMARX_CALL px_value_logic(int32_t b) {
  return newHandle(rt::Value::logic(b != 0));
}
PELMARX_API PxValue* PELMARX_CALL px_value_date(int32_t year, int32_t month, int32_t day) {
  if (year == 0 && month == 0 && day == 0) return newHandle(rt::Value::date({}));
  rt::Date d = rt::Date::fromYmd(year, month, day);
  if (d.empty()) rt::reportError({rt::kErrArg, 1104, 0, "PXC", "px_value_date", "not a date"});
  return newHandle(rt::Value::date(d));
}
PELMARX_API PxValue* PELMARX_CALL px_value_string(const char* bytes, int32_t len) {
  if (!bytes) return newHandle(rt::Value::string({}));
  if (len == -1) return newHandle(rt::Value::string(bytes));
  if (len < 0 || std::memchr(bytes, '\0', static_cast<size_t>(len)) != nullptr) {
    rt::reportError(
        {rt::kErrArg, 1105, 0, "PXC", "px_value_string", "the length does not match the text"});
    return newHandle(rt::Value::string({}));
  }
  return newHandle(rt::Value::string(std::string(bytes, static_cast<size_t>(len))));
}
PELMARX_API PxValue* PELMARX_CALL px_value_symbol(const char* name) {
  return newHandle(rt::Value::symbol(name ? name : ""));
}
PELMARX_API PxValue* PELMARX_CALL px_value_pointer(void* p) {
  return newHandle(rt::Value::pointer(p));
}
PELMARX_API PxValue* PELMARX_CALL px_value_array(int32_t n) {
  if (n < 0) n = 0;
  return newHandle(rt::Value::array(std::vector<rt::Value>(static_cast<size_t>(n))));
}
PELMARX_API PxValue* PELMARX_CALL px_value_object(PxObject* object) {
  return rt::guarded("px_value_object", static_cast<PxValue*>(nullptr), [&] {
    return newHandle(rt::Value::object(px::frame::hostObject(object, "px_value_object")));
  });
}
PELMARX_API PxValue* PELMARX_CALL px_value_copy(const PxValue* v) {
  return rt::guarded("px_value_copy", static_cast<PxValue*>(nullptr),
                     [&] { return newHandle(px::frame::deepCopy(valueOf(v, "px_value_copy"))); });
}
PELMARX_API void PELMARX_CALL px_value_free(PxValue* v) {
  if (!v) return;
  if (!px::frame::liveValues().count(v)) {
    rt::reportError(
        {rt::kErrArg, 1101, 0, "PXC", "px_value_free", "not a handle of this library: value"});
    return;
  }
  px::frame::liveValues().erase(v);
  delete v;
}

PELMARX_API int32_t PELMARX_CALL px_value_type(const PxValue* v) {
  return px::frame::read(v, "px_value_type", 0,
                         [](const rt::Value& x) { return static_cast<int32_t>(x.type()); });
}
PELMARX_API int64_t PELMARX_CALL px_value_get_integer(const PxValue* v) {
  return px::frame::read(v, "px_value_get_integer", int64_t{0},
                         [](const rt::Value& x) { return x.asInteger(); });
}
PELMARX_API double PELMARX_CALL px_value_get_float(const PxValue* v) {
  return px::frame::read(v, "px_value_get_float", 0.0,
                         [](const rt::Value& x) { return x.asNumber(); });
}
PELMARX_API int32_t PELMARX_CALL px_value_get_logic(const PxValue* v) {
  return px::frame::read(v, "px_value_get_logic", 0,
                         [](const rt::Value& x) { return x.asLogic() ? 1 : 0; });
}
PELMARX_API int32_t PELMARX_CALL px_value_get_date(const PxValue* v) {
  return px::frame::read(v, "px_value_get_date", 0,
                         [](const rt::Value& x) { return x.asDate().ymd(); });
}
PELMARX_API const char* PELMARX_CALL px_value_get_string(const PxValue* v, int32_t* len) {
  const std::string* s =
      px::frame::read(v, "px_value_get_string", static_cast<const std::string*>(nullptr),
                      [](const rt::Value& x) { return &x.asString(); });
  if (len) *len = s ? static_cast<int32_t>(s->size()) : 0;
  return s ? s->c_str() : "";
}
PELMARX_API void* PELMARX_CALL px_value_get_pointer(const PxValue* v) {
  return px::frame::read(v, "px_value_get_pointer", static_cast<void*>(nullptr),
                         [](const rt::Value& x) { return x.asPointer(); });
}
PELMARX_API int32_t PELMARX_CALL px_array_len(const PxValue* array) {
  return px::frame::read(array, "px_array_len", 0, [](const rt::Value& x) {
    return x.asArray() ? static_cast<int32_t>(x.asArray()->size()) : 0;
  });
}
PELMARX_API PxValue* PELMARX_CALL px_array_get(const PxValue* array, int32_t index) {
  return rt::guarded("px_array_get", static_cast<PxValue*>(nullptr), [&]() -> PxValue* {
    const rt::Value& v = valueOf(array, "px_array_get");
    if (!v.asArray())
      rt::raiseError({rt::kErrArg, 1103, 0, "PXC", "px_array_get", "the value is not an array"});
    if (index < 1) rt::raiseBoundError(0, v.asArray()->size());
    return newHandle(v.asArray()->at(static_cast<size_t>(index)));
  });
}
PELMARX_API void PELMARX_CALL px_array_set(PxValue* array, int32_t index, const PxValue* item) {
  rt::guardedVoid("px_array_set", [&] {
    rt::Array& a = px::frame::mutableArray(array, "px_array_set");
    rt::Value v = valueOf(item, "px_array_set");
    if (index < 1) rt::raiseBoundError(0, a.size());
    a.set(static_cast<size_t>(index), std::move(v));
  });
}
PELMARX_API void PELMARX_CALL px_array_push(PxValue* array, const PxValue* item) {
  rt::guardedVoid("px_array_push", [&] {
    rt::Array& a = px::frame::mutableArray(array, "px_array_push");
    a.push(valueOf(item, "px_array_push"));
  });
}

PELMARX_API PxObject* PELMARX_CALL px_object_new(const PxObjectOps* ops, void* self) {
  auto* o = new PxObject{px::frame::kObjectMagic, px::frame::copyOps(ops), self};
  px::frame::liveObjects().insert(o);
  return o;
}
PELMARX_API void PELMARX_CALL px_object_free(PxObject* object) {
  if (!object) return;
  if (!px::frame::liveObjects().count(object)) {
    rt::reportError({rt::kErrArg, 1101, 0, "PXC", "px_object_free",
                     "not a handle of this library: host object"});
    return;
  }
  px::frame::liveObjects().erase(object);
  delete object;
}

PELMARX_API void PELMARX_CALL px_register_table_class(const char* name, PxTableOpen open,
                                                      const PxObjectOps* ops, void* class_ctx) {
  rt::guardedVoid("px_register_table_class", [&] {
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
PELMARX_API void PELMARX_CALL px_unregister_table_class(const char* name) {
  if (name) px::table::unregisterClass(name);
}

PELMARX_API void PELMARX_CALL px_set_error_handler(PxErrorHandler handler, void* ctx) {
  if (!handler) {
    rt::setErrorHandler({});
    return;
  }
  rt::setErrorHandler([handler, ctx](const rt::ErrorInfo& e) {
    PxError err{e.genCode,           e.subCode,           e.osCode,
                e.subsystem.c_str(), e.operation.c_str(), e.description.c_str()};
    handler(ctx, &err);
  });
}
PELMARX_API int32_t PELMARX_CALL px_error_handler_installed(void) {
  return rt::errorHandlerInstalled() ? 1 : 0;
}

PELMARX_API void PELMARX_CALL px_set_decimals(int32_t decimals) {
  rt::numberSettings().decimals = decimals < 0 ? 0 : decimals > 99 ? 99 : decimals;
}
PELMARX_API int32_t PELMARX_CALL px_get_decimals(void) {
  return rt::numberSettings().decimals;
}
PELMARX_API void PELMARX_CALL px_set_integer_digits(int32_t digits) {
  rt::numberSettings().integerDigits = digits < 1 ? 1 : digits > 99 ? 99 : digits;
}
PELMARX_API int32_t PELMARX_CALL px_get_integer_digits(void) {
  return rt::numberSettings().integerDigits;
}
PELMARX_API void PELMARX_CALL px_set_decimal_separator(char separator) {
  rt::numberSettings().decimalSeparator = separator;
}
PELMARX_API char PELMARX_CALL px_get_decimal_separator(void) {
  return rt::numberSettings().decimalSeparator;
}
PELMARX_API void PELMARX_CALL px_set_date_format(const char* pattern) {
  rt::DateFormat f;
  if (!pattern || !rt::parseDateFormat(pattern, f)) {
    rt::reportError({rt::kErrArg, 1107, 0, "PXC", "px_set_date_format",
                     "not a date format: " + std::string(pattern ? pattern : "(null)")});
    return;
  }
  rt::dateFormat() = f;
}
PELMARX_API int32_t PELMARX_CALL px_get_date_format(char* buf, int32_t size) {
  std::string p = rt::dateFormatPattern(rt::dateFormat());
  if (buf && size > 0) {
    size_t n = std::min(p.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, p.data(), n);
    buf[n] = '\0';
  }
  return static_cast<int32_t>(p.size());
}
PELMARX_API void PELMARX_CALL px_set_time_separator(char separator) {
  rt::timeSeparator() = separator;
}

PELMARX_API void PELMARX_CALL px_set_debug_sink(PxDebugSink sink, void* ctx) {
  if (!sink) {
    rt::setDebugSink({});
    return;
  }
  rt::setDebugSink([sink, ctx](std::string_view text) {
    std::string s(text);
    sink(ctx, s.c_str());
  });
}

}  // extern "C"
