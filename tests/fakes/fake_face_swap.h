#pragma once
// The Face Swap Style routes of the fake back end, with state. Installing it adds on a FakeBackend:
//   GET    /api/face-swap-styles?userId=U            the catalog: U's own Styles, then the platform's
//                                                     shared ones while U's settings use them
//   GET    /api/face-swap-styles/<owner>/<id>[?thumbnail=1]   the Style's image (a PNG), or its thumbnail
//   PATCH  /api/admin/face-swap-styles?userId=U      {type, orderedIds}: a type group's new order
//   PATCH  /api/admin/face-swap-styles/<id>?userId=U {type}: a new type
//   DELETE /api/admin/face-swap-styles/<id>?userId=U
//   POST   /api/admin/face-swap-styles?userId=U      multipart name, type, file: a new Style
//   GET    /api/admin/face-swap-settings?userId=U
//   PATCH  /api/admin/face-swap-settings             {userId, faceSwap: {useAdminStyles}}
// Every route wants the signed-in user's cookie and device token, and U must be that user (403).
// Refusals the back end makes are scripted per route with `refuse`; faults go through
// FakeBackend::fault as usual.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"

namespace fakes {

class FakeFaceSwap {
 public:
  struct Style {
    std::string id;
    std::string owner;
    std::string name;
    std::string type;
  };
  struct Upload {
    std::string name;
    std::string type;
    std::string file_name;
    std::string content_type;
    std::string content;  // the PNG sent
  };

  explicit FakeFaceSwap(FakeBackend& backend, std::string platform_owner = "platform");

  void set_styles(std::vector<Style> styles);  // in catalog order
  std::vector<Style> styles() const;
  void set_settings(bool use_admin_styles, bool can_toggle);
  bool use_admin_styles() const;
  std::vector<Upload> uploads() const;
  // A 200 reply that does not confirm the change (the back end refused it silently) for the route
  // named by method and the first path segment after /api/admin/: e.g. ("DELETE", "styles").
  void refuse(std::string method, std::string what);
  // Thumbnails: the size of the PNG served for one Style (default 120 × 180).
  void set_thumbnail_size(std::uint32_t width, std::uint32_t height);

  // A Style as the catalog lists it.
  static Json style_json(const Style& s);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace fakes
