// Face Swap Styles and settings: the catalog's rules, its selection-cache fallback, every change
// against the fake back end (order, type, deletion, uploads, shared Styles), and the page's two
// local rules (moves within a type group, the 2:3 crop window).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

#include "ai/style_catalog.h"
#include "face_swap/face_fixtures.h"
#include "face_swap/face_swap_styles.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_face_swap.h"
#include "image/codec.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using face_swap::FaceSwapStyle;
using fakes::FakeFaceSwap;

Json style_json(const std::string& id, const std::string& owner = "u1", const std::string& type = "female") {
  return FakeFaceSwap::style_json({id, owner, "Name " + id, type});
}
std::string parse_text(const Json& styles) {
  auto parsed = face_swap::parse_face_swap_catalog(Json{{"styles", styles}});
  return parsed ? "ok" : parsed.error();
}

TEST(FaceSwapCatalogRules, ParseTable) {
  Json many = Json::array();
  for (int i = 0; i < 1000; ++i) many.push_back(style_json("s" + std::to_string(i)));
  Json too_many = many;
  too_many.push_back(style_json("extra"));
  auto with = [](Json j, const char* key, const Json& v) {
    if (v.is_null())
      j.erase(key);
    else
      j[key] = v;
    return j;
  };
  const std::vector<std::pair<Json, std::string>> cases = {
      {many, "ok"},
      {too_many, "Face Swap catalog too large"},
      {Json::array({style_json("a", "u1"), style_json("a", "u2")}), "ok"},  // one id under two owners
      {Json::array({style_json("a"), style_json("a")}), "Duplicate Face Swap style"},
      {Json::array({with(style_json("a"), "id", nullptr)}), "Face Swap style ID missing"},
      {Json::array({with(style_json("a"), "ownerUserId", 5)}), "Face Swap style owner missing"},
      {Json::array({with(style_json("a"), "type", nullptr)}), "Face Swap type missing"},
      {Json::array({with(style_json("a"), "name", nullptr)}), "Face Swap name missing"},
      {Json::array({with(style_json("a"), "type", "child")}), "Invalid Face Swap style"},
      {Json::array({with(style_json("a"), "name", "")}), "Invalid Face Swap style"},
      {Json::array({with(style_json("a"), "name", std::string(201, 'n'))}), "Invalid Face Swap style"},
      {Json::array({with(style_json("a"), "id", "a/b")}), "Invalid Face Swap style"},
      {Json::array({with(style_json("a"), "imageUrl", nullptr)}), "Face Swap image missing"},
      {Json::array({with(style_json("a"), "imageUrl", "https://cdn.example.com/api/face-swap-styles/u1/a")}),
       "Unexpected Face Swap image path"},
      {Json::array({with(style_json("a"), "imageUrl", "/api/face-swap-styles/u2/a")}),
       "Unexpected Face Swap image path"},
  };
  for (const auto& [styles, want] : cases) EXPECT_EQ(parse_text(styles), want) << styles.dump().substr(0, 120);
  EXPECT_EQ(face_swap::parse_face_swap_catalog(Json{{"styles", 3}}).error(), "Face Swap styles missing");
  auto ok = face_swap::parse_face_swap_catalog(Json{{"styles", {style_json("a")}}, {"other", 1}}).value();
  EXPECT_EQ(ok[0].thumbnail_url, "/api/face-swap-styles/u1/a?thumbnail=1");
}

TEST(FaceSwapSettingsRules, ParseTable) {
  auto settings = [](Json use, Json can, Json count) {
    return Json{{"faceSwap", {{"useAdminStyles", use}}}, {"canToggleAdminStyles", can}, {"adminStyleCount", count}};
  };
  const std::vector<std::pair<Json, std::string>> cases = {
      {settings(true, false, 100000), "ok"},
      {settings("yes", false, 1), "Face Swap admin setting missing"},
      {settings(true, nullptr, 1), "Face Swap permission missing"},
      {settings(true, true, 100001), "Face Swap admin count invalid"},
      {settings(true, true, -1), "Face Swap admin count invalid"},
      {settings(true, true, 1.5), "Face Swap admin count invalid"},
  };
  for (const auto& [reply, want] : cases) {
    auto parsed = face_swap::parse_face_swap_settings(reply);
    EXPECT_EQ(parsed ? "ok" : parsed.error(), want) << reply.dump();
  }
  EXPECT_EQ(face_swap::parse_face_swap_settings(settings(true, false, 12)).value(),
            (face_swap::FaceSwapSettings{true, false, 12}));
}

