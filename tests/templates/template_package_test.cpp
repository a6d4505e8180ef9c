/*
 * Checks that a template and its assets survive being packed into a ZIP and read back, and that
 * writer and reader refuse bad packages with the right error. Round trips and writer refusals
 * start from one small valid package. Reader cases use archives built directly with libzip,
 * because they need names and manifests that the writer would not produce. Most of them differ
 * from a valid archive in one point, so the expected error can be traced to it. The last test
 * probes limits from both sides: the largest accepted value, then one more.
 */
#include "templates/template_package.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using templates::Json;
using templates::TemplatePackage;
using templates::TemplatePackageError;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Names assets in both places where a document can: its own imageUrl and that of a layer. Each
// call builds a new package, so a test may change its copy freely.
TemplatePackage sample() {
  TemplatePackage p;
  p.document = Json::parse(
      R"({"id":"t1","imageUrl":"assets/base.png","imageLayers":[{"id":"a","imageUrl":"assets/layer-a.png"}],"width":10})");
  p.assets["assets/base.png"] = bytes_of("base");
  p.assets["assets/layer-a.png"] = bytes_of("layer");
  return p;
}

// The template and version are pasted in as raw JSON, so a caller can pass 1.0, an array or an
// empty object. Only the format is put in quotes.
std::string manifest(const std::string& tpl, const std::string& version = "1",
                     const std::string& format = "brivantis-booth-template") {
  return R"({"format":")" + format + R"(","template":)" + tpl + R"(,"version":)" + version + "}";
}

// Builds an archive with libzip directly, entry names as given (no duplicates).
Bytes zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  // Closing the archive gives up its hold on the source. This extra reference keeps the source
  // alive so that the finished bytes can be read from it; it is released at the end.
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  std::vector<std::string> keep;
  // libzip reads the buffers only when the archive is closed, so they must not move before that.
  // Without the reserve, a growing vector would move the strings, and short ones would change
  // address.
  keep.reserve(entries.size());
  for (const auto& [name, data] : entries) {
    keep.push_back(data);
    zip_source_t* s = zip_source_buffer(za, keep.back().data(), keep.back().size(), 0);
    if (!name.empty() && name.back() == '/') {
      // A directory entry takes no data, so the unused source is freed here. In the other branch
      // the archive takes it over.
      zip_source_free(s);
      zip_dir_add(za, name.c_str(), 0);
    } else {
      zip_file_add(za, name.c_str(), s, 0);
    }
  }
  // The archive is written into src at this point; before it, neither the size nor the bytes are
  // there to read.
  zip_close(za);
  zip_source_open(src);
  zip_stat_t st;
  zip_source_stat(src, &st);
  Bytes out(st.size);
  zip_source_read(src, out.data(), out.size());
  zip_source_close(src);
  zip_source_free(src);
  return out;
}

// The smallest template the reader accepts: it needs just one asset beside the manifest.
const std::string kTpl = R"({"imageUrl":"assets/base.png"})";

TEST(TemplatePackage, WriteIsDeterministicAndRoundTrips) {
  auto a = templates::write_template_package(sample());
  ASSERT_TRUE(a);
  // Built from a separate sample, so equal bytes mean that the output depends on the contents
  // alone.
  auto b = templates::write_template_package(sample());
  EXPECT_EQ(*a, *b);
  auto back = templates::read_template_package(*a);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->document, sample().document);
  EXPECT_EQ(back->assets, sample().assets);
}

TEST(TemplatePackage, WriterRefusals) {
  auto p = sample();
  // The document still names its images, yet the error is not MissingAsset: an empty asset list is
  // refused first.
  p.assets.clear();
  EXPECT_EQ(templates::write_template_package(p).error(), TemplatePackageError::InvalidManifest);
  p = sample();
  // With the two from the sample this makes 129 assets, more than the 127 that fit beside the
  // manifest within the reader's 128 entries.
  for (int i = 0; i < 127; ++i) p.assets["assets/x" + std::to_string(i)] = bytes_of("x");
  EXPECT_EQ(templates::write_template_package(p).error(), TemplatePackageError::InvalidManifest);
  p = sample();
  (*p.document)["imageUrl"] = "assets/missing.png";
  EXPECT_EQ(templates::write_template_package(p).error(), TemplatePackageError::MissingAsset);
  p = sample();
  // The document does not refer to this asset; the space in its name is enough for a refusal.
  p.assets["assets/a b"] = bytes_of("x");
  EXPECT_EQ(templates::write_template_package(p).error(), TemplatePackageError::UnsafeEntry);
}

