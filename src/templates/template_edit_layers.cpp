// New artwork in the editor (image, QR and code layers, the background picture) and the sample
// preview composed with placeholder photos.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/fsutil.h"
#include "base/uuid.h"
#include "image/codec.h"
#include "templates/composition.h"
#include "templates/template_edit.h"
#include "templates/template_media.h"

namespace template_edit {

namespace {

// The hyphens are dropped because the result goes straight into layer ids and asset file names.
// Where a layer and its picture are made together, one call serves both, so the two share the same
// id.
std::string new_id() {
  std::string id = uuid::new_v4();
  std::erase(id, '-');
  return id;
}

std::unexpected<EditError> invalid_input(std::string text) {
  return std::unexpected(EditError{EditError::Kind::InvalidInput, std::move(text)});
}

constexpr std::string_view kSizeText = "Image must be 1 byte to 25 MB";
constexpr std::string_view kTypeText = "Choose a PNG, JPEG or WebP image";

// The extension by signature, in the order PNG, JPEG, WebP; nothing when none matches.
std::optional<std::string> picture_extension(std::span<const std::uint8_t> b) {
  // Three bytes are the least the JPEG test reads, and this guard covers b[0] to b[2]. The longer
  // PNG and WebP tests check their own lengths, so a short file falls through to no match.
  if (b.size() < 3) return std::nullopt;
  static constexpr std::uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::equal(kPng, kPng + 8, b.begin())) return "png";
  if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "jpg";
  // WebP sits in a RIFF container: "RIFF" in bytes 0 to 3, a size in bytes 4 to 7 that differs per
  // file and is skipped, then "WEBP" in bytes 8 to 11.
  if (b.size() >= 12 && std::equal(b.begin(), b.begin() + 4, "RIFF") &&
      std::equal(b.begin() + 8, b.begin() + 12, "WEBP"))
    return "webp";
  return std::nullopt;
}

// The last path component of the text as the operator chose it (either separator), or "Image".
std::string layer_name_from_path(const std::filesystem::path& path) {
  const std::string text = path.string();
  const auto cut = text.find_last_of("/\\");
  std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
  // The name ends up in a JSON document, and nlohmann::json by default throws when it dumps text
  // that is not UTF-8, so the bytes are tested before the name is used.
  auto valid_utf8 = [](std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      const auto c = static_cast<unsigned char>(s[i]);
      // The lead byte gives the length: 0x41 gives 1, 0xC3 gives 2, 0xE0 gives 3 and 0xF0 gives 4.
      // A stray continuation byte such as 0x80 gives 0 and fails the text.
      std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (n == 0 || i + n > s.size()) return false;
      for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
      i += n;
    }
    return true;
  };
  // A path that ends in a separator leaves an empty name, which also becomes "Image".
  if (name.empty() || !valid_utf8(name)) return "Image";
  return name;
}

}  // namespace

// The fields a code layer may show, each with the sample text drawn for it. add_code_layer refuses
// a field that is not listed here, so a new one needs an entry first. The table is built once and
// the returned reference stays valid.
const std::vector<CodeField>& code_fields() {
  static const std::vector<CodeField> fields = {
      {"%Text%", "%Text%"},
      {"%Card%", "Zodiac and card"},
      {"%Date%", "09/21/26"},
      {"%MediumDate%", "21 September 2026"},
      {"%Time24%", "21:46"},
      {"%File%", "img_0001.jpg"},
      {"%Filenameshort%", "img_0001"},
  };
  return fields;
}

// The error kind tells the caller whose problem it is: InvalidInput for a wrong size or type,
// System when the file cannot be read, General when the signature matches but the picture does not
// decode.
std::expected<PictureFile, EditError> read_picture_file(const std::filesystem::path& path) {
  // The size is checked before anything is read, so a huge file is never loaded whole.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec)
    return std::unexpected(EditError{EditError::Kind::System, core::Error::from_error_code(ec, path.string()).text});
  if (size < 1 || size > kMaxPictureBytes) return invalid_input(std::string(kSizeText));
  // The limit is given again because the file can grow between the size check and the read.
  // Comparing the returned text with kSizeText tells that case from other read failures.
  auto raw = fsutil::read_file(path, kMaxPictureBytes, kSizeText);
  if (!raw) {
    const bool too_large = raw.error().text == kSizeText;
    return std::unexpected(
        EditError{too_large ? EditError::Kind::InvalidInput : EditError::Kind::System, raw.error().text});
  }
  PictureFile out;
  out.bytes.assign(raw->begin(), raw->end());
  // The file can also have been emptied since its size was taken.
  if (out.bytes.empty()) return invalid_input(std::string(kSizeText));
  auto ext = picture_extension(out.bytes);
  if (!ext) return invalid_input(std::string(kTypeText));
  out.extension = *ext;
  // Decoded within the same memory bound as composition, so what the editor accepts composes.
  auto decoded = image::decode(out.bytes);
  if (!decoded) return std::unexpected(EditError{EditError::Kind::General, decoded.error()});
  // Only the dimensions are kept from the decoded picture; the layer stores the file's own bytes,
  // not re-encoded ones.
  out.width = decoded->width;
  out.height = decoded->height;
  return out;
}

