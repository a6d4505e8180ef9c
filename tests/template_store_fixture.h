/*
 * Builds Template packages in memory and puts them into a store that lives in a temporary data
 * folder. A JSON document is joined with one small PNG, serialised to package bytes and handed to
 * the store under an account and an id. The fixture then looks at the account folder directly on
 * disk, so a test can compare what the store wrote with what it expects. Raw writes bypass the
 * store and put arbitrary bytes at a path.
 */
#pragma once
// Shared set-up of the Template store tests: a real temporary data folder, its store root and
// small valid Template packages.
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "image/codec.h"
#include "templates/template_package.h"
#include "templates/template_sync.h"
#include "test_support.h"

namespace template_store_fixture {

using Json = nlohmann::json;

inline constexpr const char* kIdA = "tpl-aaaa-0001";
inline constexpr const char* kIdB = "tpl-bbbb-0002";
inline constexpr const char* kIdC = "tpl-cccc-0003";
inline constexpr const char* kIdD = "tpl-dddd-0004";

inline std::vector<uint8_t> tiny_png() { return image::encode_png(image::RgbaImage(2, 2, 10, 20, 30, 255)).value(); }

// A valid two-slot Template document.
inline Json doc_named(const std::string& id, const std::string& name) {
  // Keep shotCount equal to the number of slots: 2 here, spanning x 10 to 110 and 200 to 300,
  // inside the 600 by 400 page.
  return Json{{"id", id},
              {"name", name},
              {"width", 600},
              {"height", 400},
              {"shotCount", 2},
              {"imageUrl", "assets/base.png"},
              {"slots", Json::array({Json{{"x", 10}, {"y", 10}, {"width", 100}, {"height", 100}},
                                     Json{{"x", 200}, {"y", 10}, {"width", 100}, {"height", 100}}})},
              {"imageLayers", Json::array()}};
}

inline templates::TemplatePackage package_of(const Json& doc) {
  templates::TemplatePackage p;
  p.document = doc;
  // The key must match the document's imageUrl, or the base image would refer to an asset the
  // package lacks.
  p.assets["assets/base.png"] = tiny_png();
  return p;
}

inline std::vector<uint8_t> package_bytes(const Json& doc) {
  return templates::write_template_package(package_of(doc)).value();
}

// The span borrows the string's memory, so the string must outlive it and stay unmodified
// meanwhile.
inline std::span<const uint8_t> detail_bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
inline std::string as_text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

inline void write_raw(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

struct StoreFixture {
  test_support::TempDataDir data_dir;
  test_support::TempDir data;  // a scratch folder beside the store (exports, imports)
  // Members initialise in declaration order, so data_dir is already set up when the root is asked
  // for; keep it above this line.
  std::filesystem::path root = template_sync::templates_root().value();
  std::string account = "acct";

  std::filesystem::path folder() const { return root / account; }
  // File names of the account folder, in the file system's order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    std::error_code ec;
    // A folder that does not exist sets ec and yields an empty list instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(folder(), ec)) out.push_back(e.path().filename().string());
    return out;
  }
  // The id is passed separately from the document's own "id", so a test can make the two differ.
  void put(const std::string& id, const Json& doc) { put_package(id, package_of(doc)); }
  void put_package(const std::string& id, const templates::TemplatePackage& pkg) {
    auto bytes = templates::write_template_package(pkg).value();
    auto st = template_sync::store_template_package(root, account, id, bytes);
    // A refused store becomes an exception, so a test cannot carry on with a package that was
    // never stored.
    if (!st) throw std::runtime_error(st.error().text());
  }
  bool has(const std::string& id, std::string_view suffix) const {
    return std::filesystem::exists(folder() / (id + std::string(suffix)));
  }
};

}  // namespace template_store_fixture
