// The two screens that take the whole window instead of the workspace: update required, sign in.
#include <algorithm>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "imgui.h"
#include "ui/cards.h"
#include "ui/widgets.h"
#include "views/workspace.h"

namespace app {

namespace {

// The result is a view into the caller's characters, not a copy, so it must not outlive them or a
// change to them. Text made up of blanks alone gives an empty view.
std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Places the next item of `width` centred in the available width.
void centre_next(float width) {
  const float avail = ImGui::GetContentRegionAvail().x;
  // With 800 available and a width of 400 the cursor moves 200 to the right. An item as wide as
  // the space or wider stays where it is.
  if (width < avail) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) * 0.5f);
}

// A centred card whose content is `content_width` wide (narrowed to the available width).
template <class Body>
void centred_card(float content_width, Body&& body) {
  ui::FrameLook look;  // white, 1 px rgb(226,232,240), radius 12, margin 16
  const float avail = ImGui::GetContentRegionAvail().x;
  // The look's side margins come on top of the content: at 16 each, a content width of 340 asks
  // for a frame of 372.
  look.width = std::min(avail, content_width + look.left + look.right);
  centre_next(look.width);
  ui::begin_frame(look);
  body();
  ui::end_frame();
}

}  // namespace

const char* product_website_link() { return "https://pellandro.com/download"; }

// Draws nothing while the view carries no required update; the pair holds the current version,
// then the latest.
void draw_update_required_panel(const WorkspaceView& view) {
  if (view.update_required) draw_update_required_screen(view.update_required->first, view.update_required->second);
}

void draw_update_required_screen(const std::string& current, const std::string& latest) {
  ui::space(72);
  // Centring happens before the pill exists, so its width is worked out here as the text at size
  // 11 plus 16.
  centre_next(ui::text_size("UPDATE REQUIRED", 11).x + 16);
  ui::status_pill("UPDATE REQUIRED", ui::Tone::Danger);
  ui::space(10);
  ui::centered_label("pellandro", {.size = 28, .bold = true, .colour = ui::colour::kText});
  ui::space(3);
  ui::centered_label(fmt::format("Version {} \u2192 {}", current, latest),
                     {.size = 13, .colour = ui::colour::kSecondary});
  ui::space(14);
  centred_card(340, [] { draw_update_required_card(); });
}

void draw_update_required_card() {
  ui::label("Install the required Linux release before continuing.");
  ui::space(10);
  if (ui::add(ui::primary_button("Open download page")).clicked) {
    // A shell failure is dropped: the screen has nowhere to show it and nothing else to offer.
    (void)ui::open_in_shell(product_website_link());
  }
}

void draw_sign_in_panel(std::string& email, std::string& password, const WorkspaceView& view, WorkspaceRequests& out) {
  draw_sign_in_screen(email, password, view, out);
}

void draw_sign_in_screen(std::string& email, std::string& password, const WorkspaceView& view, WorkspaceRequests& out) {
  // The gap above the title is a tenth of the free height, held between 16 and 90: 600 gives 60,
  // while 1200 gives 90.
  ui::space(std::clamp(ImGui::GetContentRegionAvail().y * 0.1f, 16.0f, 90.0f));
  ui::centered_label("pellandro", {.size = 32, .bold = true, .colour = ui::colour::kText});
  ui::space(2);
  ui::centered_label("Native booth console \u00b7 pellandro", {.size = 13, .colour = ui::colour::kSecondary});
  ui::space(18);
  centred_card(360, [&] { draw_sign_in_form(email, password, view, out); });
}

void draw_sign_in_form(std::string& email_field, std::string& password, const WorkspaceView& view,
                       WorkspaceRequests& out) {
  ui::label("Sign in", {.size = 17, .bold = true, .colour = ui::colour::kText});
  ui::caption("Use the pellandro account linked to this booth.");
  ui::space(12);
  ui::section_label("Email");
  ui::text_field("##email", email_field, "operator@example.com");
  ui::space(6);
  ui::section_label("Password");
  ui::text_field("##password", password, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022", 0, true);
  ui::space(14);
  const bool free = !view.sign_in_busy;
  // Only the email is trimmed, so a password made of spaces still counts as filled in. This is a
  // view into `email_field`, hence the copy made for the request.
  const std::string_view email = trim(email_field);
  if (ui::add(ui::primary_button("Sign in"), free && !email.empty() && !password.empty()).clicked) {
    out.email_sign_in = EmailSignIn{std::string(email), password};
    // The request is built first, because the field is emptied here. clear() need not overwrite
    // the characters, so they are wiped while size() still covers them all.
    OPENSSL_cleanse(password.data(), password.size());
    password.clear();
    out.set_main_status("Signing in\u2026");
  }
  ui::space(6);
  if (ui::add(ui::button("Sign in with Google"), free).clicked) out.google_sign_in = true;
  // Read after the buttons and with `out` at hand, so that the message set by a click in this
  // frame can be found.
  if (const std::string& status = current_main_status(view, out); !status.empty()) {
    ui::space(8);
    ui::label(status, {.colour = ui::colour::kAccent});
  }
}

}  // namespace app
