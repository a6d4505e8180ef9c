// Card rendering speed: a printable 1200 × 1800 card from a 1024 × 1536 JPEG portrait with seven
// text layers (a 500-character Thai reading wrapped into its box, one layer turned 30°), PNG at
// the end. Its target: within 1.5 × BM_ComposePrint1800x1200 of the same run.
//
//   build/bench/boothdesk_bench --benchmark_filter='RenderCard|ComposePrint1800x1200$'
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "horoscope/card_render.h"
#include "horoscope/reading_fit.h"
#include "image/codec.h"

namespace {

namespace hc = horoscope_card;

// Red and green are ramps across and down, blue a diagonal wave, so the JPEG decoder gets varied
// data instead of one flat colour.
std::string portrait_jpeg() {
  image::RgbaImage img(1024, 1536);
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x) {
      uint8_t* p = img.at(x, y);
      p[0] = uint8_t((x * 255) / img.width);
      p[1] = uint8_t((y * 255) / img.height);
      // The sine swings this between 28 and 228, so the cast to a byte never wraps.
      p[2] = uint8_t(128 + 100 * std::sin(float(x + y) / 40.0f));
      p[3] = 255;
    }
  auto jpeg = image::encode_jpeg(img, 90).value();
  return {jpeg.begin(), jpeg.end()};
}

hc::CardLayer layer(std::string id, std::string code, float x, float y, float w, float h, float size) {
  hc::CardLayer l;
  l.id = std::move(id);
  l.code = std::move(code);
  l.x = x, l.y = y, l.width = w, l.height = h;
  l.fontSize = size;
  return l;
}

// Repeats the sentence past 500 and cuts it back, counting in UTF-32 so that the cut can't fall
// inside a character's UTF-8 bytes.
std::string thai_reading_500() {
  const std::u32string sentence = hc::to_utf32("วันนี้มีโอกาสดีเข้ามา จงเชื่อมั่นในตัวเองและเปิดใจรับสิ่งใหม่ ความสุขเล็ก ๆ กำลังรอคุณอยู่ ");
  std::u32string text;
  while (text.size() < 500) text += sentence;
  text.resize(500);
  // A space left at the cut becomes a letter: the length stays 500 and the text ends in a visible
  // character.
  if (text.back() == U' ') text.back() = U'ค';
  return hc::to_utf8(text);
}

// The portrait and the reading are static, so they are built once even if the library calls this
// function again, and before the timed loop starts.
void BM_RenderCard1200x1800(benchmark::State& state) {
  static const std::string jpeg = portrait_jpeg();
  static const std::string reading = thai_reading_500();
  std::vector<hc::CardLayer> layers{
      layer("title", "%Card%", 80, 80, 1040, 120, 64),           layer("reading", "%Text%", 80, 900, 1040, 720, 32),
      layer("date", "%MediumDate%", 80, 1650, 500, 60, 30),      layer("time", "%Time24%", 620, 1650, 500, 60, 30),
      layer("short-date", "%Date%", 80, 220, 400, 60, 28),       layer("file", "%File%", 720, 220, 400, 60, 28),
      layer("stamp", "%Filenameshort%", 700, 560, 420, 110, 56),
  };
  // Index 6 is "stamp", the last layer in the list above; adding or moving layers there means
  // changing this index too.
  layers[6].rotationDegrees = 30;
  layers[6].opacity = 80;
  for (auto _ : state) {
    auto png = hc::render_card(jpeg, reading, "ดวงดาว", "สิงห์", layers);
    if (!png) {
      state.SkipWithError(png.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(png);
  }
}
// The count is fixed at ten renders a run instead of being chosen by the library, and the wall
// clock is what gets reported.
BENCHMARK(BM_RenderCard1200x1800)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