TEST(TemplatePackage, ReaderRefusalTable) {
  using P = std::vector<std::pair<std::string, std::string>>;
  // The valid manifest shared by the cases whose fault lies in the entries.
  std::string m = manifest(kTpl);
  // No error means that the archive must be read successfully.
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<TemplatePackageError> error;
  } cases[] = {
      {"empty", {}, TemplatePackageError::TooLarge},
      {"not_zip", bytes_of("hello"), TemplatePackageError::InvalidArchive},
      {"ok", zip_of(P{{"manifest.json", m}, {"assets/base.png", "b"}}), std::nullopt},
      {"directory", zip_of(P{{"manifest.json", m}, {"assets/base.png", "b"}, {"assets/", ""}}),
       TemplatePackageError::UnsafeEntry},
      {"nested", zip_of(P{{"manifest.json", m}, {"assets/base.png", "b"}, {"assets/a/b", "x"}}),
       TemplatePackageError::UnsafeEntry},
      {"dots", zip_of(P{{"manifest.json", m}, {"assets/base.png", "b"}, {"assets/a..b", "x"}}),
       TemplatePackageError::UnsafeEntry},
      {"backslash", zip_of(P{{"manifest.json", m}, {"assets/base.png", "b"}, {"assets\\x", "x"}}),
       TemplatePackageError::UnsafeEntry},
      {"space", zip_of(P{{"manifest.json", m}, {"assets/base.png", "b"}, {"assets/a b", "x"}}),
       TemplatePackageError::UnsafeEntry},
      {"upper_prefix", zip_of(P{{"manifest.json", m}, {"assets/base.png", "b"}, {"Assets/x", "x"}}),
       TemplatePackageError::UnsafeEntry},
      {"manifest_case", zip_of(P{{"Manifest.json", m}, {"assets/base.png", "b"}}), TemplatePackageError::UnsafeEntry},
      {"no_manifest", zip_of(P{{"assets/base.png", "b"}}), TemplatePackageError::InvalidManifest},
      {"version_2", zip_of(P{{"manifest.json", manifest(kTpl, "2")}, {"assets/base.png", "b"}}),
       TemplatePackageError::InvalidManifest},
      {"version_1_0", zip_of(P{{"manifest.json", manifest(kTpl, "1.0")}, {"assets/base.png", "b"}}),
       TemplatePackageError::InvalidManifest},
      {"format", zip_of(P{{"manifest.json", manifest(kTpl, "1", "other")}, {"assets/base.png", "b"}}),
       TemplatePackageError::InvalidManifest},
      {"template_array", zip_of(P{{"manifest.json", manifest("[]")}, {"assets/base.png", "b"}}),
       TemplatePackageError::InvalidManifest},
      {"no_image_url", zip_of(P{{"manifest.json", manifest("{}")}, {"assets/base.png", "b"}}),
       TemplatePackageError::MissingAsset},
      {"layer_missing",
       zip_of(
           P{{"manifest.json", manifest(R"({"imageUrl":"assets/base.png","imageLayers":[{"imageUrl":"assets/x"}]})")},
             {"assets/base.png", "b"}}),
       TemplatePackageError::MissingAsset},
      {"layers_not_array",
       zip_of(P{{"manifest.json", manifest(R"({"imageUrl":"assets/base.png","imageLayers":7})")},
                {"assets/base.png", "b"}}),
       std::nullopt},
  };
  // EXPECT_FALSE does not stop the test, so the error is read only after a second check that there
  // is one. The success branch likewise asks for the error name only when reading failed.
  for (const auto& c : cases) {
    auto r = templates::read_template_package(c.bytes);
    if (c.error) {
      EXPECT_FALSE(r) << c.name;
      if (!r) {
        EXPECT_EQ(r.error(), *c.error) << c.name;
      }
    } else {
      EXPECT_TRUE(r) << c.name << ": " << (r ? "" : templates::package_error_name(r.error()));
    }
  }
}

TEST(TemplatePackage, EntryCountAndSizeLimits) {
  using P = std::vector<std::pair<std::string, std::string>>;
  P many{{"manifest.json", manifest(kTpl)}, {"assets/base.png", "b"}};
  // The manifest, the base image and these 126 make exactly 128 entries. The manifest counts too,
  // so one more asset is refused.
  for (int i = 0; i < 126; ++i) many.push_back({"assets/x" + std::to_string(i), "x"});
  EXPECT_TRUE(templates::read_template_package(zip_of(many)));  // 128 entries
  many.push_back({"assets/one-more", "x"});
  EXPECT_EQ(templates::read_template_package(zip_of(many)).error(), TemplatePackageError::InvalidArchive);

  // Spaces after a JSON value are legal, so the manifest can be filled up to the exact limit and
  // still parse. One more space then fails for its size alone.
  std::string pad = std::string(templates::kMaxManifestBytes - manifest(kTpl).size(), ' ');
  EXPECT_TRUE(
      templates::read_template_package(zip_of(P{{"manifest.json", manifest(kTpl) + pad}, {"assets/base.png", "b"}})));
  EXPECT_EQ(templates::read_template_package(
                zip_of(P{{"manifest.json", manifest(kTpl) + pad + " "}, {"assets/base.png", "b"}}))
                .error(),
            TemplatePackageError::TooLarge);
  // A run of one letter packs to a small fraction of its size, so the limit has to apply to the
  // unpacked data.
  std::string asset(templates::kMaxAssetBytes, 'a');
  EXPECT_TRUE(
      templates::read_template_package(zip_of(P{{"manifest.json", manifest(kTpl)}, {"assets/base.png", asset}})));
  EXPECT_EQ(
      templates::read_template_package(zip_of(P{{"manifest.json", manifest(kTpl)}, {"assets/base.png", asset + "a"}}))
          .error(),
      TemplatePackageError::TooLarge);
  // Zero bytes are no ZIP either, so TooLarge instead of InvalidArchive shows that the size is
  // checked before the archive is opened.
  EXPECT_EQ(templates::read_template_package(Bytes(templates::kMaxArchiveBytes + 1, 0)).error(),
            TemplatePackageError::TooLarge);
}

}  // namespace