TEST(FaceSwapMove, WithinTheTypeGroupOnly) {
  auto catalog =
      face_swap::parse_face_swap_catalog(Json{{"styles",
                                               {style_json("a"), style_json("m", "u1", "male"), style_json("b"),
                                                style_json("p", "platform"), style_json("c")}}})
          .value();
  auto down = face_swap::move_face_swap_style(catalog, "u1", "a", false).value();
  EXPECT_EQ(down, (face_swap::StyleGroupOrder{"female", {"b", "a", "c"}}));
  EXPECT_EQ(face_swap::move_face_swap_style(catalog, "u1", "c", true).value().ordered_ids,
            (std::vector<std::string>{"a", "c", "b"}));
  const std::tuple<std::string, bool, std::string> refusals[] = {
      {"a", true, "Style is already at the edge of its group"},
      {"m", false, "Style is already at the edge of its group"},  // the only male Style
      {"m", true, "Style is already at the edge of its group"},
      {"p", true, "Face Swap style is not owned by this account"},
      {"zz", true, "Face Swap style is not owned by this account"},
      {"a b", true, "Invalid Face Swap style"},
  };
  for (const auto& [id, up, want] : refusals)
    EXPECT_EQ(face_swap::move_face_swap_style(catalog, "u1", id, up).error(), want) << id;
}

TEST(FaceSwapCrop, WindowTable) {
  struct Case {
    std::uint32_t w, h;
    face_swap::StyleCrop crop;
    float left, top, right, bottom;
  };
  const Case cases[] = {
      {3000, 2000, {1, 0, 0}, 0.2778f, 0, 0.7222f, 1},
      {3000, 2000, {1, 100, 0}, 0, 0, 0.4444f, 1},        // against the left edge
      {3000, 2000, {1, -100, 0}, 0.5556f, 0, 1, 1},       // against the right edge
      {1000, 1000, {1, 0, 0}, 1.0f / 6, 0, 5.0f / 6, 1},  // a square
      {1000, 1000, {1, 100, 0}, 0, 0, 2.0f / 3, 1},
      {2000, 3000, {1, 80, -60}, 0, 0, 1, 1},  // exactly 2:3: the whole image whatever the offsets
      {2000, 3000, {3, 0, 0}, 1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3},
  };
  for (const Case& c : cases) {
    auto r = face_swap::face_swap_crop_rect(c.w, c.h, c.crop).value();
    EXPECT_NEAR(r.left, c.left, 1e-4f) << c.w << "x" << c.h << " x " << c.crop.offset_x;
    EXPECT_NEAR(r.top, c.top, 1e-4f) << c.w << "x" << c.h;
    EXPECT_NEAR(r.right, c.right, 1e-4f) << c.w << "x" << c.h;
    EXPECT_NEAR(r.bottom, c.bottom, 1e-4f) << c.w << "x" << c.h;
  }
  const face_swap::StyleCrop bad[] = {{0.99f, 0, 0}, {std::nanf(""), 0, 0}, {1, 0, 100.5f}, {3.01f, 0, 0}};
  for (const auto& c : bad) EXPECT_EQ(face_swap::face_swap_crop_rect(10, 10, c).error(), "Invalid Face Swap crop");
  EXPECT_EQ(face_swap::face_swap_crop_rect(0, 10, {}).error(), "Invalid Face Swap crop");
}