// Whatever can be refused is refused before the undo snapshot, so a bad file leaves the document
// and the undo history as they were.
std::expected<std::string, EditError> add_image_layer_from_file(TemplateEditor& e, const std::filesystem::path& path) {
  auto picture = read_picture_file(path);
  if (!picture) return std::unexpected(picture.error());
  const auto [W, H] = canvas_size(e);
  // Fits the picture inside the canvas and shows it at half size at most. On a 1200 x 1800 canvas
  // a 4000 x 3000 picture gets min(0.3, 0.6, 0.5) = 0.3, so 1200 x 900 at (0, 450), while a 400 x
  // 300 one gets 0.5 and becomes 200 x 150.
  const double s = std::min({static_cast<double>(W) / picture->width, static_cast<double>(H) / picture->height, 0.5});
  // A very thin picture would round to nothing: 5000 x 1 at scale 0.24 gives a height of 0, which
  // is raised to 1.
  const auto side = [&](std::uint32_t v) { return std::max<std::int64_t>(std::llround(v * s), 1); };
  const std::int64_t width = side(picture->width), height = side(picture->height);
  std::string id = new_id();
  const std::string asset = "assets/layer-" + id + "." + picture->extension;
  Json layer = Json::object();
  layer["id"] = id;
  layer["name"] = layer_name_from_path(path);
  layer["kind"] = "image";
  layer["imageUrl"] = asset;
  layer["x"] = (W - width) >> 1;
  layer["y"] = (H - height) >> 1;
  layer["width"] = width;
  layer["height"] = height;
  layer["rotationDegrees"] = 0;
  // The snapshot has to come before the first change to the editor, or undo would return to a
  // half-changed state.
  push_undo_snapshot(e);
  e.image_file_path = path.string();
  append_layer_with_asset(e, std::move(layer), asset, std::move(picture->bytes));
  return id;
}

std::expected<void, EditError> set_template_image(TemplateEditor& e, const std::filesystem::path& path) {
  auto picture = read_picture_file(path);
  if (!picture) return std::unexpected(picture.error());
  // Each picture gets a new asset name, so the entry of the former background stays in the asset
  // map instead of being overwritten.
  const std::string asset = "assets/base-" + new_id() + "." + picture->extension;
  push_undo_snapshot(e);
  e.template_image_path = path.string();
  (*e.document)["imageUrl"] = asset;
  // The copy must come first, since the next line moves the bytes out.
  e.assets[asset] = picture->bytes;
  e.new_assets[asset] = std::move(picture->bytes);
  return {};
}

// A template holds one QR layer at most, so the existing layers are searched before anything is
// drawn.
std::expected<std::string, std::string> add_qr_layer(TemplateEditor& e) {
  for (const Json& layer : image_layers(e)) {
    const std::string* kind = templates::read_text(layer, "kind");
    if (kind && *kind == "qr") return std::unexpected(std::string("QR layer already exists"));
  }
  auto png = template_media::render_qr_image(templates::kSampleQrValue, 640);
  if (!png) return std::unexpected(png.error());
  const auto [W, H] = canvas_size(e);
  const std::int64_t short_side = std::min(W, H);
  // A fifth of the short side, at least 180, but not more than the short side itself. A 1200 x
  // 1800 canvas gives 240, a short side of 600 gives 180 rather than 120, and a short side of 100
  // gives 100.
  const std::int64_t S = std::min(std::max<std::int64_t>(short_side / 5, 180), short_side);
  std::string id = "qr-" + new_id();
  const std::string asset = "assets/layer-" + id + ".png";
  Json layer = Json::object();
  layer["id"] = id;
  layer["name"] = "QR Code";
  layer["kind"] = "qr";
  layer["imageUrl"] = asset;
  layer["x"] = (W - S) >> 1;
  layer["y"] = (H - S) >> 1;
  layer["width"] = S;
  layer["height"] = S;
  layer["rotationDegrees"] = 0;
  append_layer_with_asset(e, std::move(layer), asset, std::move(*png));
  return id;
}

