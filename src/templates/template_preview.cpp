#include "templates/template_preview.h"

#include <algorithm>

#include <imgui.h>

#include "cloud/api.h"
#include "base/worker.h"
#include "templates/composition.h"
#include "templates/template_package.h"
#include "templates/template_sync.h"

namespace guest {

std::optional<image::RgbaImage> template_preview_image(templates::TemplatePackage package) {
  auto preview = composition::compose_template_preview(std::move(package));
  if (!preview) return std::nullopt;
  return std::move(*preview);
}

}  // namespace guest

namespace templates {

TemplatePreviewMessage load_template_preview(std::string template_id, std::optional<std::filesystem::path> root,
                                             std::optional<std::string> account_id,
                                             std::optional<session::AccountSession> session) {
  TemplatePreviewMessage msg{template_id, std::nullopt};
  if (root && account_id) {
    auto pkg = template_sync::load_template_package(*root, *account_id, template_id);
    if (pkg && *pkg) {
      msg.image = guest::template_preview_image(std::move(**pkg));
      return msg;
    }
  }
  if (!session) return msg;
  auto client = api::client_from_session(*session);
  if (!client) return msg;
  auto bytes = api::download_template_archive(*client, template_id);
  if (!bytes) return msg;
  auto pkg = read_template_package(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!pkg) return msg;
  msg.image = guest::template_preview_image(std::move(*pkg));
  return msg;
}

void poll_template_preview_loader(TemplatePreviewCache& cache) {
  app::poll_slot(cache.loader, [&](TemplatePreviewMessage msg) {
    PreviewEntry entry = PreviewFailed{};
    if (msg.image) {
      auto tex = platform::Texture::from_rgba(msg.image->pixels, static_cast<int>(msg.image->width),
                                              static_cast<int>(msg.image->height));
      if (tex) entry = std::move(*tex);
    }
    cache.entries.insert_or_assign(std::move(msg.template_id), std::move(entry));
  });
}

void register_entry_preview(TemplatePreviewCache& cache, const nlohmann::json& entry) {
  const auto id = entry.find("id");
  if (id == entry.end() || !id->is_string()) return;
  TemplatePackage package;
  package.document = entry;
  PreviewEntry result = PreviewFailed{};
  if (auto image = guest::template_preview_image(std::move(package))) {
    auto tex = platform::Texture::from_rgba(image->pixels, static_cast<int>(image->width), static_cast<int>(image->height));
    if (tex) result = std::move(*tex);
  }
  cache.entries.insert_or_assign(id->get<std::string>(), std::move(result));
}

void start_template_preview_loader(TemplatePreviewCache& cache, std::string template_id,
                                   std::optional<std::filesystem::path> root, std::optional<std::string> account_id,
                                   std::optional<session::AccountSession> session) {
  app::start_job(cache.loader, [id = std::move(template_id), root = std::move(root), account = std::move(account_id),
                                session = std::move(session)]() mutable {
    return load_template_preview(std::move(id), std::move(root), std::move(account), std::move(session));
  });
}

std::string_view preview_placeholder_text(const TemplatePreviewCache& cache, std::string_view template_id,
                                          bool have_account_or_session) {
  auto it = cache.entries.find(template_id);
  bool failed = it != cache.entries.end() && std::holds_alternative<PreviewFailed>(it->second);
  if (failed || !have_account_or_session) return "Preview unavailable";
  return "Loading preview\u2026";
}

float preview_scale(float card_width, int texture_width, int texture_height) {
  if (texture_width <= 0 || texture_height <= 0) return 0;
  float box = std::min(144.0f, std::max(1.0f, card_width - 16.0f));
  return std::min(box / static_cast<float>(texture_width), 152.0f / static_cast<float>(texture_height));
}

bool load_template_preview_texture(TemplatePreviewCache& cache, const nlohmann::json& entry, bool selected,
                                   const std::optional<std::filesystem::path>& root,
                                   const std::optional<std::string>& account_id,
                                   const std::optional<session::AccountSession>& session) {
  if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) return false;
  const std::string id = entry["id"].get<std::string>();
  float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::PushID(id.c_str());
  bool clicked = ImGui::InvisibleButton("card", ImVec2(width, 220));
  bool hovered = ImGui::IsItemHovered();
  bool visible = ImGui::IsItemVisible();
  ImGui::PopID();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (!visible) return false;

  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImVec2 bottom(top.x + width, top.y + 220);
  ImU32 fill = selected ? IM_COL32(75, 106, 154, 255) : hovered ? IM_COL32(116, 116, 116, 255) : IM_COL32(128, 128, 128, 255);
  draw->AddRectFilled(top, bottom, fill);

  auto it = cache.entries.find(id);
  const platform::Texture* tex = it == cache.entries.end() ? nullptr : std::get_if<platform::Texture>(&it->second);
  if (tex && *tex) {
    float s = preview_scale(width, tex->width(), tex->height());
    float w = tex->width() * s, h = tex->height() * s;
    ImVec2 a(top.x + (width - w) / 2, top.y + 180 - h);
    draw->AddImage(tex->id(), a, ImVec2(a.x + w, a.y + h));
  } else {
    std::string_view text = preview_placeholder_text(cache, id, account_id.has_value() || session.has_value());
    ImFont* font = ImGui::GetFont();
    ImVec2 size = font->CalcTextSizeA(11, FLT_MAX, 0, text.data(), text.data() + text.size());
    draw->AddText(font, 11, ImVec2(top.x + (width - size.x) / 2, top.y + 104 - size.y / 2), IM_COL32_WHITE,
                  text.data(), text.data() + text.size());
  }

  std::string name = entry.contains("name") && entry["name"].is_string() ? entry["name"].get<std::string>() : id;
  float wrap = std::max(width - 12, 1.0f);
  ImFont* font = ImGui::GetFont();
  ImVec2 size = font->CalcTextSizeA(11, FLT_MAX, wrap, name.c_str(), name.c_str() + name.size());
  draw->AddText(font, 11, ImVec2(top.x + (width - size.x) / 2, top.y + 200), IM_COL32(255, 255, 255, 255), name.c_str(),
                name.c_str() + name.size(), wrap);

  if (selected) {
    draw->AddRect(ImVec2(top.x + 2, top.y + 2), ImVec2(bottom.x - 2, bottom.y - 2), IM_COL32(37, 99, 235, 255), 6, 0, 2);
  }
  if (!cache.loader && it == cache.entries.end()) {
    start_template_preview_loader(cache, id, root, account_id, session);
  }
  return clicked;
}

}  // namespace templates
