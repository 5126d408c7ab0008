/*
 * Compiles the text of a tag's key or FOR expression into a tree of Expr nodes and evaluates that
 * tree against a raw record buffer. A Lexer splits the text into tokens, and the Parser consumes
 * them one at a time through cur_ by recursive descent. It builds Literal, FieldRef, Unary, Binary
 * and Call nodes, resolving every field and function name at compile time. Evaluation calls eval
 * on the root, which pulls EValues up from the leaves. encodeKey then turns the result into
 * fixed-width bytes whose bytewise order matches value order.
 */
#include "platform/table/dbf/expr.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/runtime/numtext.h"
#include "platform/runtime/value.h"

namespace px::table::dbf {

namespace {

// Numbers and dates become text without the C library's locale: a host whose numeric
// locale has a decimal comma must not change the keys.
std::string dtos(double jd) {
  // A Julian number in [0, 1) is the empty date and gives eight blanks rather than a calendar
  // date.
  if (jd >= 0 && jd < 1) return std::string(8, ' ');  // the empty date
  static const double first = rt::Date::fromYmd(1, 1, 1).julian;
  static const double last = rt::Date::fromYmd(9999, 12, 31).julian + 1;
  // The bounds are computed once on first call and span years 1 through 9999; last is one day past
  // 31 December 9999 so a fraction of that day passes. The negated test also rejects a NaN.
  if (!(jd >= first && jd < last)) throw ExprError("date out of range");
  // The floor drops a date-time's fraction of the day.
  rt::Date d{static_cast<int32_t>(std::floor(jd))};
  char buf[8];
  auto r = std::to_chars(buf, buf + sizeof buf, d.ymd());
  std::string s(buf, r.ptr);
  // to_chars writes no leading zeros, so a year below 1000 comes out shorter than eight characters
  // and zeros fill the front, as in 00030705.
  return std::string(8 - s.size(), '0') + s;  // years before 1000
}

// STR(x, len, dec): right-aligned in len characters; stars when it does not fit.
std::string strOf(double x, int len, int dec) {
  // len is clamped to 1..255 and dec to 0..len-2, keeping room for a digit and the point:
  // STR(x,3,2) writes one decimal and STR(x,2,1) none.
  if (len < 1) len = 1;
  if (len > 255) len = 255;
  if (dec < 0) dec = 0;
  if (dec > len - 2) dec = len > 2 ? len - 2 : 0;
  std::string stars(static_cast<size_t>(len), '*');
  if (!std::isfinite(x)) return stars;
  char buf[600];  // sign, 309 integer digits, point, 253 decimals
  // Fixed notation rounds to dec places without any locale, so 0.126 at two decimals is 0.13 and
  // 12.5 at none is 12.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, dec);
  // A result longer than len becomes len stars instead of being cut.
  if (r.ec != std::errc{} || r.ptr - buf > len) return stars;
  // Blanks go in front up to len, so 12.50 in six characters is " 12.50".
  return std::string(static_cast<size_t>(len - (r.ptr - buf)), ' ') + std::string(buf, r.ptr);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
// Only ASCII letters and the underscore start a name; any other byte outside the recognised
// symbols is rejected by the lexer.
bool isAlpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isAlnum(char c) {
  return isAlpha(c) || isDigit(c);
}

// ---- tokens

enum class Tok {
  // End is also the default kind, returned once the text is used up.
  End,
  Num,
  Str,
  Ident,
  LParen,
  RParen,
  Comma,
  // Op carries its symbol in Token::text: + - # = == != <> < <= > >=.
  Op,
  And,
  Or,
  Not,
  True,
  False,
  Arrow  // the -> between an alias and a field
};

// text holds a string's body, an identifier's upper-cased name or an Op's symbol; num holds a
// Num's value; keyword tokens use neither.
struct Token {
  Tok t = Tok::End;
  std::string text;
  double num = 0;
};

// Hands out one token per next() call, skipping spaces and tabs. s_ is a view, so the text must
// outlive the Lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}
  Token next() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t'))
      ++pos_;
    Token k;
    if (pos_ >= s_.size()) return k;
    char c = s_[pos_];
    // A string runs to the next matching delimiter with no escapes, so a quote cannot appear
    // inside a string opened by the same quote and a [ ] string ends at the first ].
    if (c == '"' || c == '\'' || c == '[') {
      char close = c == '[' ? ']' : c;
      size_t e = s_.find(close, pos_ + 1);
      if (e == std::string_view::npos) throw ExprError("unterminated string");
      k.t = Tok::Str;
      k.text = std::string(s_.substr(pos_ + 1, e - pos_ - 1));
      pos_ = e + 1;
      return k;
    }
    if (c == '.') {
      // .AND. .OR. .NOT. .T. .F. or a number such as .5
      size_t e = s_.find('.', pos_ + 1);
      // A dot word counts only when the letters between two dots form a keyword, in any case; .Y.
      // and .N. also mean true and false. Anything else falls through to be read as a number.
      if (e != std::string_view::npos && e > pos_ + 1) {
        std::string w = rt::upper(s_.substr(pos_ + 1, e - pos_ - 1));
        Tok t = Tok::End;
        if (w == "AND") t = Tok::And;
        if (w == "OR") t = Tok::Or;
        if (w == "NOT") t = Tok::Not;
        if (w == "T" || w == "Y") t = Tok::True;
        if (w == "F" || w == "N") t = Tok::False;
        if (t != Tok::End) {
          pos_ = e + 1;
          k.t = t;
          return k;
        }
      }
    }
    // A number is a run of digits and dots with no sign or exponent: a sign is a separate Op
    // token, and an exponent needs VAL.
    if (isDigit(c) || c == '.') {
      size_t b = pos_;
      while (pos_ < s_.size() && (isDigit(s_[pos_]) || s_[pos_] == '.'))
        ++pos_;
      k.t = Tok::Num;
      k.num = parseNumber(s_.substr(b, pos_ - b));
      return k;
    }
    if (isAlpha(c)) {
      size_t b = pos_;
      while (pos_ < s_.size() && isAlnum(s_[pos_]))
        ++pos_;
      k.t = Tok::Ident;
      // Names are upper-cased here, so NAME, name and Name all reach the parser as NAME.
      k.text = rt::upper(s_.substr(b, pos_ - b));
      return k;
    }
    // The position moves past the character before the switch, so the two-character checks below
    // look at the one after it.
    ++pos_;
    switch (c) {
      case '(':
        k.t = Tok::LParen;
        return k;
      case ')':
        k.t = Tok::RParen;
        return k;
      case ',':
        k.t = Tok::Comma;
        return k;
      case '!':
        // '!' alone is .NOT.; followed by '=' it is the not-equal operator.
        if (pos_ < s_.size() && s_[pos_] == '=') {
          ++pos_;
          k.t = Tok::Op;
          k.text = "!=";
          return k;
        }
        k.t = Tok::Not;
        return k;
      case '-':
        // '->' is the alias arrow only when written without a space; '- >' lexes as minus then
        // greater-than.
        if (pos_ < s_.size() && s_[pos_] == '>') {
          ++pos_;
          k.t = Tok::Arrow;
          return k;
        }
        [[fallthrough]];
      case '+':
      case '#':
        k.t = Tok::Op;
        k.text = std::string(1, c);
        return k;
      case '=':
      case '<':
      case '>': {
        k.t = Tok::Op;
        k.text = std::string(1, c);
        // A second character joins only for ==, <=, >= and <>, so =< or >< lex as two operators.
        if (pos_ < s_.size() && (s_[pos_] == '=' || (c == '<' && s_[pos_] == '>'))) {
          k.text += s_[pos_];
          ++pos_;
        }
        return k;
      }
      default:
        // Any other character, such as * or /, is rejected.
        throw ExprError(std::string("unexpected character '") + c + "'");
    }
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

// ---- nodes

using Args = std::vector<ExprPtr>;

// A constant; eval returns the stored value whatever the record.
class Literal final : public Expr {
 public:
  explicit Literal(EValue v) : v_(std::move(v)) {}
  EValue eval(const uint8_t*, uint32_t) const override { return v_; }

 private:
  EValue v_;
};

// Holds its own copy of the Field, so the node does not depend on the vector it was compiled
// against. Each eval decodes the field from the record afresh.
class FieldRef final : public Expr {
 public:
  explicit FieldRef(Field f) : f_(std::move(f)) {}
  EValue eval(const uint8_t* rec, uint32_t) const override { return fieldValue(f_, rec); }

 private:
  Field f_;
};

// Accepts every kind but text and logic, so dates, date-times and integers take part in arithmetic
// as their stored number.
double num(const EValue& v) {
  if (v.kind == EValue::Str) throw ExprError("a number was expected");
  if (v.kind == EValue::Logic) throw ExprError("a number was expected");
  return v.n;
}
const std::string& text(const EValue& v) {
  if (v.kind != EValue::Str) throw ExprError("a text was expected");
  return v.s;
}
EValue mkStr(std::string s) {
  EValue v;
  v.kind = EValue::Str;
  v.s = std::move(s);
  return v;
}
EValue mkNum(double x, EValue::Kind k = EValue::Num) {
  EValue v;
  v.kind = k;
  v.n = x;
  return v;
}
EValue mkLogic(bool b) {
  EValue v;
  v.kind = EValue::Logic;
  v.b = b;
  return v;
}

// Returns the sign of a against b. If either side is text, both must be. Without exact, a shorter
// right string is compared only over its length, so "AUDIO" = "AUD" is equal and any text equals
// "". Logic values put false before true; other kinds compare as numbers.
int compareValues(const EValue& a, const EValue& b, bool exact) {
  if (a.kind == EValue::Str || b.kind == EValue::Str) {
    const std::string& x = text(a);
    const std::string& y = text(b);
    if (!exact && y.size() < x.size()) {
      // memcmp gives any sign-carrying int, not -1/0/1; callers test only the sign.
      int c = std::memcmp(x.data(), y.data(), y.size());
      return c;
    }
    return x.compare(y) < 0 ? -1 : (x.compare(y) > 0 ? 1 : 0);
  }
  if (a.kind == EValue::Logic || b.kind == EValue::Logic) {
    if (a.kind != b.kind) throw ExprError("a logic value was expected");
    return int(a.b) - int(b.b);
  }
  double x = num(a), y = num(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Two operands joined by op_; every comparison operator goes through compareValues, with exact
// matching only for ==.
class Binary final : public Expr {
 public:
  Binary(std::string op, ExprPtr l, ExprPtr r)
      : op_(std::move(op)), l_(std::move(l)), r_(std::move(r)) {}
  EValue eval(const uint8_t* rec, uint32_t n) const override {
    EValue a = l_->eval(rec, n);
    // The right side is evaluated only when the left does not decide. A left side that is not
    // logic counts as false rather than throwing, while the right side must be logic.
    if (op_ == "AND") return mkLogic(a.kind == EValue::Logic && a.b && logic(r_->eval(rec, n)));
    if (op_ == "OR") return mkLogic((a.kind == EValue::Logic && a.b) || logic(r_->eval(rec, n)));
    EValue b = r_->eval(rec, n);
    if (op_ == "+") {
      if (a.kind == EValue::Str) return mkStr(a.s + text(b));
      // Adding a number to a Date or DateTime keeps the left kind, so day+1 is still a date for
      // DTOS and key encoding.
      if (a.kind == EValue::Date || a.kind == EValue::DateTime) return mkNum(a.n + num(b), a.kind);
      return mkNum(num(a) + num(b));
    }
    if (op_ == "-") {
      if (a.kind == EValue::Str) {  // trailing blanks of the left move to the end
        // Example: "ab  " - "cd" gives "abcd  ", the same length as plain concatenation.
        std::string l(rt::trimRight(a.s));
        std::string r = l + text(b);
        return mkStr(rt::padRight(r, a.s.size() + b.s.size()));
      }
      // Only a Date minus a non-date stays a Date; Date minus Date gives the number of days
      // between them.
      if (a.kind == EValue::Date && b.kind != EValue::Date) return mkNum(a.n - num(b), a.kind);
      return mkNum(num(a) - num(b));
    }
    // Only comparisons remain here, since the parser builds Binary just for AND, OR, +, - and
    // comparison symbols.
    int c = compareValues(a, b, op_ == "==");
    if (op_ == "=" || op_ == "==") return mkLogic(c == 0);
    if (op_ == "!=" || op_ == "#" || op_ == "<>") return mkLogic(c != 0);
    if (op_ == "<") return mkLogic(c < 0);
    if (op_ == ">") return mkLogic(c > 0);
    if (op_ == "<=") return mkLogic(c <= 0);
    return mkLogic(c >= 0);  // >=
  }
  // Shared with Unary for .NOT.; anything but a logic value throws.
  static bool logic(const EValue& v) {
    if (v.kind != EValue::Logic) throw ExprError("a logic value was expected");
    return v.b;
  }

 private:
  std::string op_;
  ExprPtr l_, r_;
};

// Either .NOT. ('!') or numeric minus. Minus yields a plain Num, so a negated date loses its kind.
class Unary final : public Expr {
 public:
  Unary(char op, ExprPtr e) : op_(op), e_(std::move(e)) {}
  EValue eval(const uint8_t* rec, uint32_t n) const override {
    EValue v = e_->eval(rec, n);
    if (op_ == '!') return mkLogic(!Binary::logic(v));
    return mkNum(-num(v));
  }

 private:
  char op_;
  ExprPtr e_;
};

class Call final : public Expr {
 public:
  Call(std::string name, Args args) : name_(std::move(name)), args_(std::move(args)) {}
  // Arguments are evaluated first, left to right. Arity was already checked against kFunctions at
  // compile time, so each index read below exists.
  EValue eval(const uint8_t* rec, uint32_t n) const override {
    std::vector<EValue> a;
    a.reserve(args_.size());
    for (auto& e : args_)
      a.push_back(e->eval(rec, n));
    // Turns a numeric argument into a length or position. NaN, zero and negatives give 0,
    // fractions are truncated and values over 65535 are capped, so 2.9 gives 2.
    auto count = [&](size_t i) -> size_t {
      double x = num(a.at(i));
      return !(x > 0) ? 0 : x > 65535 ? 65535 : static_cast<size_t>(x);
    };
    const std::string& f = name_;
    if (f == "UPPER") return mkStr(rt::upper(text(a[0])));
    if (f == "LOWER") return mkStr(rt::lower(text(a[0])));
    if (f == "TRIM" || f == "RTRIM") return mkStr(std::string(rt::trimRight(text(a[0]))));
    if (f == "LTRIM") return mkStr(std::string(rt::trimLeft(text(a[0]))));
    if (f == "ALLTRIM") return mkStr(std::string(rt::trimBlanks(text(a[0]))));
    if (f == "LEFT") return mkStr(text(a[0]).substr(0, count(1)));
    if (f == "RIGHT") {
      const std::string& s = text(a[0]);
      size_t k = std::min(count(1), s.size());
      return mkStr(s.substr(s.size() - k));
    }
    if (f == "SUBSTR") {
      const std::string& s = text(a[0]);
      // Positions count from 1. A start of 0 or past the end gives an empty string, and with no
      // length the result runs to the end, so SUBSTR("Audio ",2,2) is "ud".
      size_t start = count(1);
      if (start == 0 || start > s.size()) return mkStr("");
      size_t len = a.size() > 2 ? count(2) : std::string::npos;
      return mkStr(s.substr(start - 1, len));
    }
    if (f == "PADR" || f == "PADL") {
      // A number becomes text through the runtime's toText before padding.
      std::string s = a[0].kind == EValue::Str ? a[0].s : rt::toText(rt::Value::number(num(a[0])));
      size_t len = count(1);
      // The fill is the first character of the third argument, which must be text; an empty fill
      // string means a blank.
      char fill = a.size() > 2 && !text(a[2]).empty() ? a[2].s[0] : ' ';
      // A value that is too long is cut: PADR keeps its leftmost len characters, PADL its
      // rightmost.
      if (s.size() >= len) return mkStr(f == "PADR" ? s.substr(0, len) : s.substr(s.size() - len));
      std::string pad(len - s.size(), fill);
      return mkStr(f == "PADR" ? s + pad : pad + s);
    }
    if (f == "STR") {
      // The defaults are length 10 and no decimals; count caps at 65535 and strOf then narrows to
      // 255.
      int len = a.size() > 1 ? static_cast<int>(count(1)) : 10;
      int dec = a.size() > 2 ? static_cast<int>(count(2)) : 0;
      return mkStr(strOf(num(a[0]), len, dec));
    }
    if (f == "DTOS") {
      if (a[0].kind != EValue::Date && a[0].kind != EValue::DateTime)
        throw ExprError("DTOS needs a date");
      return mkStr(dtos(a[0].n));
    }
    if (f == "VAL") return mkNum(parseNumber(text(a[0])));
    // A record's first byte is its deletion flag, and '*' marks it deleted.
    if (f == "DELETED") return mkLogic(rec[0] == '*');
    // The record number is whatever the caller passes to eval, not read from the buffer.
    if (f == "RECNO") return mkNum(n);
    throw ExprError("unknown function " + f);
  }

 private:
  std::string name_;
  Args args_;
};

// The functions the parser accepts, each with its allowed argument counts; a name handled in Call
// but missing here cannot be compiled.
struct FunctionArity {
  const char* name;
  size_t min, max;
};
constexpr FunctionArity kFunctions[] = {
    {"UPPER", 1, 1},  {"LOWER", 1, 1},   {"TRIM", 1, 1},    {"RTRIM", 1, 1},
    {"LTRIM", 1, 1},  {"ALLTRIM", 1, 1}, {"LEFT", 2, 2},    {"RIGHT", 2, 2},
    {"SUBSTR", 2, 3}, {"PADR", 2, 3},    {"PADL", 2, 3},    {"STR", 1, 3},
    {"DTOS", 1, 1},   {"VAL", 1, 1},     {"DELETED", 0, 0}, {"RECNO", 0, 0},
};

// Recursive descent, loosest binding first: .OR., .AND., .NOT., one comparison, + and -, a unary
// sign, then primaries. cur_ holds the next unconsumed token and is loaded by the constructor.
class Parser {
 public:
  Parser(std::string_view s, const std::vector<Field>& fields, std::string alias)
      : lex_(s), fields_(fields), alias_(std::move(alias)) {
    advance();
  }
  ExprPtr parseAll() {
    ExprPtr e = parseOr();
    if (cur_.t != Tok::End) throw ExprError("unexpected text after the expression");
    return e;
  }

 private:
  void advance() {
    // Every token read counts, so text of more than 4096 tokens is refused.
    if (++tokens_ > 4096) throw ExprError("expression too long");
    cur_ = lex_.next();
  }
  void enter() {
    // depth_ rises at each parseOr (each parenthesis or function argument), each .NOT. and each
    // unary sign, and falls on the way back. This caps their nesting at 64.
    if (++depth_ > 64) throw ExprError("expression nested too deeply");
  }
  ExprPtr parseOr() {
    enter();
    ExprPtr l = parseAnd();
    while (cur_.t == Tok::Or) {
      advance();
      l = std::make_unique<Binary>("OR", std::move(l), parseAnd());
    }
    --depth_;
    return l;
  }
  ExprPtr parseAnd() {
    ExprPtr l = parseNot();
    while (cur_.t == Tok::And) {
      advance();
      l = std::make_unique<Binary>("AND", std::move(l), parseNot());
    }
    return l;
  }
  ExprPtr parseNot() {
    if (cur_.t == Tok::Not) {
      advance();
      enter();
      ExprPtr e = std::make_unique<Unary>('!', parseNot());
      --depth_;
      return e;
    }
    return parseCmp();
  }
  ExprPtr parseCmp() {
    ExprPtr l = parseAdd();
    // Any Op but + and - is a comparison. Only one is taken, so in a<b<c the second < stays
    // unconsumed and parseAll rejects it.
    if (cur_.t == Tok::Op && cur_.text != "+" && cur_.text != "-") {
      std::string op = cur_.text;
      advance();
      l = std::make_unique<Binary>(op, std::move(l), parseAdd());
    }
    return l;
  }
  ExprPtr parseAdd() {
    ExprPtr l = parseUnary();
    while (cur_.t == Tok::Op && (cur_.text == "+" || cur_.text == "-")) {
      std::string op = cur_.text;
      advance();
      l = std::make_unique<Binary>(op, std::move(l), parseUnary());
    }
    return l;
  }
  ExprPtr parseUnary() {
    // A leading + is dropped, so +"x" stays text; - becomes a Unary, and signs may repeat, as in
    // --1.
    if (cur_.t == Tok::Op && (cur_.text == "-" || cur_.text == "+")) {
      bool neg = cur_.text == "-";
      advance();
      enter();
      ExprPtr e = parseUnary();
      --depth_;
      return neg ? std::make_unique<Unary>('-', std::move(e)) : std::move(e);
    }
    return parsePrimary();
  }
  ExprPtr parsePrimary() {
    Token t = cur_;
    switch (t.t) {
      case Tok::Num:
        advance();
        return std::make_unique<Literal>(mkNum(t.num));
      case Tok::Str:
        advance();
        return std::make_unique<Literal>(mkStr(t.text));
      case Tok::True:
      case Tok::False:
        advance();
        return std::make_unique<Literal>(mkLogic(t.t == Tok::True));
      case Tok::LParen: {
        advance();
        ExprPtr e = parseOr();
        expect(Tok::RParen, "')'");
        return e;
      }
      case Tok::Ident: {
        advance();
        // An identifier followed by ( is a call, one followed by -> is an alias, and anything else
        // is a field of this table.
        if (cur_.t == Tok::LParen) {
          advance();
          Args args;
          if (cur_.t != Tok::RParen) {
            args.push_back(parseOr());
            while (cur_.t == Tok::Comma) {
              advance();
              args.push_back(parseOr());
            }
          }
          expect(Tok::RParen, "')'");
          for (auto& f : kFunctions)
            if (t.text == f.name) {
              // The count is checked after the closing parenthesis, so LEFT(name) fails with an
              // argument-count error rather than a syntax error.
              if (args.size() < f.min || args.size() > f.max)
                throw ExprError("wrong number of arguments to " + t.text);
              return std::make_unique<Call>(t.text, std::move(args));
            }
          throw ExprError("unknown function " + t.text);
        }
        if (cur_.t == Tok::Arrow) {
          advance();
          return qualifiedField(t.text);
        }
        return fieldRef(t.text);
      }
      case Tok::Arrow:
        throw ExprError("-> without an alias");
      default:
        throw ExprError("incomplete expression");
    }
  }
  // alias->NAME, FIELD->NAME, _FIELD->NAME: a field of this table; M->NAME is a memory
  // variable, which keys cannot use.
  ExprPtr qualifiedField(const std::string& alias) {
    if (cur_.t != Tok::Ident) throw ExprError("a field name was expected after " + alias + "->");
    std::string name = cur_.text;
    advance();
    // Memory variables are refused before the alias test, so M-> fails even when the table's alias
    // is M.
    if (alias == "M" || alias == "MEMVAR")
      throw ExprError(alias + "->" + name + " is a memory variable, not a field");
    // Both sides are upper case, so the match ignores how they were written. With an empty alias_,
    // only FIELD and _FIELD pass, since an identifier is never empty.
    if (alias != "FIELD" && alias != "_FIELD" && alias != alias_)
      throw ExprError("alias " + alias + " is not this table's");
    // A ( after the name means a call such as FIELD->UPPER(name).
    if (cur_.t == Tok::LParen) throw ExprError(alias + "->" + name + " is not a field");
    return fieldRef(name);
  }
  ExprPtr fieldRef(const std::string& name) {
    // Field names are matched exactly against the upper-cased identifier.
    for (auto& f : fields_)
      if (f.name == name) {
        // Only these field type letters may appear in an expression; any other type is refused at
        // compile time.
        if (std::strchr("CNFDLIYTB", f.type) == nullptr)
          throw ExprError("field " + f.name + " of type " + f.type + " cannot be indexed");
        return std::make_unique<FieldRef>(f);
      }
    throw ExprError("unknown field " + name);
  }
  void expect(Tok t, const char* what) {
    if (cur_.t != t) throw ExprError(std::string("expected ") + what);
    advance();
  }

  Lexer lex_;
  // Borrowed only for the parse, because FieldRef copies each Field it uses.
  const std::vector<Field>& fields_;
  std::string alias_;  // upper case; empty: only FIELD-> and _FIELD->
  Token cur_;
  int depth_ = 0;
  int tokens_ = 0;
};

}  // namespace

// Integer, date and date-time fields keep their own kinds, so encodeKey and DTOS can tell them
// apart.
EValue fieldValue(const Field& f, const uint8_t* record) {
  const FieldDatum d = decodeField(f, record);
  switch (d.kind) {
    case FieldDatum::Text:
      return mkStr(std::string(d.text));
    case FieldDatum::Logic:
      return mkLogic(d.logic);
    case FieldDatum::Number:
      return mkNum(d.number);
    case FieldDatum::Integer:
      return mkNum(d.number, EValue::Int);
    case FieldDatum::Date:
      return mkNum(d.number, EValue::Date);
    case FieldDatum::DateTime:
      return mkNum(d.number, EValue::DateTime);
  }
  // Reached only for a kind outside the enumeration; the text is used then.
  return mkStr(std::string(d.text));
}

ExprPtr compileExpr(std::string_view text, const std::vector<Field>& fields,
                    std::string_view alias) {
  // Blank text gets its own message here; the parser would otherwise report an incomplete
  // expression.
  if (rt::isBlank(text)) throw ExprError("empty expression");
  return Parser(text, fields, rt::upper(alias)).parseAll();
}

// Eight big-endian bytes whose unsigned order matches numeric order. Positives get the sign bit
// set so they sort above all negatives; negatives have every bit inverted, so larger magnitudes
// sort lower. Example: 21 is 0x4035000000000000 and becomes C0 35 00 00 00 00 00 00.
std::string encodeDouble(double x) {
  if (x == 0) x = 0;  // -0.0 sorts as +0.0
  uint64_t v;
  std::memcpy(&v, &x, 8);
  if (x >= 0)
    v ^= 0x8000000000000000ull;
  else
    v = ~v;
  std::string k(8, '\0');
  for (int i = 0; i < 8; ++i)
    k[i] = static_cast<char>(v >> (56 - 8 * i));
  return k;
}

std::string encodeKey(const EValue& v, size_t keyLen) {
  switch (v.kind) {
    case EValue::Str:
      if (v.s.size() > keyLen)
        throw ExprError("key of " + std::to_string(v.s.size()) + " bytes longer than the tag's " +
                        std::to_string(keyLen));
      // Shorter text is padded with blanks, so "TOO LONG" in 10 bytes becomes "TOO LONG  ".
      return v.s + std::string(keyLen - v.s.size(), ' ');
    case EValue::Int:
      if (keyLen == 4) {
        // A 4-byte tag stores the integer offset by 2^31, big-endian, so -2147483648 is 00 00 00
        // 00 and 0 is 80 00 00 00. In any other width it falls through to the double form.
        uint32_t u = static_cast<uint32_t>(static_cast<int64_t>(v.n) + 0x80000000ll);
        std::string k(4, '\0');
        for (int i = 0; i < 4; ++i)
          k[i] = static_cast<char>(u >> (24 - 8 * i));
        return k;
      }
      [[fallthrough]];
    case EValue::Num:
    case EValue::Date:
    case EValue::DateTime:
      if (keyLen != 8)
        throw ExprError("numeric key in a tag of " + std::to_string(keyLen) + " bytes");
      return encodeDouble(v.n);
    case EValue::Logic:
      if (keyLen != 1)
        throw ExprError("logic key in a tag of " + std::to_string(keyLen) + " bytes");
      // Logic keys are one byte, T or F.
      return v.b ? "T" : "F";
  }
  // Reached only for a kind outside the enumeration.
  return {};
}

}  // namespace px::table::dbf