std::expected<std::string, std::string> add_code_layer(TemplateEditor& e, std::string_view code_field) {
  const auto& fields = code_fields();
  auto it = std::find_if(fields.begin(), fields.end(), [&](const CodeField& f) { return f.field == code_field; });
  if (it == fields.end()) return std::unexpected(std::string("Unknown Code field"));
  const auto [W, H] = canvas_size(e);
  // 34% of the canvas width in whole numbers: 1200 gives 408.
  const std::int64_t P = std::max<std::int64_t>(W * 17 / 50, 1);
  // 15% of the layer width, at least 50, capped by the canvas height: 408 gives 61, while a width
  // of 68 would give 10 and is raised to 50.
  const std::int64_t height = std::min(H, std::max<std::int64_t>(P * 15 / 100, 50));
  template_media::TextParams params;
  params.text = it->sample;
  // The sample is drawn at a fixed 1200 x 180, the same 15% proportion as the layer, whatever the
  // canvas size.
  params.width = 1200;
  params.height = 180;
  params.family = "Sarabun";
  params.size = 86;
  params.colour = "#111111";
  params.align = "center";
  auto png = template_media::render_code_text(params);
  if (!png) return std::unexpected(png.error());
  std::string id = "code-" + new_id();
  const std::string asset = "assets/layer-" + id + ".png";
  // The font size is worked out in single precision and stored as that value.
  const float font_size = std::max(static_cast<float>(height) * 0.64f, 1.0f);
  Json layer = Json::object();
  layer["id"] = id;
  layer["name"] = std::string(code_field);
  layer["kind"] = "code";
  layer["code"] = std::string(code_field);
  layer["imageUrl"] = asset;
  layer["x"] = (W - P) >> 1;
  layer["y"] = (H - height) >> 1;
  layer["width"] = P;
  layer["height"] = height;
  layer["rotationDegrees"] = 0;
  layer["fontFamily"] = "Sarabun";
  layer["fontSize"] = static_cast<double>(font_size);
  layer["fontColor"] = "#111111";
  layer["letterSpacing"] = 0;
  layer["lineSpacing"] = 0;
  layer["textAlign"] = "center";
  append_layer_with_asset(e, std::move(layer), asset, std::move(*png));
  return id;
}

// Adds a finished layer, its order entry and its picture together, then selects it. It pushes no
// undo snapshot; add_image_layer_from_file does that just before calling.
void append_layer_with_asset(TemplateEditor& e, Json layer, const std::string& asset_path,
                             std::vector<std::uint8_t> asset_bytes) {
  // The key is taken while the layer is still whole, because it is moved into the document further
  // down.
  std::string key = templates::image_key(templates::read_text(layer, "id") ? *templates::read_text(layer, "id") : "");
  auto order = layer_order(e);
  order.push_back(key);
  // The order is read before `imageLayers` grows, so the new layer is not also in a default order.
  Json list = Json::array();
  for (const auto& k : order) list.push_back(k);
  (*e.document)["layerOrder"] = std::move(list);
  // A missing or non-array "imageLayers" is replaced by an empty array, so the push below works on
  // any document object.
  auto layers = e.document->find("imageLayers");
  if (layers == e.document->end() || !layers->is_array()) (*e.document)["imageLayers"] = Json::array();
  (*e.document)["imageLayers"].push_back(std::move(layer));
  e.assets[asset_path] = asset_bytes;
  e.new_assets[asset_path] = std::move(asset_bytes);
  e.selected_key = std::move(key);
}

std::expected<std::vector<std::uint8_t>, std::string> placeholder_photo(std::uint32_t i) {
  // Gives each photo its own repeatable colour. Photo 0 is (80, 120, 180); photo 2 is (226, 83,
  // 19), since 226, 338 and 274 are taken modulo 255.
  const auto channel = [&](std::uint32_t a, std::uint32_t b) { return static_cast<std::uint8_t>((a * i + b) % 255); };
  image::RgbaImage photo(80, 80, channel(73, 80), channel(109, 120), channel(47, 180), 255);
  return image::encode_png(photo);
}

std::expected<void, std::string> render_sample_preview(TemplateEditor& e) {
  // A missing or zero shotCount still gets one photo, and a large one is cut to 32 so the preview
  // stays cheap.
  std::uint64_t n = 1;
  if (auto count = templates::read_u64(e.document, "shotCount"); count && *count > 0)
    n = std::min<std::uint64_t>(*count, 32);
  std::vector<std::vector<std::uint8_t>> photos;
  photos.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    auto png = placeholder_photo(i);
    if (!png) return std::unexpected(png.error());
    photos.push_back(std::move(*png));
  }
  templates::TemplatePackage package;
  package.document = e.document;
  package.assets = e.assets;
  auto composed = composition::compose_result_png(package, photos);
  if (!composed) return std::unexpected(composed.error().to_text());
  // Replaced only after composing succeeds, so a failed preview keeps the former picture.
  e.sample_png = std::move(*composed);
  return {};
}

}  // namespace template_edit
