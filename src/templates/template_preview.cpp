/*
 * Makes the preview pictures of Templates and keeps them as textures in a cache. For a single
 * Template, a background job composes the picture from the local store or a download, and a later
 * poll turns its message into a texture. Sample entries skip the job: they are composed in
 * parallel and registered before the call returns. On both ways a picture or texture that cannot
 * be made becomes a PreviewFailed entry, which the placeholder text then reports.
 */
#include "templates/template_preview.h"

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "base/beside.h"
#include "cloud/api.h"
#include "core/worker.h"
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
  // The id moves into the message first, so each early return below still tells which Template it
  // was for. `id` refers to that copy, as the parameter is now moved from.
  TemplatePreviewMessage msg{std::move(template_id), std::nullopt};
  const std::string& id = msg.template_id;
  if (root && account_id) {
    auto pkg = template_sync::load_template_package(*root, *account_id, id);
    // The outer test is for a read error and the inner one for a missing file; both lead on to the
    // download. A local package that loads but does not compose returns without a picture and is
    // not downloaded.
    if (pkg && *pkg) {
      msg.image = guest::template_preview_image(std::move(**pkg));
      return msg;
    }
  }
  if (!session) return msg;
  auto client = api::client_from_session(*session);
  if (!client) return msg;
  auto bytes = api::download_template_archive(*client, id);
  if (!bytes) return msg;
  // The download is parsed straight from memory and is not written to the local store here.
  auto pkg = read_template_package(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!pkg) return msg;
  msg.image = guest::template_preview_image(std::move(*pkg));
  return msg;
}

void poll_template_preview_loader(TemplatePreviewCache& cache) {
  channel::poll_slot(cache.loader, [&](TemplatePreviewMessage msg) {
    // Starts as failed and changes only once a texture exists, so a missing picture and a failed
    // texture end the same way.
    PreviewEntry entry = PreviewFailed{};
    if (msg.image) {
      auto tex = platform::Texture::from_rgba(msg.image->pixels, static_cast<int>(msg.image->width),
                                              static_cast<int>(msg.image->height));
      if (tex) entry = std::move(*tex);
    }
    cache.entries.insert_or_assign(std::move(msg.template_id), std::move(entry));
  });
}

void register_entry_previews(TemplatePreviewCache& cache, std::span<const nlohmann::json> entries) {
  // Composed side by side, each on a thread of its own (or here when none can start); the textures
  // are made here, on the GUI thread.
  std::vector<std::pair<std::string, std::future<std::optional<image::RgbaImage>>>> pictures;
  pictures.reserve(entries.size());
  for (const nlohmann::json& entry : entries) {
    const auto id = entry.find("id");
    // An entry that is no JSON object is skipped too, because find() then returns end().
    if (id == entry.end() || !id->is_string()) continue;
    TemplatePackage package;
    package.document = entry;
    pictures.emplace_back(id->get<std::string>(), beside::start([package = std::move(package)]() mutable {
                            return guest::template_preview_image(std::move(package));
                          }));
  }
  // Results are collected in the order of the entries, whichever finishes first, so for a repeated
  // id the later entry wins.
  for (auto& [id, picture] : pictures) {
    std::optional<image::RgbaImage> image = picture.get();
    PreviewEntry result = PreviewFailed{};
    if (image) {
      auto tex =
          platform::Texture::from_rgba(image->pixels, static_cast<int>(image->width), static_cast<int>(image->height));
      if (tex) result = std::move(*tex);
    }
    cache.entries.insert_or_assign(std::move(id), std::move(result));
  }
}

void start_template_preview_loader(TemplatePreviewCache& cache, std::string template_id,
                                   std::optional<std::filesystem::path> root, std::optional<std::string> account_id,
                                   std::optional<session::AccountSession> session) {
  // The closure owns all its inputs and holds no reference to the cache. It is mutable so that the
  // captured values can be moved on.
  app::start_job(cache.loader, [id = std::move(template_id), root = std::move(root), account = std::move(account_id),
                                session = std::move(session)]() mutable {
    return load_template_preview(std::move(id), std::move(root), std::move(account), std::move(session));
  });
}

std::string_view preview_placeholder_text(const TemplatePreviewCache& cache, std::string_view template_id,
                                          bool have_account_or_session) {
  auto it = cache.entries.find(template_id);
  bool failed = it != cache.entries.end() && std::holds_alternative<PreviewFailed>(it->second);
  // Without an account or a session there is nothing to load from, so the text does not promise a
  // picture even when no failure was recorded.
  if (failed || !have_account_or_session) return "Preview unavailable";
  return "Loading preview\u2026";
}

// A 640x480 texture on a card 200 wide gets a box of 144, so the scale is min(0.225, 0.317) =
// 0.225 and the picture 144x108. At 480x640 the height decides: 152 / 640 = 0.2375 gives 114x152.
// Small textures are enlarged, as the scale has no cap at 1.
float preview_scale(float card_width, int texture_width, int texture_height) {
  // Avoids a division by zero; a scale of 0 draws nothing.
  if (texture_width <= 0 || texture_height <= 0) return 0;
  float box = std::min(144.0f, std::max(1.0f, card_width - 16.0f));
  return std::min(box / static_cast<float>(texture_width), 152.0f / static_cast<float>(texture_height));
}

}  // namespace templates
