#include "app/jobs_cloud_history.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <utility>

#include "base/urlutil.h"
#include "cloud/api.h"

namespace app {

namespace {

namespace vh = views::history;
using Json = nlohmann::json;
using Err = std::string;

// The reader's name for what a JSON value is.
std::string kind_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.dump());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case Json::value_t::string:
      return fmt::format("string {}", v.dump());
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::unexpected<Err> type_error(const Json& v, std::string_view expected) {
  return std::unexpected(fmt::format("invalid type: {}, expected {}", kind_of(v), expected));
}

std::expected<std::string, Err> read_text(const Json& v) {
  if (!v.is_string()) return type_error(v, "a string");
  return v.get<std::string>();
}

std::expected<std::uint64_t, Err> read_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) return std::unexpected(fmt::format("invalid value: integer `{}`, expected u64", v.dump()));
  return type_error(v, "u64");
}

std::expected<double, Err> read_f64(const Json& v) {
  if (!v.is_number()) return type_error(v, "f64");
  return v.get<double>();
}

// The fields of one record, by name from an object or by position from an array of exactly `count`.
class Fields {
 public:
  static std::expected<Fields, Err> open(const Json& v, std::string_view record, std::size_t count) {
    if (v.is_object()) return Fields(v, false);
    if (!v.is_array()) return type_error(v, fmt::format("struct {}", record));
    if (v.size() < count)
      return std::unexpected(
          fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), record, count));
    if (v.size() > count)
      return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    return Fields(v, true);
  }
  // The field, or null when absent.
  const Json* get(std::size_t index, const char* name) const {
    if (by_position_) return &(*value_)[index];
    auto it = value_->find(name);
    return it == value_->end() ? nullptr : &*it;
  }
  // A required field: absent is an error.
  template <class T>
  std::expected<T, Err> required(std::size_t index, const char* name,
                                 std::expected<T, Err> (*read)(const Json&)) const {
    const Json* v = get(index, name);
    if (!v) return std::unexpected(fmt::format("missing field `{}`", name));
    return read(*v);
  }
  // An optional field: absent or null has no value.
  template <class T>
  std::expected<std::optional<T>, Err> optional(std::size_t index, const char* name,
                                                std::expected<T, Err> (*read)(const Json&)) const {
    const Json* v = get(index, name);
    if (!v || v->is_null()) return std::optional<T>();
    auto r = read(*v);
    if (!r) return std::unexpected(r.error());
    return std::optional<T>(std::move(*r));
  }

 private:
  Fields(const Json& v, bool by_position) : value_(&v), by_position_(by_position) {}
  const Json* value_;
  bool by_position_;
};

#define TAKE(target, expr)                               \
  do {                                                   \
    auto taken_ = (expr);                                \
    if (!taken_) return std::unexpected(taken_.error()); \
    (target) = std::move(*taken_);                       \
  } while (false)

std::expected<vh::Entry, Err> read_entry(const Json& v) {
  auto fields = Fields::open(v, "Entry", 7);
  if (!fields) return std::unexpected(fields.error());
  vh::Entry e;
  TAKE(e.id, fields->required<std::string>(0, "id", read_text));
  TAKE(e.actionLabel, fields->optional<std::string>(1, "actionLabel", read_text));
  TAKE(e.mode, fields->optional<std::string>(2, "mode", read_text));
  TAKE(e.styleName, fields->optional<std::string>(3, "styleName", read_text));
  TAKE(e.createdAt, fields->required<std::string>(4, "createdAt", read_text));
  TAKE(e.creditsCharged, fields->optional<double>(5, "creditsCharged", read_f64));
  TAKE(e.resultUrl, fields->optional<std::string>(6, "resultUrl", read_text));
  return e;
}

std::expected<std::vector<vh::Entry>, Err> read_entries(const Json& v) {
  if (!v.is_array()) return type_error(v, "a sequence");
  std::vector<vh::Entry> out;
  for (const Json& item : v) {
    auto e = read_entry(item);
    if (!e) return std::unexpected(e.error());
    out.push_back(std::move(*e));
  }
  return out;
}

#undef TAKE

void form_encode(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

void pair(std::string& out, std::string_view key, std::string_view value) {
  if (!out.empty()) out += '&';
  form_encode(out, key);
  out += '=';
  form_encode(out, value);
}

}  // namespace

std::expected<vh::Page, std::string> read_history_page(const nlohmann::json& value) {
  auto fields = Fields::open(value, "Page", 5);
  if (!fields) return std::unexpected(fields.error());
  vh::Page p;
  auto history = fields->required<std::vector<vh::Entry>>(0, "history", read_entries);
  if (!history) return std::unexpected(history.error());
  p.history = std::move(*history);
  auto total = fields->required<std::uint64_t>(1, "total", read_u64);
  if (!total) return std::unexpected(total.error());
  p.total = *total;
  auto credits = fields->required<double>(2, "totalCreditsCharged", read_f64);
  if (!credits) return std::unexpected(credits.error());
  p.totalCreditsCharged = *credits;
  auto page = fields->required<std::uint64_t>(3, "page", read_u64);
  if (!page) return std::unexpected(page.error());
  p.page = *page;
  auto count = fields->required<std::uint64_t>(4, "pageCount", read_u64);
  if (!count) return std::unexpected(count.error());
  p.pageCount = *count;
  return p;
}

std::string history_query(std::string_view user_id, std::uint64_t page, std::string_view event_filter) {
  std::string q;
  pair(q, "userId", user_id);
  pair(q, "page", std::to_string(page));
  pair(q, "pageSize", std::to_string(kCloudHistoryPageSize));
  if (!event_filter.empty()) pair(q, "eventId", event_filter);
  return q;
}

std::expected<vh::Page, std::string> cloud_history_worker(const session::AccountSession& session,
                                                          const std::string& event_filter, std::uint64_t page) {
  auto client = api::client_from_session(session);
  if (!client) return std::unexpected(api::api_error_display(client.error()));
  urlutil::UrlHandle url(curl_url());
  if (!url) return std::unexpected(std::string("Out of memory"));
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, client->origin.c_str(), 0); rc != CURLUE_OK)
    return std::unexpected(std::string(curl_url_strerror(rc)));
  const std::string query = history_query(session.userId, page, event_filter);
  if (query.empty()) return std::unexpected(std::string("Missing History query"));
  auto reply = api::request_json(*client, "GET", "/api/history?" + query);
  if (!reply) return std::unexpected(api::api_error_display(reply.error()));
  auto read = read_history_page(*reply);
  if (!read) return std::unexpected("Invalid History response: " + read.error());
  return std::move(*read);
}

}  // namespace app
