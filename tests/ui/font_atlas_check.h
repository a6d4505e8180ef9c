#pragma once
// Two baked atlases hold the same fonts: font by font the same size and metrics, glyph by glyph the
// same code point, advance and quad, and the same pixels under each glyph in its own atlas's texture
// (wherever the glyph was packed there); the white pixel and the baked lines too.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <vector>

namespace font_check {

struct Pixels {
  const unsigned char* rgba = nullptr;
  int width = 0, height = 0;
};

inline Pixels pixels_of(ImFontAtlas& atlas) {
  Pixels p;
  unsigned char* data = nullptr;
  atlas.GetTexDataAsRGBA32(&data, &p.width, &p.height);
  p.rgba = data;
  return p;
}

// The alpha of the texture under the UV rectangle, row by row.
inline std::vector<unsigned char> alpha_under(const Pixels& p, float u0, float v0, float u1, float v1) {
  const long x0 = std::lround(u0 * p.width), x1 = std::lround(u1 * p.width);
  const long y0 = std::lround(v0 * p.height), y1 = std::lround(v1 * p.height);
  std::vector<unsigned char> out;
  for (long y = y0; y < y1; ++y)
    for (long x = x0; x < x1; ++x) out.push_back(p.rgba[(y * p.width + x) * 4 + 3]);
  return out;
}

inline void expect_same_fonts(ImFontAtlas& got, ImFontAtlas& want) {
  ASSERT_EQ(got.Fonts.Size, want.Fonts.Size);
  EXPECT_EQ(got.TexWidth, want.TexWidth);
  const Pixels pg = pixels_of(got), pw = pixels_of(want);
  ASSERT_TRUE(pg.rgba && pw.rgba);

  const ImVec2 white = got.TexUvWhitePixel;
  EXPECT_EQ(
      pg.rgba[(static_cast<long>(white.y * pg.height) * pg.width + static_cast<long>(white.x * pg.width)) * 4 + 3],
      255);
  for (int n = 0; n <= IM_DRAWLIST_TEX_LINES_WIDTH_MAX; ++n) {
    const ImVec4 a = got.TexUvLines[n], b = want.TexUvLines[n];
    const float half_row_g = 0.5f / pg.height, half_row_w = 0.5f / pw.height;
    EXPECT_EQ(alpha_under(pg, a.x, a.y - half_row_g, a.z, a.y + half_row_g),
              alpha_under(pw, b.x, b.y - half_row_w, b.z, b.y + half_row_w))
        << "line " << n;
  }

  for (int i = 0; i < want.Fonts.Size; ++i) {
    const ImFont& a = *got.Fonts[i];
    const ImFont& b = *want.Fonts[i];
    SCOPED_TRACE(b.ConfigData ? b.ConfigData->Name : "font");
    EXPECT_EQ(a.ContainerAtlas, &got);
    ASSERT_NE(a.ConfigData, nullptr);
    EXPECT_TRUE(a.ConfigData >= got.ConfigData.begin() && a.ConfigData < got.ConfigData.end());
    EXPECT_EQ(a.ConfigDataCount, b.ConfigDataCount);
    EXPECT_EQ(a.FontSize, b.FontSize);
    EXPECT_EQ(a.Ascent, b.Ascent);
    EXPECT_EQ(a.Descent, b.Descent);
    EXPECT_EQ(a.FallbackChar, b.FallbackChar);
    EXPECT_EQ(a.EllipsisChar, b.EllipsisChar);
    ASSERT_EQ(a.Glyphs.Size, b.Glyphs.Size);
    int wrong = 0;
    for (int j = 0; j < b.Glyphs.Size && wrong < 5; ++j) {
      const ImFontGlyph& g = a.Glyphs[j];
      const ImFontGlyph& w = b.Glyphs[j];
      const bool same = g.Codepoint == w.Codepoint && g.AdvanceX == w.AdvanceX && g.X0 == w.X0 && g.Y0 == w.Y0 &&
                        g.X1 == w.X1 && g.Y1 == w.Y1 &&
                        alpha_under(pg, g.U0, g.V0, g.U1, g.V1) == alpha_under(pw, w.U0, w.V0, w.U1, w.V1);
      if (!same) {
        ++wrong;
        ADD_FAILURE() << "glyph " << j << " U+" << std::hex << w.Codepoint << " differs";
      }
    }
  }
}

}  // namespace font_check