TEST(FaceSwapCrop, StyleImageIs1200By1800Png) {
  image::RgbaImage img(900, 600, 0, 0, 0, 255);
  for (std::uint32_t y = 0; y < 600; ++y)
    for (std::uint32_t x = 0; x < 450; ++x) img.at(x, y)[0] = 255;  // the left half red
  auto jpeg = image::encode_jpeg(img, 95).value();
  auto png = face_swap::crop_style_image(jpeg, {1, 100, 0});  // the window against the left edge: all red
  ASSERT_TRUE(png) << png.error();
  auto out = image::decode(*png).value();
  EXPECT_EQ(image::sniff_format(*png), image::Format::Png);
  EXPECT_EQ(out.width, 1200u);
  EXPECT_EQ(out.height, 1800u);
  EXPECT_GT(out.at(600, 900)[0], 200);
  EXPECT_GT(out.at(1190, 900)[0], 200);
  const std::vector<std::uint8_t> empty;
  EXPECT_EQ(face_swap::crop_style_image(empty, {}).error(), "Face Swap image must be 25 MB or smaller");
}

struct BackendFixture {
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  FakeFaceSwap fake{backend};
  api::ApiClient client = upload_test::signed_in_client(backend, "u1");
  BackendFixture() {
    fake.set_styles({{"f1", "u1", "First", "female"},
                     {"m1", "u1", "Male one", "male"},
                     {"f2", "u1", "Second", "female"},
                     {"p1", "platform", "Shared", "couple"}});
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& s : fake.styles()) out.push_back(s.id + ":" + s.type);
    return out;
  }
  fs::path write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return face_fixtures::write_bytes(data.root() / name, bytes);
  }
};

TEST(FaceSwapBackend, CatalogSharedStylesAndCacheFallback) {
  BackendFixture f;
  auto own = face_swap::fetch_face_swap_styles(f.client, "u1");
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ(own->size(), 3u);
  // Shared Styles: switching to the value held sends nothing; a change is confirmed by the reply.
  f.backend.clear_log();
  EXPECT_EQ(face_swap::set_use_admin_styles(f.client, "u1", false).value(),
            (face_swap::FaceSwapSettings{false, true, 1}));
  EXPECT_EQ(f.backend.count("PATCH", "/api/admin/face-swap-settings"), 0);
  EXPECT_TRUE(face_swap::set_use_admin_styles(f.client, "u1", true).value().use_admin_styles);
  EXPECT_EQ(f.backend.count("PATCH", "/api/admin/face-swap-settings"), 1);
  EXPECT_EQ(face_swap::fetch_face_swap_styles(f.client, "u1").value().size(), 4u);
  f.fake.refuse("PATCH", "settings");
  EXPECT_EQ(face_swap::set_use_admin_styles(f.client, "u1", false).error(), "Face Swap setting was not saved");
  f.fake.set_settings(false, false);
  EXPECT_EQ(face_swap::set_use_admin_styles(f.client, "u1", false).error(),
            "Shared Face Swap styles cannot be changed for this account");

  // 503 with a cached copy: the copy; 404: the failure, though a copy exists.
  f.backend.fault("GET", "/api/face-swap-styles", fakes::Fault::status(503, {{"error", "busy"}}));
  auto cached = face_swap::fetch_face_swap_styles(f.client, "u1");
  ASSERT_TRUE(cached) << cached.error();
  EXPECT_EQ(cached->size(), 4u);
  f.backend.fault("GET", "/api/face-swap-styles", fakes::Fault::status(404, {{"error", "gone"}}));
  EXPECT_EQ(face_swap::fetch_face_swap_styles(f.client, "u1").error(), "404: gone");
  EXPECT_EQ(face_swap::fetch_face_swap_styles(f.client, "u 1").error(), "Invalid account ID");
}

