// The Template document (from the cloud's Template list or a package's manifest) as composition
// and the booth read it: the canvas and layer checks, placement, text and code layers, QR layers
// and stickers, drawn as the Template cards' preview (at most 640 pixels a side) and, for small
// canvases, as a Result; then the shot count and layer order the editor and the booth use.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "image/codec.h"
#include "results/results.h"
#include "templates/composition.h"
#include "templates/template_model.h"

namespace {

std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t a) {
  auto bytes = image::encode_png(image::RgbaImage(w, h, r, 40, 200, a));
  if (!bytes) std::abort();
  return *bytes;
}

const templates::TemplatePackage& assets() {
  static const templates::TemplatePackage made = [] {
    templates::TemplatePackage p;
    p.assets["assets/base.png"] = png(8, 6, 10, 255);
    p.assets["assets/sticker.png"] = png(3, 5, 250, 128);
    p.assets["assets/broken.png"] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
    return p;
  }();
  return made;
}

// A Result's canvas is drawn at the Template's full size: only small ones, to keep one run short.
constexpr std::uint64_t kResultPixels = 250'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  templates::Json doc = templates::Json::parse(fuzz::text_of(data, size), nullptr, false);
  if (!doc.is_object()) return 0;
  (void)templates::template_shot_count(doc);
  (void)templates::drawing_order(doc);
  (void)templates::editor_layer_order(doc);

  templates::TemplatePackage package = assets();
  package.document = doc;
  auto preview = composition::compose_template_preview(package);
  if (preview && (preview->width > 640 || preview->height > 640)) std::abort();

  auto width = templates::read_u64(doc, "width"), height = templates::read_u64(doc, "height");
  std::uint64_t shots = templates::template_shot_count(doc);
  if (width && height && *width <= kResultPixels && *height <= kResultPixels && *width * *height <= kResultPixels &&
      shots <= 16) {
    package.document =
        results::prepare_template(doc, results::LocalTime{2026, 12, 17, 9, 30}, "A1B2C3", "https://example.com/r/abc");
    auto photo = png(4, 3, 90, 255);
    std::vector<std::vector<std::uint8_t>> photos(shots, photo);
    auto result = composition::compose_result_png(package, photos);
    (void)result;
  }
  return 0;
}
