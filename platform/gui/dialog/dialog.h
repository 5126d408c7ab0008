// The dialog layer of the GUI: an application object (event processing on demand, the
// quit request) and dialogs built from a dialog template, with fixed-text, push-button and
// progress-bar controls bound by id. One implementation per platform: on Windows the
// template is a dialog resource of the program and the dialog a real modal window; on
// Linux a terminal front-end shows the caption, the text, the enabled buttons as choices
// and a progress bar.
//
// Threading: one thread, the one that created the application object. A button click is
// handed to the dialog's click handler, with the button's label name, from inside show()
// or processEvents(); the handler may call processEvents() itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace px::gui {

enum class ControlKind { FixedText, PushButton, ProgressBar };

// The label a control or dialog carries: name (a button's click goes to the handler
// under this name), caption, description and help context.
struct HyperLabel {
  std::string name;
  std::string caption;
  std::string description;
  uint32_t helpContext = 0;
};

struct FontSpec {
  int points = 8;
  std::string face;
  bool bold = false;
  bool italic = false;
};

// Show states of show(): 1 as the template places it, 3 centred on the screen.
constexpr int kShowNormal = 1;
constexpr int kShowCentred = 3;

class Dialog {
 public:
  virtual ~Dialog() = default;
  // Binds the control of the template with this id as a control of this kind, with its
  // label; false when the template has no such control.
  virtual bool bindControl(int id, ControlKind kind, const HyperLabel& label) = 0;
  virtual void setLabel(const HyperLabel& label) = 0;
  virtual void setCaption(std::string_view caption) = 0;
  // The text of a fixed text or the caption of a button (Windows-1252; line breaks CR).
  virtual void setControlText(int id, std::string_view text) = 0;
  // Gives a bound control a font; redraw false leaves painting to the next update.
  virtual void setControlFont(int id, const FontSpec& font, bool redraw) = 0;
  virtual void enableControl(int id, bool enabled) = 0;
  // Progress bars: the step of advance(), the position, the range, an advance by steps.
  virtual void progressSetUnit(int id, uint32_t unit) = 0;
  virtual void progressSetPosition(int id, uint32_t position) = 0;
  virtual void progressSetRange(int id, uint32_t low, uint32_t high) = 0;
  virtual void progressAdvance(int id, uint32_t steps) = 0;
  // Drops the mouse and keyboard input that is waiting for the dialog and its controls:
  // clicks and keys that came while its buttons were disabled act on none of them once
  // they are enabled again.
  virtual void discardPendingInput() = 0;
  // Shows the dialog modally: returns when the application's quit request ends it.
  virtual void show(int showState) = 0;
};

using ClickHandler = std::function<void(std::string_view labelName)>;

class Application {
 public:
  virtual ~Application() = default;
  // Creates a modal dialog from the named template, not yet shown; nullptr when the
  // template cannot be found or the window cannot be made.
  virtual std::unique_ptr<Dialog> createDialog(std::string_view templateName,
                                               ClickHandler onClick) = 0;
  // Handles the events waiting in the queue and returns (event processing on demand).
  virtual void processEvents() = 0;
  // The quit request: the modal dialog being shown ends and its show() returns.
  virtual void quit() = 0;
};

// The platform's application object of this process.
Application& application();

}  // namespace px::gui