TEST(FaceSwapBackend, ReorderTypeChangeAndDelete) {
  BackendFixture f;
  auto catalog = face_swap::fetch_face_swap_styles(f.client, "u1").value();
  auto order = face_swap::move_face_swap_style(catalog, "u1", "f2", true).value();
  ASSERT_TRUE(face_swap::save_face_swap_style_order(f.client, "u1", order.type, order.ordered_ids));
  EXPECT_EQ(f.ids(), (std::vector<std::string>{"f2:female", "m1:male", "f1:female", "p1:couple"}));
  const Json sent = f.backend.requests().back().json();
  EXPECT_EQ(f.backend.requests().back().body, "{\"orderedIds\":[\"f2\",\"f1\"],\"type\":\"female\"}");
  EXPECT_EQ(sent["type"], "female");
  f.fake.refuse("PATCH", "order");
  EXPECT_EQ(face_swap::save_face_swap_style_order(f.client, "u1", "female", {"f1", "f2"}).error(),
            "Face Swap order was not saved");
  EXPECT_EQ(face_swap::save_face_swap_style_order(f.client, "u1", "female", {"f1", "f1"}).error(),
            "Invalid Face Swap order");
  EXPECT_EQ(face_swap::save_face_swap_style_order(f.client, "u1", "female", {}).error(), "Invalid Face Swap order");

  ASSERT_TRUE(face_swap::set_face_swap_style_type(f.client, "u1", "m1", "couple"));
  EXPECT_EQ(f.ids()[1], "m1:couple");
  EXPECT_EQ(face_swap::set_face_swap_style_type(f.client, "u1", "m1", "child").error(),
            "Invalid Face Swap style change");
  f.fake.refuse("PATCH", "type");
  EXPECT_EQ(face_swap::set_face_swap_style_type(f.client, "u1", "m1", "male").error(), "Face Swap type was not saved");

  ASSERT_TRUE(face_swap::delete_face_swap_style(f.client, "u1", "f1"));
  EXPECT_EQ(f.ids().size(), 3u);
  EXPECT_EQ(face_swap::delete_face_swap_style(f.client, "u1", "nope").error(), "404: Style not found");
  f.fake.refuse("DELETE", "styles");
  EXPECT_EQ(face_swap::delete_face_swap_style(f.client, "u1", "f2").error(), "Face Swap style was not deleted");
}

TEST(FaceSwapBackend, UploadsStopAtTheFirstFailure) {
  BackendFixture f;
  auto jpeg = image::encode_jpeg(image::RgbaImage(600, 900, 10, 200, 10, 255)).value();
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  const std::vector<face_swap::StyleUploadItem> items = {{f.write_file("  Beach day .jpg", jpeg), {}},
                                                         {f.write_file("party.gif", gif), {}},
                                                         {f.write_file("c.jpg", jpeg), {}}};
  EXPECT_EQ(face_swap::upload_face_swap_styles(f.client, "u1", "male", items).error(),
            "1 of 3 Styles uploaded: Choose a PNG or JPG image");
  auto uploads = f.fake.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].name, "Beach day");  // the file stem, trimmed
  EXPECT_EQ(uploads[0].type, "male");
  EXPECT_EQ(uploads[0].file_name, "style.png");
  EXPECT_EQ(uploads[0].content_type, "image/png");
  auto sent = image::decode(std::vector<std::uint8_t>(uploads[0].content.begin(), uploads[0].content.end())).value();
  EXPECT_EQ(sent.width, 1200u);
  EXPECT_EQ(sent.height, 1800u);

  // 51 items: refused before anything is sent.
  f.backend.clear_log();
  std::vector<face_swap::StyleUploadItem> many(51, items[0]);
  EXPECT_EQ(face_swap::upload_face_swap_styles(f.client, "u1", "male", many).error(),
            "Choose 1\u201350 Face Swap images");
  EXPECT_EQ(f.backend.count("POST", "/api/admin/face-swap-styles"), 0);
  // Over 25 MB: refused from its size, unread.
  fs::path big = f.data.root() / "big.jpg";
  std::ofstream(big, std::ios::binary).put('x');
  fs::resize_file(big, 26'214'401);
  EXPECT_EQ(face_swap::upload_face_swap_styles(f.client, "u1", "male", {{items[0]}, {big, {}}}).error(),
            "1 of 2 Styles uploaded: Face Swap image must be 25 MB or smaller");
  EXPECT_EQ(face_swap::upload_cropped_style(f.client, "u1", "male", {f.write_file(".jpg", jpeg), {}}).error(),
            "Face Swap style name is invalid");
  EXPECT_EQ(face_swap::upload_cropped_style(f.client, "u1", "child", items[0]).error(), "Invalid Face Swap upload");
}

}  // namespace
