#pragma once

#include <string>
#include <string_view>

#include "core/health_warnings.h"

namespace ventiq {

// The three kinds of warning beside the limit alerts, as the Health page shows them.
enum class HealthWarning { Leak, LowBattery, ReceiverLost };
inline constexpr HealthWarning kHealthWarningKinds[] = {HealthWarning::Leak, HealthWarning::LowBattery,
                                                        HealthWarning::ReceiverLost};

// The page's description. CRLF ends a line.
inline constexpr std::string_view kHealthWarningsDescription =
    "Each is announced as a limit alert is: Dashwell shows its warning screen and speaks the message, once for "
    "each event.\r\n"
    "An empty message shows the screen alone.";

// The Health page as its editor sees it. A warning's messages are indexed by
// tire position 1..5 for a leak and a low battery, and by 0 for the receiver.
// Checking a box or setting a text through this interface raises no event.
class HealthView {
 public:
  virtual ~HealthView() = default;
  // The check box that turns a warning on.
  virtual bool WarningChecked(HealthWarning warning) const = 0;
  virtual void CheckWarning(HealthWarning warning, bool on) = 0;
  virtual std::string MessageText(HealthWarning warning, int position) const = 0;
  virtual void SetMessageText(HealthWarning warning, int position, std::string_view text) = 0;
  // The quiet period's box, in minutes.
  virtual std::string QuietPeriodText() const = 0;
  virtual void SetQuietPeriodText(std::string_view text) = 0;
};

// The logic behind the Health page: it shows the settings editor's working
// copy of the health warnings and keeps it current while the user edits, so
// that OK and Apply write what the page shows, whether or not it was ever opened.
class HealthWarningsEditor {
 public:
  // Both outlive this object.
  HealthWarningsEditor(HealthView& view, HealthWarnings& warnings) : view_(view), warnings_(warnings) {}

  // Shows the working copy in every control.
  void RefreshDisplays();
  // A warning's check box was clicked.
  void WarningClick(HealthWarning warning);
  // A message box's text changed.
  void MessageChange(HealthWarning warning, int position);
  // Validate of the quiet period's box, as for a limit box: a number below
  // or above the range becomes the bound's text; then its leading number,
  // rounded halves to even, is stored, and the box shows what was stored.
  void ValidateQuietPeriod();
  // Takes what every control shows, as OK and Apply save it: a control
  // changed without its event is not lost.
  void ReadDisplays();

 private:
  std::string& Message(HealthWarning warning, int position);

  HealthView& view_;
  HealthWarnings& warnings_;
};

}  // namespace ventiq
