// The terminal front-end of the dialog layer.
#include <algorithm>
#include <iostream>
#include <vector>

#include <termios.h>
#include <unistd.h>

#include "platform/gui/dialog/dialog.h"
#include "platform/gui/dialog/posix/terminal.h"
#include "platform/runtime/numtext.h"
#include "platform/runtime/system.h"

namespace px::gui {

// Bytes below 0x80 and from 0xA0 up are the same code points in Latin-1, so they pass through
// unchanged. 0x80 to 0x9F go through the table. Every result is below 0x10000, so one to three
// UTF-8 bytes suffice. For example, 0xE0 becomes U+00E0, written as C3 A0.
std::string utf8FromWindows1252(std::string_view text) {
  // 0x80-0x9F of Windows-1252; 0 marks the unassigned bytes.
  static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    char32_t u = c;
    // The unassigned bytes are the table's zeros; each becomes U+FFFD.
    if (c >= 0x80 && c < 0xA0) u = high[c - 0x80] ? high[c - 0x80] : 0xFFFD;
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

namespace {

// CR becomes a new line, so "\r\r" prints as an empty line between the two texts.
std::string display(std::string_view text) {
  std::string s = utf8FromWindows1252(text);
  std::replace(s.begin(), s.end(), '\r', '\n');
  return s;
}

class TerminalApplication;

class TerminalDialog final : public Dialog {
 public:
  TerminalDialog(TerminalApplication& app, ClickHandler onClick)
      : app_(app), onClick_(std::move(onClick)) {}

  // No template is consulted: every new id binds. Only an id that is already bound is refused. The
  // control's text starts out as its label's caption.
  bool bindControl(int id, ControlKind kind, const HyperLabel& label) override {
    if (find(id)) return false;
    controls_.push_back({id, kind, label, label.caption});
    return true;
  }
  void setLabel(const HyperLabel& label) override { label_ = label; }
  void setCaption(std::string_view caption) override {
    caption_ = caption;
    if (visible_) printCaption();
  }
  // Only a fixed text is printed again at once; a button's new caption shows up at the next
  // choice.
  void setControlText(int id, std::string_view text) override {
    Control* c = find(id);
    if (!c) return;
    c->text = text;
    if (visible_ && c->kind == ControlKind::FixedText) printText(*c);
  }
  void setControlFont(int, const FontSpec&, bool) override {}
  void enableControl(int id, bool enabled) override {
    if (Control* c = find(id)) c->enabled = enabled;
  }
  void progressSetUnit(int id, uint32_t unit) override {
    if (Control* c = find(id)) c->unit = unit;
  }
  void progressSetPosition(int id, uint32_t position) override {
    // Clamped to the range as it stands. Setting position 1 and then range 1 to 3 leaves pos 1,
    // since the range is clamped again when it changes.
    if (Control* c = find(id)) c->pos = std::clamp(position, c->low, c->high);
  }
  void progressSetRange(int id, uint32_t low, uint32_t high) override {
    Control* c = find(id);
    if (!c) return;
    c->low = low;
    // A high below low becomes low, giving a span of 0 that prints as a full bar.
    c->high = std::max(low, high);
    c->pos = std::clamp(c->pos, c->low, c->high);
    if (visible_) printBar(*c);
  }
  void progressAdvance(int id, uint32_t steps) override {
    Control* c = find(id);
    if (!c) return;
    // The sum is taken in 64 bits, so steps times unit cannot wrap; the result then stops at high.
    // From pos 2, advancing 5 steps of 1 in the range 1 to 3 gives 7, capped to 3.
    uint64_t p = uint64_t{c->pos} + uint64_t{steps} * c->unit;
    c->pos = static_cast<uint32_t>(std::min<uint64_t>(p, c->high));
    if (visible_) printBar(*c);
  }
  // What was typed on the terminal while no choice was offered (the answers given in
  // advance are no typed input and stay).
  void discardPendingInput() override;
  void show(int showState) override;

 private:
  struct Control {
    int id;
    ControlKind kind;
    HyperLabel label;
    std::string text;
    bool enabled = true;
    uint32_t unit = 1, pos = 0, low = 0, high = 100;
  };
  Control* find(int id) {
    for (auto& c : controls_)
      if (c.id == id) return &c;
    return nullptr;
  }
  void printCaption();
  void printText(const Control& c);
  void printBar(const Control& c);
  const Control* choose();

  TerminalApplication& app_;
  ClickHandler onClick_;
  HyperLabel label_;
  std::string caption_;
  std::vector<Control> controls_;
  bool visible_ = false;
};

class TerminalApplication final : public Application {
 public:
  // Splits the comma list into answers, trimmed of blanks. An empty string gives none. "SI," gives
  // "SI" and an empty answer: the empty one names no button, so its turn presses the last button.
  TerminalApplication(std::istream& in, std::ostream& out, std::string answers)
      : in_(in), out_(out) {
    size_t start = 0;
    while (start <= answers.size() && !answers.empty()) {
      size_t comma = answers.find(',', start);
      if (comma == std::string::npos) comma = answers.size();
      answers_.push_back(std::string(rt::trimBlanks(answers.substr(start, comma - start))));
      start = comma + 1;
    }
  }
  // Clears a quit left over from an earlier dialog, which would otherwise end this one's show() at
  // once. The template name is not used.
  std::unique_ptr<Dialog> createDialog(std::string_view, ClickHandler onClick) override {
    quit_ = false;
    return std::make_unique<TerminalDialog>(*this, std::move(onClick));
  }
  void processEvents() override { out_.flush(); }
  void quit() override { quit_ = true; }

  std::istream& in_;
  std::ostream& out_;
  bool interactive_ = false;  // the input is the terminal the output goes to
  std::vector<std::string> answers_;
  size_t nextAnswer_ = 0;
  bool quit_ = false;
};

void TerminalDialog::printCaption() {
  app_.out_ << "== " << display(caption_) << " ==\n";
}

void TerminalDialog::printText(const Control& c) {
  app_.out_ << display(c.text) << "\n";
}

void TerminalDialog::printBar(const Control& c) {
  constexpr int width = 40;
  uint32_t span = c.high - c.low;
  // Fills (pos - low) * 40 / span characters. With range 1 to 3 and pos 3, that is 2 * 40 / 2 =
  // 40, a full bar. The numbers printed are pos and high, not counted from low.
  int filled = span == 0 ? width : static_cast<int>(uint64_t{c.pos - c.low} * width / span);
  app_.out_ << "[" << std::string(filled, '#') << std::string(width - filled, '.') << "] " << c.pos
            << "/" << c.high << "\n";
}

// Offers the enabled buttons, numbered from 1. An answer given in advance is used first, then a
// line of input. A match by number, or by caption ignoring case, picks that button. Anything else,
// including the end of the input, picks the last button and prints its caption in parentheses.
const TerminalDialog::Control* TerminalDialog::choose() {
  std::vector<const Control*> buttons;
  for (const auto& c : controls_)
    if (c.kind == ControlKind::PushButton && c.enabled) buttons.push_back(&c);
  if (buttons.empty()) return nullptr;
  auto& out = app_.out_;
  for (size_t i = 0; i < buttons.size(); ++i)
    out << (i ? "   " : "") << "[" << i + 1 << "] " << display(buttons[i]->text);
  out << " > ";
  std::string answer;
  bool given = false;
  if (app_.nextAnswer_ < app_.answers_.size()) {
    answer = app_.answers_[app_.nextAnswer_++];
    given = true;
    out << answer << "\n";
  } else if (std::getline(app_.in_, answer)) {
    given = true;
    // A line read from a file or a pipe is echoed, so the output reads like the screen would.
    if (!app_.interactive_) out << answer << "\n";  // a typed answer is already on the screen
  } else {
    out << "\n";
  }
  answer = std::string(rt::trimBlanks(answer));
  if (given) {
    for (size_t i = 0; i < buttons.size(); ++i)
      if (rt::upper(answer) == rt::upper(buttons[i]->text) || answer == std::to_string(i + 1))
        return buttons[i];
  }
  out << "(" << display(buttons.back()->text) << ")\n";
  return buttons.back();
}

void TerminalDialog::discardPendingInput() {
  // On a terminal, tcflush drops the keys not yet read from descriptor 0. The loop then consumes
  // what the stream had already buffered. The answers given in advance are left untouched.
  if (!app_.interactive_) return;
  ::tcflush(0, TCIFLUSH);
  std::streambuf* in = app_.in_.rdbuf();
  while (in && in->in_avail() > 0)
    in->sbumpc();
}

void TerminalDialog::show(int) {
  visible_ = true;
  printCaption();
  for (const auto& c : controls_)
    if (c.kind == ControlKind::FixedText) printText(c);
  // Offers choices until a click handler calls quit(). Each click is handled here, before the next
  // choice is offered.
  while (!app_.quit_) {
    const Control* b = choose();
    if (!b) break;  // nothing left to press: the dialog cannot go on
    onClick_(b->label.name);
  }
  app_.out_.flush();
  visible_ = false;
}

}  // namespace

std::unique_ptr<Application> makeTerminalApplication(std::istream& in, std::ostream& out,
                                                     std::string answers) {
  return std::make_unique<TerminalApplication>(in, out, std::move(answers));
}

// One application for the process, made on the first call. It is interactive only when both
// standard input and standard output are terminals.
Application& application() {
  static std::unique_ptr<Application> app = [] {
    auto a = std::make_unique<TerminalApplication>(
        std::cin, std::cout, rt::environment("PX_DIALOG_ANSWERS").value_or(""));
    a->interactive_ = ::isatty(0) && ::isatty(1);
    return a;
  }();
  return *app;
}

}  // namespace px::gui
