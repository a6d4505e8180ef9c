/*
 * Reads and changes an account's Styles and settings over the API client, and works out crops and
 * moves locally. Replies go through strict parsers in which one bad entry fails the whole reply. A
 * change counts as done only when the reply confirms it, so a plain success status is not enough.
 * The catalog fetch keeps the last good reply in a cache and falls back on it after a transient
 * error. An upload goes from size check to signature check, crop, PNG and post, one image at a
 * time.
 */
#include "face_swap/face_swap_styles.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "ai/style_catalog.h"
#include "cloud/api_upload.h"
#include "faces/face_detect.h"
#include "image/codec.h"
#include "image/resample.h"

namespace face_swap {

namespace {

using Json = nlohmann::json;

bool is_id(std::string_view s) { return api::is_id(s, 100); }

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" with its two bytes is
// one character.
std::size_t utf8_chars(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

// Nothing is escaped here; callers check the id with is_id first.
std::string account_query(std::string_view account_id) { return "?userId=" + std::string(account_id); }

// Turns an API error into its display text. fetch_face_swap_styles makes its request directly
// instead, because it must still ask whether the error was transient.
StyleResult<Json> call(api::ApiClient& client, std::string_view method, const std::string& path,
                       const std::optional<Json>& body = std::nullopt) {
  auto reply = api::request_json(client, method, path, body);
  if (!reply) return fail(api::api_error_display(reply.error()));
  return std::move(*reply);
}

}  // namespace

bool is_style_type(std::string_view t) { return t == "female" || t == "male" || t == "couple"; }

// All or nothing: the first bad entry fails the catalog. The reply's order is kept, and
// save_face_swap_style_order and move_face_swap_style depend on it.
StyleResult<std::vector<FaceSwapStyle>> parse_face_swap_catalog(const Json& reply) {
  const Json* styles = reply.is_object() && reply.contains("styles") ? &reply["styles"] : nullptr;
  if (!styles || !styles->is_array()) return fail("Face Swap styles missing");
  if (styles->size() > kMaxCatalogStyles) return fail("Face Swap catalog too large");
  std::vector<FaceSwapStyle> out;
  std::set<std::pair<std::string, std::string>> seen;
  for (const Json& s : *styles) {
    // Gives a pointer into the reply, or null for a missing key, a value that is not a string or
    // an entry that is not an object. An entry such as 5 therefore ends as "Face Swap style ID
    // missing".
    auto text = [&](const char* key) -> const std::string* {
      if (!s.is_object()) return nullptr;
      auto it = s.find(key);
      return it != s.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    const std::string *id = text("id"), *owner = text("ownerUserId"), *type = text("type"), *name = text("name");
    if (!id) return fail("Face Swap style ID missing");
    if (!owner) return fail("Face Swap style owner missing");
    if (!type) return fail("Face Swap type missing");
    if (!name) return fail("Face Swap name missing");
    // The limit is in characters: 200 two-byte letters pass although they take 400 bytes.
    const std::size_t chars = utf8_chars(*name);
    if (!is_id(*id) || !is_id(*owner) || !is_style_type(*type) || chars < 1 || chars > 200)
      return fail("Invalid Face Swap style");
    const std::string* url = text("imageUrl");
    if (!url) return fail("Face Swap image missing");
    // The address must be exactly the one built from the checked ids, so a reply cannot bring in
    // another host or path.
    const std::string want = "/api/face-swap-styles/" + *owner + "/" + *id;
    if (*url != want) return fail("Unexpected Face Swap image path");
    // The key is owner and id together; the same id under two owners is no duplicate.
    if (!seen.emplace(*owner, *id).second) return fail("Duplicate Face Swap style");
    out.push_back({*id, *owner, *name, *type, want, want + "?thumbnail=1"});
  }
  return out;
}

StyleResult<FaceSwapSettings> parse_face_swap_settings(const Json& reply) {
  if (!reply.is_object()) return fail("Face Swap admin setting missing");
  auto fs = reply.find("faceSwap");
  if (fs == reply.end() || !fs->is_object() || !fs->contains("useAdminStyles") || !(*fs)["useAdminStyles"].is_boolean())
    return fail("Face Swap admin setting missing");
  auto can = reply.find("canToggleAdminStyles");
  if (can == reply.end() || !can->is_boolean()) return fail("Face Swap permission missing");
  auto count = reply.find("adminStyleCount");
  // json also counts unsigned numbers as integers, so a large one reaches the second test too;
  // beyond the int64 range it turns negative there and still fails. A number with a fraction part,
  // such as 5.0, passes neither test.
  const bool count_ok =
      count != reply.end() &&
      ((count->is_number_unsigned() && count->get<std::uint64_t>() <= 100'000) ||
       (count->is_number_integer() && count->get<std::int64_t>() >= 0 && count->get<std::int64_t>() <= 100'000));
  if (!count_ok) return fail("Face Swap admin count invalid");
  // The count is at most 100,000 by now, so the narrowing cast loses nothing.
  return FaceSwapSettings{(*fs)["useAdminStyles"].get<bool>(), can->get<bool>(),
                          static_cast<std::uint32_t>(count->get<std::int64_t>())};
}

StyleResult<std::vector<FaceSwapStyle>> fetch_face_swap_styles(api::ApiClient& client, std::string_view account_id) {
  if (!is_id(account_id)) return fail("Invalid account ID");
  // Without a cache folder the fetch ends before any request.
  auto folder = ai::selection_cache_folder();
  if (!folder) return fail(folder.error().text);
  auto reply = api::request_json(client, "GET", "/api/face-swap-styles" + account_query(account_id));
  if (reply) {
    auto catalog = parse_face_swap_catalog(*reply);
    // Written only after the reply has parsed, so a bad reply cannot replace the last good one. A
    // failed write is ignored because the catalog is already at hand.
    if (catalog) (void)ai::write_cached_catalog(*folder, account_id, kCatalogCacheIdentity, *reply);
    return catalog;
  }
  // Other errors are reported even when a cached catalog exists.
  if (!ai::is_transient(reply.error())) return fail(api::api_error_display(reply.error()));
  auto cached = ai::read_cached_catalog(*folder, account_id, kCatalogCacheIdentity);
  // With nothing usable in the cache the caller gets the request's error, not the cache's.
  if (!cached || !*cached) return fail(api::api_error_display(reply.error()));
  // The cache holds the raw reply, so it goes through the same checks as a fresh one.
  return parse_face_swap_catalog(**cached);
}

StyleStatus save_face_swap_style_order(api::ApiClient& client, std::string_view account_id, std::string_view type,
                                       const std::vector<std::string>& ordered_ids) {
  // A repeated id makes the set smaller than the list: a, b, a gives 2 against 3.
  const std::set<std::string> distinct(ordered_ids.begin(), ordered_ids.end());
  if (!is_id(account_id) || !is_style_type(type) || ordered_ids.empty() || ordered_ids.size() > kMaxCatalogStyles ||
      distinct.size() != ordered_ids.size() ||
      !std::all_of(ordered_ids.begin(), ordered_ids.end(), [](const auto& id) { return is_id(id); }))
    return fail("Invalid Face Swap order");
  auto reply = call(client, "PATCH", "/api/admin/face-swap-styles" + account_query(account_id),
                    Json{{"orderedIds", ordered_ids}, {"type", type}});
  if (!reply) return std::unexpected(reply.error());
  auto catalog = parse_face_swap_catalog(*reply);
  if (!catalog) return std::unexpected(catalog.error());
  // The group is rebuilt from the returned catalog and must equal the list sent, in ids and order.
  // After sending a, b a reply with b, a fails, and so does one with a, b, c: the list has to name
  // the account's whole group of that type.
  std::vector<std::string> saved;
  for (const FaceSwapStyle& s : *catalog)
    if (s.owner_user_id == account_id && s.type == type) saved.push_back(s.id);
  if (saved != ordered_ids) return fail("Face Swap order was not saved");
  return {};
}

StyleStatus delete_face_swap_style(api::ApiClient& client, std::string_view account_id, std::string_view style_id) {
  if (!is_id(account_id) || !is_id(style_id)) return fail("Invalid Face Swap style");
  auto reply =
      call(client, "DELETE", "/api/admin/face-swap-styles/" + std::string(style_id) + account_query(account_id));
  if (!reply) return std::unexpected(reply.error());
  // Needs the boolean true; 1 or "true" does not count.
  if (!reply->is_object() || !reply->contains("success") || (*reply)["success"] != Json(true))
    return fail("Face Swap style was not deleted");
  return {};
}

StyleStatus set_face_swap_style_type(api::ApiClient& client, std::string_view account_id, std::string_view style_id,
                                     std::string_view type) {
  if (!is_id(account_id) || !is_id(style_id) || !is_style_type(type)) return fail("Invalid Face Swap style change");
  auto reply = call(client, "PATCH", "/api/admin/face-swap-styles/" + std::string(style_id) + account_query(account_id),
                    Json{{"type", type}});
  if (!reply) return std::unexpected(reply.error());
  const Json* style = reply->is_object() && reply->contains("style") ? &(*reply)["style"] : nullptr;
  // The reply must repeat the new type; an answer with the former type is a failure even though
  // the request went through.
  if (!style || !style->is_object() || !style->contains("type") || !(*style)["type"].is_string() ||
      (*style)["type"].get<std::string>() != type)
    return fail("Face Swap type was not saved");
  return {};
}

StyleResult<std::size_t> upload_face_swap_styles(api::ApiClient& client, std::string_view account_id,
                                                 std::string_view type, const std::vector<StyleUploadItem>& items,
                                                 std::size_t* done_out) {
  std::size_t done = 0;
  // Reset before the checks, so a refused list leaves 0 and not an earlier count.
  if (done_out) *done_out = 0;
  if (items.empty() || items.size() > kMaxUploadItems) return fail("Choose 1\u201350 Face Swap images");
  for (const StyleUploadItem& item : items) {
    auto one = upload_cropped_style(client, account_id, type, item);
    // Items sent before the failure stay uploaded. If the third of five fails, the text starts
    // with "2 of 5 Styles uploaded" and the caller's count is 2.
    if (!one) return fail(fmt::format("{} of {} Styles uploaded: {}", done, items.size(), one.error()));
    ++done;
    // Updated after each item, since the error return carries no number.
    if (done_out) *done_out = done;
  }
  return done;
}

StyleStatus upload_cropped_style(api::ApiClient& client, std::string_view account_id, std::string_view type,
                                 const StyleUploadItem& item) {
  if (!is_id(account_id) || !is_style_type(type)) return fail("Invalid Face Swap upload");
  // The size is checked before anything is read, so an oversized file is never loaded.
  std::error_code ec;
  const auto size = std::filesystem::file_size(item.path, ec);
  if (ec) return fail(ec.message());
  if (size > kMaxStyleImageBytes) return fail("Face Swap image must be 25 MB or smaller");
  std::ifstream in(item.path, std::ios::binary);
  if (!in) return fail("Could not open " + item.path.string());
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("Could not read " + item.path.string());
  // Goes by the leading bytes, so a wrong extension does not matter.
  if (!is_png_or_jpeg(bytes)) return fail("Choose a PNG or JPG image");
  auto png = crop_style_image(bytes, item.crop);
  if (!png) return std::unexpected(png.error());
  std::string file_name = item.path.filename().string();
  // A name that is not UTF-8 becomes empty and is then refused by the length check below.
  if (!api::is_valid_utf8(file_name)) file_name.clear();
  // Only the last extension goes: "party.final.png" gives "party.final". Without a dot rfind gives
  // npos and substr keeps the whole name; ".png" leaves nothing and is refused.
  const auto dot = file_name.rfind('.');
  const std::string name(api::trim_unicode(std::string_view(file_name).substr(0, dot)));
  const std::size_t chars = utf8_chars(name);
  if (chars < 1 || chars > 200) return fail("Face Swap style name is invalid");
  // Name and type are fixed because crop_style_image returns PNG for JPEG sources too.
  api::FormFile file{"file", "style.png", "image/png", std::string(png->begin(), png->end())};
  auto reply = api::post_multipart(client, "POST", "/api/admin/face-swap-styles" + account_query(account_id),
                                   {{"name", name}, {"type", std::string(type)}}, file, kMaxStyleImageBytes);
  if (!reply) return fail(api::api_error_display(reply.error()));
  const Json* style = reply->is_object() && reply->contains("style") ? &(*reply)["style"] : nullptr;
  if (!style || !style->is_object() || !style->contains("id") || !(*style)["id"].is_string())
    return fail("Face Swap upload response missing style");
  return {};
}

StyleResult<FaceSwapSettings> fetch_face_swap_settings(api::ApiClient& client, std::string_view account_id) {
  if (!is_id(account_id)) return fail("Invalid account ID");
  auto reply = call(client, "GET", "/api/admin/face-swap-settings" + account_query(account_id));
  if (!reply) return std::unexpected(reply.error());
  return parse_face_swap_settings(*reply);
}

StyleResult<FaceSwapSettings> set_use_admin_styles(api::ApiClient& client, std::string_view account_id, bool wanted) {
  if (!is_id(account_id)) return fail("Invalid account ID");
  auto current = fetch_face_swap_settings(client, account_id);
  if (!current) return current;
  // Tested before the comparison below, so an account without the permission gets this failure
  // even when the setting already has the wanted value.
  if (!current->can_toggle_admin_styles) return fail("Shared Face Swap styles cannot be changed for this account");
  // Nothing to change, so no PATCH is sent.
  if (current->use_admin_styles == wanted) return current;
  auto reply = call(client, "PATCH", "/api/admin/face-swap-settings",
                    Json{{"faceSwap", {{"useAdminStyles", wanted}}}, {"userId", account_id}});
  if (!reply) return std::unexpected(reply.error());
  auto saved = parse_face_swap_settings(*reply);
  if (!saved) return saved;
  // The settings returned are those of the reply, and they must show the wanted value.
  if (saved->use_admin_styles != wanted) return fail("Face Swap setting was not saved");
  return saved;
}

// Changes nothing on the back end: the result holds the type and the full id list that
// save_face_swap_style_order takes. With a, b, c in the group, moving c up gives a, c, b.
StyleResult<StyleGroupOrder> move_face_swap_style(const std::vector<FaceSwapStyle>& catalog,
                                                  std::string_view account_id, std::string_view style_id, bool up) {
  if (!is_id(account_id) || !is_id(style_id)) return fail("Invalid Face Swap style");
  auto own = std::find_if(catalog.begin(), catalog.end(),
                          [&](const FaceSwapStyle& s) { return s.id == style_id && s.owner_user_id == account_id; });
  if (own == catalog.end()) return fail("Face Swap style is not owned by this account");
  StyleGroupOrder out{own->type, {}};
  // Styles of other owners or types may stand between two neighbours in the catalog; they are left
  // out, so a move passes over them.
  for (const FaceSwapStyle& s : catalog)
    if (s.owner_user_id == account_id && s.type == own->type) out.ordered_ids.push_back(s.id);
  auto at = std::find(out.ordered_ids.begin(), out.ordered_ids.end(), style_id);
  if (at == out.ordered_ids.end()) return fail("Face Swap style missing");
  // Keeps the swap below inside the list: the first has no previous neighbour, the last no next
  // one.
  if (up ? at == out.ordered_ids.begin() : at + 1 == out.ordered_ids.end())
    return fail("Style is already at the edge of its group");
  std::iter_swap(at, up ? at - 1 : at + 1);
  return out;
}

StyleResult<CropRect> face_swap_crop_rect(std::uint32_t width, std::uint32_t height, const StyleCrop& c) {
  // Refuses NaN and infinity as well as values outside the range.
  auto in = [](float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; };
  if (width == 0 || height == 0 || !in(c.zoom, 1, 3) || !in(c.offset_x, -100, 100) || !in(c.offset_y, -100, 100))
    return fail("Invalid Face Swap crop");
  const float a = static_cast<float>(width) / static_cast<float>(height);
  const float t = 2.0f / 3.0f;
  // fw and fh are the window's shares of width and height. The side that is too long for 2:3 is
  // cut and the other kept whole, then zoom divides both. For 3000 × 2000 at zoom 1, a is 1.5, so
  // fw is 0.444 and fh is 1: about 1333 × 2000 pixels. Zoom 2 halves both shares.
  const float fw = (a > t ? t / a : 1.0f) / c.zoom;
  const float fh = (a < t ? a / t : 1.0f) / c.zoom;
  // The offset spreads over the free margin, so the window stays within the image. With fw 0.444
  // an offset of 100 gives cx 0.222 and a left edge of 0, and -100 puts the right edge at 1. A
  // positive offset thus moves the window left.
  const float cx = 0.5f - c.offset_x * (1 - fw) / 200;
  const float cy = 0.5f - c.offset_y * (1 - fh) / 200;
  return CropRect{cx - fw / 2, cy - fh / 2, cx + fw / 2, cy + fh / 2};
}

StyleResult<std::vector<std::uint8_t>> crop_style_image(std::span<const std::uint8_t> image, const StyleCrop& crop) {
  if (image.empty() || image.size() > kMaxStyleImageBytes) return fail("Face Swap image must be 25 MB or smaller");
  auto decoded = decode_bounded(image, kMaxCropSide, kMaxCropDecodeBytes);
  if (!decoded) return fail(decoded.error());
  const std::uint32_t w = decoded->width, h = decoded->height;
  auto rect = face_swap_crop_rect(w, h, crop);
  if (!rect) return std::unexpected(rect.error());
  // Shares become pixels: 3000 × 2000 with the default crop gives x 833, y 0 and a window of 1333
  // × 2000.
  const std::uint32_t x = std::min(w, round_u32(rect->left * double(w)));
  const std::uint32_t y = std::min(h, round_u32(rect->top * double(h)));
  // At least one pixel, but never past the edge; rounding x and the width apart could otherwise
  // overshoot.
  const std::uint32_t cw =
      std::min(w - x, std::max<std::uint32_t>(1, round_u32((double(rect->right) - rect->left) * w)));
  const std::uint32_t ch =
      std::min(h - y, std::max<std::uint32_t>(1, round_u32((double(rect->bottom) - rect->top) * h)));
  // Happens when the start rounds up to the edge itself: a 1 × 1 image at zoom 3 and offset -100
  // has its left edge at 0.78, so x is 1 and no column remains.
  if (cw == 0 || ch == 0) return fail("Invalid Face Swap crop");
  image::RgbaView view(*decoded);
  // The output size is fixed, so a small window is enlarged.
  image::RgbaImage out = image::resize_lanczos3(view.sub(x, y, cw, ch), 1200, 1800);
  auto png = image::encode_png(out);
  if (!png) return fail(png.error());
  return std::move(*png);
}

}  // namespace face_swap
