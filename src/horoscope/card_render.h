#pragma once
// The printable card: the card image scaled to 1200 × 1800 px with each text layer of the layout
// rasterised at its box size and composited over it, turned about the box centre and weighted by
// its opacity, encoded as PNG.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/timefmt.h"
#include "horoscope/card_layers.h"
#include "image/image.h"

namespace horoscope_card {

// The card image is decoded by the bounded decoder with at most this many bytes of picture.
inline constexpr std::uint64_t kMaxCardImageDecodeBytes = 268'435'456;  // 256 MiB

// The text a layer shows ("%Text%" is wrapped separately); nothing for an unknown code.
std::optional<std::string> layer_code_text(std::string_view code, std::string_view card_name,
                                           std::string_view sign_name, const timefmt::CivilTime& now);

horoscope::Result<std::vector<std::uint8_t>> render_card(std::string_view card_image, std::string_view reading,
                                                         std::string_view card_name, std::string_view sign_name,
                                                         const std::vector<CardLayer>& layers);

namespace testing {
// The same card, with the date and time the layers show given, as pixels (no PNG round trip).
horoscope::Result<image::RgbaImage> render_card_image(std::string_view card_image, std::string_view reading,
                                                      std::string_view card_name, std::string_view sign_name,
                                                      const std::vector<CardLayer>& layers,
                                                      const timefmt::CivilTime& now);
}  // namespace testing

}  // namespace horoscope_card
