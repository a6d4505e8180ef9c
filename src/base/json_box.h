#pragma once
// A JSON value kept behind a pointer, so that a record can hold a document as a member while its
// header sees only nlohmann/json_fwd.hpp. The box behaves as the value it holds: a copy copies the
// document, comparison compares documents, and it converts to a reference to its value wherever a
// `nlohmann::json&` is expected. A new box (and one moved from) holds null.
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace json_box {

class JsonBox {
 public:
  JsonBox() noexcept;
  JsonBox(nlohmann::json value);  // implicit: the box stands in for its value
  JsonBox(const JsonBox& other);
  JsonBox(JsonBox&& other) noexcept;
  JsonBox& operator=(const JsonBox& other);
  JsonBox& operator=(JsonBox&& other) noexcept;
  JsonBox& operator=(nlohmann::json value);
  ~JsonBox();

  // A box holding an empty object.
  static JsonBox object();

  nlohmann::json& get();
  const nlohmann::json& get() const;
  nlohmann::json& operator*() { return get(); }
  const nlohmann::json& operator*() const { return get(); }
  nlohmann::json* operator->() { return &get(); }
  const nlohmann::json* operator->() const { return &get(); }
  operator nlohmann::json&() { return get(); }
  operator const nlohmann::json&() const { return get(); }

  friend bool operator==(const JsonBox& a, const JsonBox& b);
  friend bool operator==(const JsonBox& a, const nlohmann::json& b);

 private:
  // Empty reads as null; the value is made when it is first reached for a change.
  std::unique_ptr<nlohmann::json> value_;
};

}  // namespace json_box
