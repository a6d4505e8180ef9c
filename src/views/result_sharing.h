#pragma once
// The sharing sections of the result screen: the gallery QR panel (the Result's public link) and
// the local Wi-Fi share section (a web page of the Event's photos on this network). The section
// reads a view record and returns what the guest asked for; app starts and stops the share.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/window.h"

namespace guest {

// Letters A–Z, a–z and digits only; the empty code passes.
bool share_code_ok(std::string_view code);
// The Result's public link from the back-end origin, or none when it cannot be built.
std::optional<std::string> gallery_link(std::string_view origin, std::string_view print_id,
                                        std::string_view share_code);
// The caption under the gallery QR code.
std::string_view gallery_qr_caption(bool uploaded);

// The gallery QR panel: the code of the Result's link in a white card with its caption.
void draw_gallery_qr_panel(const platform::Texture& qr, bool uploaded);
// The gallery QR panel of a Result whose link app made into `qr` (none: no panel, as when the
// Event hides QR codes or the link cannot be built); `uploaded` picks the caption.
void draw_gallery_qr(const platform::Texture* qr, bool uploaded);

// What the local Wi-Fi share section shows.
struct LocalShareView {
  enum class State {
    Off,         // no share runs: the start button
    Running,     // the share of this Event runs: its link, QR code and stop button
    OtherEvent,  // the share of another Event runs: nothing
  };
  State state = State::Off;
  std::string link;                       // the share's first address ("" when it has none)
  const platform::Texture* qr = nullptr;  // the link's QR code, when made
  bool qr_enabled = true;                 // the Event shows QR codes on the result screen
};

struct StartLocalShare {};  // "Share on this Wi-Fi"
struct StopLocalShare {};   // "Stop sharing"
using LocalShareAction = std::variant<StartLocalShare, StopLocalShare>;

// The collapsible section "Local Wi-Fi share".
std::optional<LocalShareAction> draw_local_wifi_share(const LocalShareView& view);

// The lines a link is shown on within `width` (`measure` gives a text's width): the whole link when
// it fits; else its origin ("scheme://host:port") on a line of its own and its path broken only
// before a "/", each line holding as many of the path's parts as fit. A part wider than `width`
// keeps a line to itself.
std::vector<std::string> link_lines(std::string_view link, float width,
                                    const std::function<float(std::string_view)>& measure);

}  // namespace guest
