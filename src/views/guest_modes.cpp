/*
 * Computes and draws the grid of mode cards, reports the tapped mode, and words the upload pill.
 * mode_card_grid_layout is pure arithmetic with positions relative to the area's top-left;
 * mode_card_grid adds the cursor position, looks up each mode's record for colour, artwork and
 * caption, and paints into the window's draw list over one invisible button per card. Artwork
 * textures live in a static cache that is kept between frames.
 */
#include "views/guest_modes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/assets.h"
#include "image/codec.h"
#include "platform/window.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/modes/mode_views.h"

namespace guest {

namespace {

// "mode-artwork" + key, decoded once per GUI context; none when the picture does not decode.
const platform::Texture* artwork(std::string_view key) {
  // A failed lookup or decode is stored as an empty optional, so it is not retried every frame.
  // Map nodes do not move, so returned pointers stay valid when later entries are added.
  static std::map<std::pair<ImGuiContext*, std::string>, std::optional<platform::Texture>> cache;
  auto k = std::make_pair(ImGui::GetCurrentContext(), std::string(key));
  auto it = cache.find(k);
  if (it == cache.end()) {
    std::optional<platform::Texture> tex;
    if (auto bytes = assets::find("booth/mode-" + std::string(key) + ".png")) {
      auto img = image::decode(*bytes);
      if (img && !img->empty()) {
        auto t = platform::Texture::from_rgba(img->pixels, static_cast<int>(img->width), static_cast<int>(img->height));
        if (t) tex = std::move(*t);
      }
    }
    it = cache.emplace(k, std::move(tex)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// Scales the texture to fit bw × bh around the centre, keeping its proportions: 400 × 200 in a 100
// × 100 box gives s = 0.25 and a 100 × 50 picture. Without a texture or with an empty box, nothing
// is drawn.
void fit_image(ImDrawList* dl, const platform::Texture* tex, ImVec2 centre, float bw, float bh) {
  if (!tex || tex->width() <= 0 || tex->height() <= 0 || bw <= 0 || bh <= 0) return;
  float s = std::min(bw / tex->width(), bh / tex->height());
  ImVec2 half(tex->width() * s / 2, tex->height() * s / 2);
  dl->AddImage(tex->id(), ImVec2(centre.x - half.x, centre.y - half.y), ImVec2(centre.x + half.x, centre.y + half.y));
}

}  // namespace

std::string mode_label(std::string_view id) {
  // The inner call passes the mode value, not text, so it picks the other overload and does not
  // recurse.
  if (auto m = mode_from_id(id)) return std::string(guest::mode_label(*m));
  return std::string(id);
}

// Example: 5 modes in 1920 × 1080 at vpos 50 give 3 columns, a 1200 px row, an 18 px gap and cards
// of 388 × 220. A square area counts as landscape.
ModeCardGrid mode_card_grid_layout(std::size_t modes, float w, float h, std::uint32_t vpos) {
  ModeCardGrid g;
  g.portrait = h > w;
  g.columns = g.portrait ? 2 : 3;
  g.row_width = std::min(0.92f * w, g.portrait ? 800.0f : 1200.0f);
  g.gap = std::clamp(0.015f * g.row_width, 12.0f, 24.0f);
  g.card_width = std::max((g.row_width - (g.columns - 1) * g.gap) / g.columns, 1.0f);
  if (g.portrait)
    g.card_height = std::clamp(0.16f * h, 130.0f, 230.0f);
  else
    g.card_height = h <= 500 ? 120.0f : std::clamp(0.22f * h, 140.0f, 220.0f);
  g.title_size = std::clamp(0.03f * w, 24.0f, 44.0f);
  std::size_t rows = (modes + g.columns - 1) / g.columns;
  // The height left after the title, the 32 px below it, and the rows. In the example 1080 - (44 +
  // 32 + 440 + 18) = 546. The test on `rows` keeps the unsigned subtraction from wrapping when
  // there are no modes.
  float free = h - (g.title_size + 32 + rows * g.card_height + (rows > 0 ? rows - 1 : 0) * g.gap);
  // `vpos` is the percentage of the free height placed above the title: 50 of 546 gives 273. At
  // least 60 px stays above it even when the cards do not fit, so the grid may then run past `h`.
  float above = std::max(60.0f, std::max(free, 60.0f) * static_cast<float>(vpos) / 100.0f);
  g.title_top = std::round(above * 32.0f) / 32.0f;
  float grid_top = g.title_top + g.title_size + 32;
  for (std::size_t i = 0; i < modes; ++i) {
    std::size_t row = i / g.columns;
    // A short last row is centred by its own width: two cards of 388 with one gap make 794, so
    // that row starts at (1920 - 794) / 2 = 563.
    std::size_t in_row = std::min<std::size_t>(g.columns, modes - row * g.columns);
    float row_w = in_row * g.card_width + (in_row - 1) * g.gap;
    float x0 = (w - row_w) / 2;
    g.card_min.emplace_back(x0 + (i % g.columns) * (g.card_width + g.gap), grid_top + row * (g.card_height + g.gap));
  }
  return g;
}

std::optional<BoothMode> mode_card_grid(const std::vector<BoothMode>& modes, bool interactive, bool choices_available,
                                        float w, float h, std::uint32_t vpos) {
  ImVec2 o = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (modes.empty()) {
    ui::label("No modes enabled");
    return std::nullopt;
  }
  ModeCardGrid g = mode_card_grid_layout(modes.size(), w, h, vpos);
  const char* title = "SELECT MODE";
  ImFont* title_font = ui::font(g.title_size);  // fonts baked near each size stay sharp
  ImVec2 ts = title_font->CalcTextSizeA(g.title_size, FLT_MAX, 0, title);
  dl->AddText(title_font, g.title_size, ImVec2(o.x + (w - ts.x) / 2, o.y + g.title_top), IM_COL32(23, 32, 51, 255),
              title);
  std::optional<BoothMode> tapped;
  float label_size = std::clamp(0.0175f * w, 16.0f, 26.0f);
  ImFont* font = ui::font(label_size);
  ImFont* caption_font = ui::font(12);
  const float clip_top = dl->GetClipRectMin().y, clip_bottom = dl->GetClipRectMax().y;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const views::modes::ModeViews* row = views::modes::mode_views(modes[i]);
    // A mode without a record gets this accent and the "default" artwork, and is never disabled.
    const ImU32 accent = row ? row->card_accent : IM_COL32(21, 88, 232, 255);
    ImVec2 mn(o.x + g.card_min[i].x, o.y + g.card_min[i].y);
    ImVec2 mx(mn.x + g.card_width, mn.y + g.card_height);
    ImGui::SetCursorScreenPos(mn);
    ImGui::PushID(static_cast<int>(i));
    bool disabled = row && !row->card_unavailable.empty() && !choices_available;
    // The button and the probe record come before the visibility test, so cards scrolled out of
    // view still take their room and are still reported.
    bool clicked = ImGui::InvisibleButton("mode-card", ImVec2(g.card_width, g.card_height));
    bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ui::probe::record(ui::probe::Item::Kind::Button, mode_label(mode_id(modes[i])), mn, mx, interactive && !disabled);
    if (mx.y < clip_top || mn.y > clip_bottom) continue;  // not visible: allocated only
    ImU32 fill = accent;
    if (disabled) {
      ImVec4 c = ImGui::ColorConvertU32ToFloat4(accent);
      // Darkens each channel to 55 %, so 232 becomes 128; the alpha is fixed at 140 whatever the
      // accent's was.
      auto ch = [](float v) { return std::clamp(static_cast<int>(std::lround(v * 255 * 0.55)), 0, 255); };
      fill = IM_COL32(ch(c.x), ch(c.y), ch(c.z), 140);
    }
    dl->AddRectFilled(mn, mx, fill, 28);
    if (hovered && !disabled && interactive) dl->AddRect(mn, mx, IM_COL32(255, 255, 255, 255), 28, 0, 2);
    // The 15 % cap leaves at least 70 % of a narrow card's width for its content.
    float pad = std::min(0.15f * g.card_width, std::clamp(0.02f * w, 16.0f, 28.0f));
    float wi = g.card_width - 2 * pad, hi = g.card_height - 2 * pad;
    std::string label(guest::mode_label(modes[i]));
    const platform::Texture* art = artwork(row ? row->card_artwork : "default");
    if (g.portrait) {
      float bw = 0.6f * wi, bh = std::min(std::clamp(0.1f * h, 80.0f, 150.0f), 0.65f * hi);
      ImVec2 c(mn.x + g.card_width / 2, mn.y + pad + 0.32f * hi);
      fit_image(dl, art, c, bw, bh);
      ImVec2 ls = font->CalcTextSizeA(label_size, FLT_MAX, 0, label.c_str());
      dl->AddText(font, label_size, ImVec2(c.x - ls.x / 2, c.y + bh / 2 + 8), IM_COL32_WHITE, label.c_str());
    } else {
      float bh = std::min(std::clamp(0.16f * h, 100.0f, 170.0f), hi), bw = 0.43f * wi;
      // 0.215 is half of the picture's 0.43 share, so the picture box begins exactly at the
      // padding and the label follows to its right.
      ImVec2 c(mn.x + pad + 0.215f * wi, (mn.y + mx.y) / 2);
      fit_image(dl, art, c, bw, bh);
      float lx = c.x + bw / 2 + std::clamp(0.012f * w, 12.0f, 20.0f);
      // ImGui takes a wrap width of 0 as no wrapping, so the floor of 1 keeps long labels wrapped
      // when space runs out.
      float wrap = std::max(mx.x - pad - lx, 1.0f);
      ImVec2 ls = font->CalcTextSizeA(label_size, FLT_MAX, wrap, label.c_str());
      dl->AddText(font, label_size, ImVec2(lx, c.y - ls.y / 2), IM_COL32_WHITE, label.c_str(), nullptr, wrap);
    }
    if (disabled) {
      // `row` cannot be null here, since `disabled` requires a record. The caption is a
      // string_view, so its end is passed explicitly instead of relying on a terminator.
      const std::string_view cap = row->card_unavailable;
      ImVec2 cs = caption_font->CalcTextSizeA(12, FLT_MAX, 0, cap.data(), cap.data() + cap.size());
      dl->AddText(caption_font, 12, ImVec2((mn.x + mx.x - cs.x) / 2, mx.y - 8 - cs.y), IM_COL32_WHITE, cap.data(),
                  cap.data() + cap.size());
    }
    if (interactive && clicked && !disabled) tapped = modes[i];
  }
  // The cards left the cursor at the last one; going back to the origin lets the Dummy claim the
  // whole area once.
  ImGui::SetCursorScreenPos(o);
  ImGui::Dummy(ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)));
  return tapped;
}

std::optional<BoothMode> draw_mode_cards_fullscreen(const std::vector<BoothMode>& modes, bool interactive,
                                                    bool choices_available, std::uint32_t vpos) {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  return mode_card_grid(modes, interactive, choices_available, avail.x, avail.y, vpos);
}

// The order is the priority: a running upload hides both counts, and failures hide waiting ones,
// so 2 failed and 5 waiting reads "2 uploads failed".
std::optional<std::string> upload_pill_text(std::uint64_t waiting, std::uint64_t failed, bool uploading) {
  if (uploading) return "Uploading saved results";
  if (failed > 0) return std::to_string(failed) + " uploads failed";
  if (waiting > 0) return std::to_string(waiting) + " uploads waiting";
  return std::nullopt;
}

}  // namespace guest
