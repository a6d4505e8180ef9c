/*
 * Reads JSON in two stages: parse_strict turns text into a DOM through a SAX handler that watches
 * for repeated keys, and the field readers then pick typed members out of it. Failures come back
 * as core::Error values, with the parser's exceptions switched off. The base64 pair wraps
 * OpenSSL's block functions and corrects the lengths they report.
 */
#include "base/jsonutil.h"

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace jsonutil {
namespace {

using json = nlohmann::json;

// Builds the DOM like nlohmann's own parser, but remembers the keys of every open object.
class StrictSax : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit StrictSax(json& root) : json_sax_dom_parser(root, false) {}
  bool start_object(std::size_t n) {
    // One key set per open object, pushed here and popped in end_object, so keys_.back() belongs
    // to the innermost object.
    keys_.emplace_back();
    return json_sax_dom_parser::start_object(n);
  }
  bool end_object() {
    keys_.pop_back();
    return json_sax_dom_parser::end_object();
  }
  bool key(std::string& k) {
    // {"a":{"a":1}} passes because the two keys sit in different sets; in {"a":1,"a":2} the second
    // insert fails, and returning false ends the parse.
    if (!keys_.back().insert(k).second) {
      duplicate_ = k;
      return false;
    }
    return json_sax_dom_parser::key(k);
  }
  bool parse_error(std::size_t pos, const std::string& token, const nlohmann::detail::exception& ex) {
    error_ = ex.what();
    (void)pos;
    (void)token;
    return false;
  }
  std::optional<std::string> duplicate_;
  std::string error_;

 private:
  std::vector<std::set<std::string>> keys_;
};

template <class T>
core::Result<T> type_error(const char* key, const char* expected) {
  return core::fail_other(std::string("invalid type for `") + key + "`: expected " + expected);
}

}  // namespace

core::Result<json> parse_strict(std::string_view text) {
  json root;
  StrictSax sax(root);
  // The last argument makes the parser refuse text left over after the first complete value.
  bool ok = json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
  // Tested first, because a parse stopped by key() never reaches parse_error and leaves error_
  // empty. The partly built root is dropped on failure.
  if (sax.duplicate_) return core::fail_other("duplicate field `" + *sax.duplicate_ + "`");
  if (!ok) return core::fail_other(sax.error_.empty() ? std::string("invalid JSON") : sax.error_);
  return root;
}

core::Result<bool> get_bool(const json& obj, const char* key, bool fallback) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  if (!it->is_boolean()) return type_error<bool>(key, "a boolean");
  return it->get<bool>();
}

core::Result<std::string> get_string(const json& obj, const char* key, std::string fallback) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  if (!it->is_string()) return type_error<std::string>(key, "a string");
  return it->get<std::string>();
}

core::Result<std::uint64_t> get_u64(const json& obj, const char* key, std::uint64_t fallback) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  // The parser stores 5 as unsigned, -5 as signed and 5.0 as floating point, so only the first
  // passes.
  if (!it->is_number_unsigned()) return type_error<std::uint64_t>(key, "an unsigned integer");
  return it->get<std::uint64_t>();
}

core::Result<std::uint32_t> get_u32(const json& obj, const char* key, std::uint32_t fallback) {
  auto v = get_u64(obj, key, fallback);
  if (!v) return core::fail(v.error());
  // 4294967295 is the largest value accepted; 4294967296 fails here instead of being cut to 0 by
  // the cast.
  if (*v > 0xFFFFFFFFull) return core::fail_other(std::string("invalid value for `") + key + "`: number out of range");
  return static_cast<std::uint32_t>(*v);
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
std::string invalid_type(std::string_view key) { return "invalid type: `" + std::string(key) + "`"; }

core::Status read_text(const json& obj, const char* key, bool required, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) return core::fail_other(missing_field(key));
    return {};
  }
  if (!it->is_string()) return core::fail_other(invalid_type(key));
  out = it->get<std::string>();
  return {};
}

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

core::Status read_optional_text(const json& obj, const char* key, std::optional<std::string>& out) {
  auto it = obj.find(key);
  // Null counts as missing here, while read_text refuses it as a wrong type.
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_string()) return core::fail_other(invalid_type(key));
  out = it->get<std::string>();
  return {};
}

std::string base64_encode(std::string_view bytes) {
  // Every started group of 3 bytes takes 4 characters, so 4 bytes need 8. EVP_EncodeBlock also
  // writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * (text.size() / 4), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" yields n = 3, and taking off its two
  // padding characters leaves the single byte "A".
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

}  // namespace jsonutil
