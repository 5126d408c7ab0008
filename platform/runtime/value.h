// Dynamic values of the runtime: a value carries one of eleven type tags. Arrays are
// shared, indexed from 1, and an out-of-bound read goes to the runtime's error handling.
// Values are not thread-safe; the library uses them on its caller's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace px::rt {

enum class Type : uint8_t {
  Nil = 0,
  Integer = 1,
  Date = 2,
  Float = 3,
  Array = 4,
  Object = 5,
  String = 6,
  Logic = 7,
  CodeBlock = 8,
  Symbol = 9,
  Pointer = 10,
};

// A date as its Julian day number; 0 is the empty date.
struct Date {
  int32_t julian = 0;
  bool empty() const { return julian == 0; }
  static Date fromYmd(int year, int month, int day);  // empty date when impossible
  void toYmd(int& year, int& month, int& day) const;  // 0,0,0 for the empty date
  int32_t ymd() const;                                // year*10000+month*100+day, or 0
  bool operator==(const Date&) const = default;
};

// Base of every object a value can refer to: host tables, articles, our own tables.
class Object {
 public:
  virtual ~Object() = default;
  // The object's text form (for a table: its name in capitals).
  virtual std::string text() = 0;
};

class Value;
class Array;
using ArrayRef = std::shared_ptr<Array>;
using ObjectRef = std::shared_ptr<Object>;
using CodeBlock = std::shared_ptr<std::function<Value(const std::vector<Value>&)>>;

struct Symbol {
  std::string name;
};

class Value {
 public:
  Value() = default;
  static Value integer(int64_t n) { return Value(Rep(std::in_place_index<1>, n)); }
  static Value date(Date d) { return Value(Rep(std::in_place_index<2>, d)); }
  static Value number(double x) { return Value(Rep(std::in_place_index<3>, x)); }
  static Value array(ArrayRef a);
  static Value array(std::vector<Value> items);
  static Value object(ObjectRef o) { return Value(Rep(std::in_place_index<5>, std::move(o))); }
  static Value string(std::string s) { return Value(Rep(std::in_place_index<6>, std::move(s))); }
  static Value logic(bool b) { return Value(Rep(std::in_place_index<7>, b)); }
  static Value codeBlock(CodeBlock c) { return Value(Rep(std::in_place_index<8>, std::move(c))); }
  static Value symbol(std::string s) { return Value(Rep(std::in_place_index<9>, Symbol{s})); }
  static Value pointer(void* p) { return Value(Rep(std::in_place_index<10>, p)); }

  Type type() const { return static_cast<Type>(rep_.index()); }
  bool isNil() const { return type() == Type::Nil; }
  bool isNumeric() const { return type() == Type::Integer || type() == Type::Float; }
  bool isString() const { return type() == Type::String; }
  bool isLogic() const { return type() == Type::Logic; }

  // Typed reads: the blank of the type when the value holds another type.
  int64_t asInteger() const;  // floats truncated toward zero, saturated
  double asNumber() const;
  bool asLogic() const;
  const std::string& asString() const;  // also a symbol's name
  Date asDate() const;
  const ArrayRef& asArray() const;  // null when not an array
  const ObjectRef& asObject() const;
  void* asPointer() const;
  const CodeBlock& asCodeBlock() const;

 private:
  using Rep = std::variant<std::monostate, int64_t, Date, double, ArrayRef, ObjectRef, std::string,
                           bool, CodeBlock, Symbol, void*>;
  explicit Value(Rep r) : rep_(std::move(r)) {}
  Rep rep_;
};

// An array of values indexed from 1.
class Array {
 public:
  Array() = default;
  explicit Array(std::vector<Value> items) : items_(std::move(items)) {}
  size_t size() const { return items_.size(); }
  // Element i (1-based); out of bounds raises the array-bound error.
  const Value& at(size_t i) const;
  void set(size_t i, Value v);  // out of bounds raises the array-bound error
  void push(Value v) { items_.push_back(std::move(v)); }
  const std::vector<Value>& items() const { return items_; }

 private:
  std::vector<Value> items_;
};

// The name of a type as the runtime shows it ("C", "N", "D", "L", "A", "O", "U", ...).
const char* typeName(Type t);

}  // namespace px::rt
