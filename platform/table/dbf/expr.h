// Key and FOR expressions of the index tags: a small evaluator over a record buffer for
// the subset that real tables use (field names, string/number/logic literals, +, -,
// comparisons, .AND./.OR./.NOT. and the functions UPPER, LOWER, LEFT, RIGHT, SUBSTR, STR,
// DTOS, PADR, PADL, TRIM, RTRIM, LTRIM, ALLTRIM, VAL, DELETED, RECNO). An expression that
// names an unknown field or function fails to compile (ExprError).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/dbf/field.h"

namespace px::table::dbf {

class ExprError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of an expression. Dates are Julian day numbers (0 = empty); date-times add the
// fraction of the day.
struct EValue {
  enum Kind : uint8_t { Str, Num, Int, Date, DateTime, Logic } kind = Str;
  std::string s;
  double n = 0;
  bool b = false;
};

// The value of a field of a record, as expressions see it (its decoded bytes).
EValue fieldValue(const Field& f, const uint8_t* record);

class Expr {
 public:
  virtual ~Expr() = default;
  virtual EValue eval(const uint8_t* record, uint32_t recno) const = 0;
};
using ExprPtr = std::unique_ptr<Expr>;

// Compiles text against the fields of a table; throws ExprError. A field may be written
// FIELD->NAME, _FIELD->NAME or, with the table's alias (case-insensitive), ALIAS->NAME;
// another alias and memory variables (M->NAME) are refused.
ExprPtr compileExpr(std::string_view text, const std::vector<Field>& fields,
                    std::string_view alias = {});

// The key bytes of a value for a tag of keyLen bytes: character keys blank-padded, numbers,
// dates and date-times as sortable 8-byte doubles, integers as 4-byte offset integers,
// logic values 'T'/'F'. Throws ExprError when the value does not fit the tag.
std::string encodeKey(const EValue& v, size_t keyLen);
std::string encodeDouble(double x);

}  // namespace px::table::dbf
