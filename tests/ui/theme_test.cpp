// The theme's fonts baked on several threads: the joined atlas against one Build of the same fonts.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "ui/font_atlas_check.h"
#include "ui/thai.h"
#include "ui/theme.h"
#include "views/welcome.h"

namespace {

// The start-up set: the kit's fonts and the welcome screen's families.
ui::BakedFonts theme_fonts_unbaked() { return views::welcome::start_fonts_unbaked(); }

// The ▶ glyph of `font` has drawn pixels in the atlas.
bool shape_drawn(ImFontAtlas& atlas, const ImFont& font) {
  const ImFontGlyph* g = font.FindGlyphNoFallback(0x25B6);
  if (!g) return false;
  auto alpha = font_check::alpha_under(font_check::pixels_of(atlas), g->U0, g->V0, g->U1, g->V1);
  return std::count(alpha.begin(), alpha.end(), 255) > 0;
}

class UiFontBake : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);  // start-up bakes before any context exists
  }
  void TearDown() override { ImGui::SetCurrentContext(previous_); }

  // One Build of the whole atlas: with a context current the bake never spreads over threads.
  static void draw_and_rebuild(ui::BakedFonts fonts, ui::BakedFonts& single);
  static ui::BakedFonts single_bake() {
    ImGuiContext* ctx = ImGui::CreateContext();
    ui::BakedFonts fonts = theme_fonts_unbaked();
    EXPECT_EQ(ui::bake_fonts(fonts, 4), 1);
    ImGui::DestroyContext(ctx);
    ImGui::SetCurrentContext(nullptr);
    return fonts;
  }

 private:
  ImGuiContext* previous_ = nullptr;
};

TEST_F(UiFontBake, PartsOnThreadsGiveTheFontsOfOneBuild) {
  ui::BakedFonts single = single_bake();
  ASSERT_EQ(single.atlas->Fonts.Size, 27);
  for (int threads : {2, 5, 64}) {  // more threads than fonts too
    SCOPED_TRACE(threads);
    ui::BakedFonts joined = theme_fonts_unbaked();
    EXPECT_EQ(ui::bake_fonts(joined, threads), 27);  // a part for every font
    font_check::expect_same_fonts(*joined.atlas, *single.atlas);
    // The drawn shapes landed in their fonts' places, and the Thai variants were added.
    for (const auto& [family, list] : joined.fonts)
      for (const auto& [size, f] : list) {
        EXPECT_TRUE(shape_drawn(*joined.atlas, *f)) << family << " " << size;
        EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(ui::kThaiRaisedBase)), nullptr) << family << " " << size;
      }
  }
}

// The joined atlas, and one read back from its bytes, on a context: a frame draws with it, and
// building it again from its own configs (as adding a font later does) gives the same fonts, shapes
// and Thai variants as ever.
TEST_F(UiFontBake, JoinedAndReadBackAtlasesDrawAndRebuild) {
  ui::BakedFonts single = single_bake();
  for (bool read_back : {false, true}) {
    SCOPED_TRACE(read_back ? "read back" : "joined");
    ui::BakedFonts joined = theme_fonts_unbaked();
    ASSERT_EQ(ui::bake_fonts(joined, 3), 27);
    if (read_back) {
      ui::BakedFonts loaded = theme_fonts_unbaked();
      ASSERT_TRUE(ui::load_baked_fonts(loaded, ui::save_baked_fonts(joined)));
      font_check::expect_same_fonts(*loaded.atlas, *joined.atlas);
      joined = std::move(loaded);
    }
    draw_and_rebuild(std::move(joined), single);
  }
}

void UiFontBake::draw_and_rebuild(ui::BakedFonts fonts, ui::BakedFonts& single) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ui::apply_theme(ctx, std::move(fonts));
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(320, 200);
  io.IniFilename = nullptr;
  for (int frame = 0; frame < 2; ++frame) {  // a new window shows from its second frame
    ImGui::NewFrame();
    ImGui::TextUnformatted("สวัสดี ▶ …");
    ImGui::Render();
  }
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);

  ui::rebuild_fonts();
  font_check::expect_same_fonts(*io.Fonts, *single.atlas);
  EXPECT_TRUE(shape_drawn(*io.Fonts, *ui::font(ui::kBodySize)));
  EXPECT_TRUE(shape_drawn(*io.Fonts, *ui::font(32, true)));
  EXPECT_NE(ui::font(ui::kBodySize)->FindGlyphNoFallback(static_cast<ImWchar>(ui::kThaiRaisedBase)), nullptr);
  ImGui::DestroyContext(ctx);
  ImGui::SetCurrentContext(nullptr);
}

// Bytes saved from other fonts, or damaged, are refused and leave the fonts unbaked.
TEST_F(UiFontBake, BytesOfOtherFontsAreRefused) {
  ui::BakedFonts baked = theme_fonts_unbaked();
  ui::bake_fonts(baked, 3);
  const std::vector<unsigned char> bytes = ui::save_baked_fonts(baked);
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_TRUE(ui::save_baked_fonts(theme_fonts_unbaked()).empty());  // nothing baked, nothing saved

  ui::FontDefinitions other_sizes = ui::base_font_definitions();
  other_sizes.bakes.back().second += 1;
  auto damaged = [&](std::size_t at) {
    std::vector<unsigned char> b = bytes;
    b[at] ^= 0x40;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    bool other_fonts = false;
  };
  const Case cases[] = {
      {"none", {}},
      {"cut short", {bytes.begin(), bytes.end() - 1}},
      {"a byte more",
       [&] {
         auto b = bytes;
         b.push_back(0);
         return b;
       }()},
      {"another format", damaged(0)},
      {"another toolkit", damaged(8)},
      {"a config", damaged(1100)},
      {"other sizes", bytes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::BakedFonts fonts = ui::add_fonts(c.other_fonts ? other_sizes : ui::base_font_definitions());
    fonts.added = views::welcome::add_start_button_fonts(fonts.atlas.get());
    EXPECT_FALSE(ui::load_baked_fonts(fonts, c.bytes));
    EXPECT_FALSE(fonts.atlas->TexReady);
    EXPECT_EQ(fonts.atlas->TexPixelsAlpha8, nullptr);
    EXPECT_TRUE(fonts.atlas->Fonts[0]->Glyphs.empty());
  }
}

// The program carries the first frame's fonts as the build baked them, and they fit the fonts it adds.
TEST_F(UiFontBake, ProgramCarriesTheStartUpFonts) {
  ASSERT_FALSE(ui::built_in_baked_fonts().empty());
  ui::BakedFonts carried = theme_fonts_unbaked();
  ASSERT_TRUE(ui::load_baked_fonts(carried, ui::built_in_baked_fonts()));
  ui::BakedFonts baked = theme_fonts_unbaked();
  ui::bake_fonts(baked, 3);
  font_check::expect_same_fonts(*carried.atlas, *baked.atlas);
}

}  // namespace
