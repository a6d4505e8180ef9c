/*
 * Keeps the document on the heap, with no allocation for an empty box: the const get() then
 * answers with one shared null, while the mutable get() first allocates a null of the box's own.
 */
#include "base/json_box.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace json_box {

namespace {

const nlohmann::json& boxed_null() {
  static const nlohmann::json null;
  return null;
}

}  // namespace

JsonBox::JsonBox() noexcept = default;

JsonBox::JsonBox(nlohmann::json value) : value_(std::make_unique<nlohmann::json>(std::move(value))) {}

JsonBox::JsonBox(const JsonBox& other)
    : value_(other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr) {}

JsonBox::JsonBox(JsonBox&& other) noexcept = default;

JsonBox& JsonBox::operator=(const JsonBox& other) {
  // Goes through the by-value overload, which copies the document. Assigning from an empty box
  // leaves an allocated null, which still equals an empty box because comparison goes through
  // get().
  if (this != &other) *this = other.get();
  return *this;
}

JsonBox& JsonBox::operator=(JsonBox&& other) noexcept = default;

JsonBox& JsonBox::operator=(nlohmann::json value) {
  get() = std::move(value);
  return *this;
}

JsonBox::~JsonBox() = default;

JsonBox JsonBox::object() { return JsonBox(nlohmann::json::object()); }

nlohmann::json& JsonBox::get() {
  if (!value_) value_ = std::make_unique<nlohmann::json>();
  return *value_;
}

const nlohmann::json& JsonBox::get() const { return value_ ? *value_ : boxed_null(); }

bool operator==(const JsonBox& a, const JsonBox& b) { return a.get() == b.get(); }
bool operator==(const JsonBox& a, const nlohmann::json& b) { return a.get() == b; }

}  // namespace json_box
