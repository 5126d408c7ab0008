// The dialog layer on Windows: modeless dialog windows made from the program's dialog
// resources, shown modally by a message loop of our own, so that the caller can set
// texts, fonts and states before the dialog is visible and can process waiting events
// on demand while it works inside a click. ANSI entry points throughout: the texts are
// Windows-1252.
#include <windows.h>

#include <commctrl.h>

#include <utility>
#include <vector>

#include "platform/gui/dialog/dialog.h"

namespace px::gui {
namespace {

class Win32Application;

class Win32Dialog final : public Dialog {
 public:
  Win32Dialog(Win32Application& app, ClickHandler onClick)
      : app_(app), onClick_(std::move(onClick)) {}
  ~Win32Dialog() override {
    if (hwnd_) DestroyWindow(hwnd_);
    for (HFONT f : fonts_)
      DeleteObject(f);
  }
  bool create(std::string_view templateName);

  bool bindControl(int id, ControlKind kind, const HyperLabel& label) override {
    if (!GetDlgItem(hwnd_, id)) return false;
    controls_.push_back({id, kind, label});
    return true;
  }
  void setLabel(const HyperLabel& label) override { label_ = label; }
  void setCaption(std::string_view caption) override {
    SetWindowTextA(hwnd_, std::string(caption).c_str());
  }
  void setControlText(int id, std::string_view text) override {
    SetDlgItemTextA(hwnd_, id, std::string(text).c_str());
  }
  void setControlFont(int id, const FontSpec& font, bool redraw) override {
    HDC dc = GetDC(hwnd_);
    int height = -MulDiv(font.points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(hwnd_, dc);
    HFONT f = CreateFontA(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, FALSE,
                          FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH, font.face.c_str());
    if (!f) return;
    fonts_.push_back(f);
    SendDlgItemMessageA(hwnd_, id, WM_SETFONT, reinterpret_cast<WPARAM>(f), redraw);
  }
  void enableControl(int id, bool enabled) override {
    if (HWND c = GetDlgItem(hwnd_, id)) EnableWindow(c, enabled);
  }
  void progressSetUnit(int id, uint32_t unit) override {
    SendDlgItemMessageA(hwnd_, id, PBM_SETSTEP, unit, 0);
  }
  void progressSetPosition(int id, uint32_t position) override {
    SendDlgItemMessageA(hwnd_, id, PBM_SETPOS, position, 0);
  }
  void progressSetRange(int id, uint32_t low, uint32_t high) override {
    SendDlgItemMessageA(hwnd_, id, PBM_SETRANGE32, low, high);
  }
  void progressAdvance(int id, uint32_t steps) override {
    for (uint32_t i = 0; i < steps; ++i)
      SendDlgItemMessageA(hwnd_, id, PBM_STEPIT, 0, 0);
  }
  void discardPendingInput() override {
    // A click on a disabled button can wait in the queue (or in the system, before it
    // reaches the queue) until the button is enabled, and then press it. PeekMessage
    // first takes in what the system holds for the thread; the input messages of the
    // dialog and of its controls are removed unseen (those of any other window of the
    // thread go their way).
    MSG msg;
    for (auto [first, last] : {std::pair<UINT, UINT>{WM_KEYFIRST, WM_KEYLAST},
                               std::pair<UINT, UINT>{WM_MOUSEFIRST, WM_MOUSELAST}})
      while (PeekMessageA(&msg, nullptr, first, last, PM_REMOVE))
        if (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)) {
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        }
  }
  void show(int showState) override;

  HWND hwnd() const { return hwnd_; }
  void clicked(int id) {
    for (const auto& c : controls_)
      if (c.id == id && c.kind == ControlKind::PushButton) {
        std::string name = c.label.name;  // the handler may change the controls
        onClick_(name);
        return;
      }
  }

 private:
  struct Control {
    int id;
    ControlKind kind;
    HyperLabel label;
  };
  static INT_PTR CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  Win32Application& app_;
  ClickHandler onClick_;
  HWND hwnd_ = nullptr;
  HyperLabel label_;
  std::vector<Control> controls_;
  std::vector<HFONT> fonts_;
};

class Win32Application final : public Application {
 public:
  Win32Application() {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
  }
  std::unique_ptr<Dialog> createDialog(std::string_view templateName,
                                       ClickHandler onClick) override {
    auto d = std::make_unique<Win32Dialog>(*this, std::move(onClick));
    if (!d->create(templateName)) return nullptr;
    return d;
  }
  void processEvents() override {
    MSG msg;
    while (!quit_ && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit_ = true;
        break;
      }
      dispatch(msg);
    }
  }
  void quit() override {
    quit_ = true;
    PostQuitMessage(0);
  }

  // The modal loop of a dialog: until the quit request.
  void run(HWND dialog) {
    modal_ = dialog;
    MSG msg;
    while (!quit_) {
      BOOL r = GetMessageA(&msg, nullptr, 0, 0);
      if (r == 0 || r == -1) break;
      dispatch(msg);
    }
    modal_ = nullptr;
  }
  void reset() { quit_ = false; }

 private:
  void dispatch(MSG& msg) {
    if (modal_ && IsDialogMessageA(modal_, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  bool quit_ = false;
  HWND modal_ = nullptr;
};

bool Win32Dialog::create(std::string_view templateName) {
  app_.reset();
  hwnd_ = CreateDialogParamA(GetModuleHandleA(nullptr), std::string(templateName).c_str(), nullptr,
                             procedure, reinterpret_cast<LPARAM>(this));
  return hwnd_ != nullptr;
}

INT_PTR CALLBACK Win32Dialog::procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(hwnd, DWLP_USER, lp);
    return TRUE;
  }
  auto* self = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (!self) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED && lp) self->clicked(LOWORD(wp));
      return TRUE;
    case WM_CLOSE:
      return TRUE;  // no close box: the buttons are the way out
    default:
      return FALSE;
  }
}

void Win32Dialog::show(int showState) {
  if (showState == kShowCentred) {
    RECT r;
    GetWindowRect(hwnd_, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  SetForegroundWindow(hwnd_);
  app_.run(hwnd_);
  ShowWindow(hwnd_, SW_HIDE);
}

}  // namespace

Application& application() {
  static Win32Application app;
  return app;
}

}  // namespace px::gui
