/*
 * Turns the helper's arguments and its JSON profile into checked values, then merges the two into
 * the option list of a print job. The parsers and readers hand back either a value or a Failure
 * that already holds the exit status and the message, so nothing is printed or thrown on purpose
 * here. Text that will reach the driver passes the small character checks at the top, and the
 * picture is decoded once in memory before its bytes are released to the caller. The limits that
 * bound what is read and allocated are constants in the header.
 */
#include "rxprint_command.h"

#include <fmt/format.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace dnp_print {

namespace {

Failure usage_failure(std::string text) { return {kUsage, std::move(text)}; }

// Spelled out as ASCII ranges, so the answer does not depend on the locale as isalnum's would.
bool option_name_ok(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// A value CUPS passes to the driver as it is: printable ASCII, no quotes, no spaces.
bool option_value_ok(std::string_view value) {
  // Bytes of UTF-8 text fail whether char is signed or not: as negative numbers they are not above
  // a space, as numbers from 128 up they are not below 0x7f.
  return !value.empty() && value.size() <= 128 && std::all_of(value.begin(), value.end(), [](char c) {
    return c > ' ' && c < 0x7f && c != '"' && c != '\'' && c != '\\';
  });
}

// What each print sets itself: a profile that sets them would print something else than asked.
bool is_per_print_option(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kPerPrint = {
      "copies", "PageSize", "PageRegion", "media", "orientation-requested", "landscape", "document-format", "job-name"};
  return std::find(kPerPrint.begin(), kPerPrint.end(), name) != kPerPrint.end();
}

// Why the driver could not print the PNG, when it could not: a size beyond the sheet (read from the
// header, before anything of the picture's size is allocated) or a picture that does not decode to
// its last row.
std::optional<std::string> png_problem(const std::string& bytes) {
  // libpng's simplified reader wants the structure zeroed and its version set before the first
  // call.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  // Frees libpng's read state on every way out, notably the size refusal, which leaves between the
  // begin and finish calls that would otherwise own it.
  struct Guard {
    png_image& img;
    ~Guard() { png_image_free(&img); }
  } guard{img};
  if (png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()) == 0)
    return fmt::format("is not a whole PNG ({})", img.message);
  // Comparing sides by length accepts either way round: 2480 × 3688 passes like 3688 × 2480, while
  // 2481 × 2481 fails on its short side.
  const std::uint32_t long_side = std::max(img.width, img.height), short_side = std::min(img.width, img.height);
  if (long_side > kMaxImageLongSide || short_side > kMaxImageShortSide)
    return fmt::format("is {} × {} pixels, more than the 6 × 4 in sheet can use (at most {} × {})", img.width,
                       img.height, kMaxImageLongSide, kMaxImageShortSide);
  // Four bytes a pixel, so the size check above caps this buffer at 3688 × 2480 × 4 = 36,584,960
  // bytes, about 35 MiB.
  img.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(img));
  // The decoded pixels are dropped; only whether decoding succeeds matters. The row stride of 0
  // means rows packed without gaps, which is what PNG_IMAGE_SIZE allowed for.
  if (png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr) == 0)
    return fmt::format("is not a whole PNG ({})", img.message);
  return std::nullopt;
}

}  // namespace

std::string usage() {
  return "usage: rxprint print --printer NAME --image FILE.png --cut enable|disable --copies N --paper (6x4) "
         "--orientation portrait|landscape --profile PROFILE.json";
}

Result<PrintCommand> parse_command(const std::vector<std::string>& args) {
  // The position in this list is the index that value() takes below, so reordering the flags means
  // renumbering those calls.
  static constexpr std::array<std::string_view, 7> kFlags = {"--printer", "--image",       "--cut",    "--copies",
                                                             "--paper",   "--orientation", "--profile"};
  // Fifteen is "print" plus seven flags with one value each. With the count fixed here, the
  // indexing below needs no bounds checks.
  if (args.size() != 15 || args[0] != "print") return std::unexpected(usage_failure(usage()));
  // The message counts arguments from 1: a wrong third flag (i = 2) is args[5] and is reported as
  // argument 6.
  for (std::size_t i = 0; i < kFlags.size(); ++i)
    if (args[1 + 2 * i] != kFlags[i])
      return std::unexpected(usage_failure(fmt::format("expected {} as argument {}", kFlags[i], 2 + 2 * i)));
  const auto value = [&](std::size_t flag) -> const std::string& { return args[2 + 2 * flag]; };

  PrintCommand c;
  c.printer = value(0);
  if (c.printer.empty() || c.printer.size() > 127 || c.printer.find('/') == 0)
    return std::unexpected(usage_failure("--printer needs a print queue's name"));
  c.image = value(1);
  if (c.image.empty()) return std::unexpected(usage_failure("--image needs a file"));
  if (value(2) == "enable")
    c.cut = true;
  else if (value(2) != "disable")
    return std::unexpected(usage_failure("--cut is enable or disable"));
  const std::string& copies = value(3);
  int n = 0;
  // The whole text must be the number: "3x" stops before the end, an empty text or "+3" does not
  // parse, and a number too big for int sets ec.
  const auto [end, ec] = std::from_chars(copies.data(), copies.data() + copies.size(), n);
  if (ec != std::errc{} || end != copies.data() + copies.size() || n < 1 || n > kMaxCopies)
    return std::unexpected(usage_failure(fmt::format("--copies is a number from 1 to {}", kMaxCopies)));
  c.copies = n;
  if (value(4) != "(6x4)") return std::unexpected(usage_failure("--paper is (6x4), the only sheet of these printers"));
  // The names cross over here: "portrait" describes the sheet and means a landscape-shaped image,
  // which job_options later turns.
  if (value(5) == "portrait")
    c.image_landscape = true;
  else if (value(5) != "landscape")
    return std::unexpected(usage_failure("--orientation is portrait or landscape"));
  c.profile = value(6);
  if (c.profile.empty()) return std::unexpected(usage_failure("--profile needs a file"));
  return c;
}

Result<Profile> parse_profile(std::string_view text) {
  const auto bad = [](std::string why) { return std::unexpected(Failure{kBadProfile, "profile: " + std::move(why)}); };
  if (text.size() > kMaxProfileBytes) return bad("file too large");
  // The ordered variant keeps the options in the file's order, where plain json would sort them by
  // name. With exceptions off, malformed text gives a discarded value, which the object check
  // below refuses.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return bad("not a JSON object");
  Profile p;
  const auto media = doc.find("media");
  if (media == doc.end() || !media->is_object()) return bad("\"media\" with \"cut\" and \"uncut\" is missing");
  // The type test must stay ahead of get_ref, which throws on a value that is not a string.
  for (auto [key, target] : {std::pair{"cut", &p.cut_media}, std::pair{"uncut", &p.uncut_media}}) {
    const auto v = media->find(key);
    if (v == media->end() || !v->is_string() || !option_value_ok(v->get_ref<const std::string&>()))
      return bad(fmt::format("media \"{}\" must name one of the driver's page sizes", key));
    *target = v->get<std::string>();
  }
  // "options" may be left out, and the job then carries just what job_options adds.
  if (const auto options = doc.find("options"); options != doc.end()) {
    if (!options->is_object()) return bad("\"options\" must be an object of driver options");
    for (const auto& [name, v] : options->items()) {
      if (!option_name_ok(name)) return bad(fmt::format("option name \"{}\" is not a driver option's", name));
      if (is_per_print_option(name)) return bad(fmt::format("option \"{}\" is set by each print", name));
      if (!v.is_string() || !option_value_ok(v.get_ref<const std::string&>()))
        return bad(fmt::format("option \"{}\" needs a plain text value", name));
      p.options.emplace_back(name, v.get<std::string>());
    }
  }
  return p;
}

Result<Profile> read_profile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return std::unexpected(Failure{kBadProfile, fmt::format("profile: {} is not a file", file.string())});
  std::ifstream in(file, std::ios::binary);
  // One byte more than the limit is asked for, so a file of 65,537 bytes or more fills the buffer
  // and parse_profile refuses it, while one of exactly 65,536 still passes.
  std::string text(kMaxProfileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  // A file shorter than the buffer ends the read with eof and fail set, which is the normal case,
  // so only bad() counts as an error.
  if (in.bad()) return std::unexpected(Failure{kBadProfile, fmt::format("profile: {} cannot be read", file.string())});
  return parse_profile(text);
}

// The names added here all stand in is_per_print_option, so none can appear twice; a new one
// belongs in that list too. For a cut print of 2 copies with "--orientation portrait", the
// additions are PageSize with the profile's cut size, copies 2 and orientation-requested 4.
std::vector<std::pair<std::string, std::string>> job_options(const PrintCommand& command, const Profile& profile) {
  auto out = profile.options;
  out.emplace_back("PageSize", command.cut ? profile.cut_media : profile.uncut_media);
  out.emplace_back("copies", std::to_string(command.copies));
  // The driver's sheet stands upright (4 × 6 in): a portrait-shaped image prints as it is, a
  // landscape-shaped one turned.
  out.emplace_back("orientation-requested", command.image_landscape ? "4" : "3");
  return out;
}

// The checks run from cheap to costly: file type, size, signature, then the full decode.
Result<std::string> read_png(const std::filesystem::path& file) {
  const auto bad = [&](std::string_view why) {
    return std::unexpected(Failure{kBadImage, fmt::format("image {} {}", file.string(), why)});
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return bad("is not a file");
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return bad("cannot be read");
  // Checked before the buffer of that size is allocated.
  if (size > kMaxImageBytes) return bad("exceeds 128 MiB");
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Catches a file that became shorter after its size was taken.
  if (!in || static_cast<std::size_t>(in.gcount()) != bytes.size()) return bad("cannot be read");
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.size() < 24 || std::string_view(bytes).substr(0, 8) != kSignature) return bad("is not a PNG");
  if (auto why = png_problem(bytes)) return bad(*why);
  // The bytes that were checked are the ones returned, so a later change to the file does not
  // reach the printer.
  return bytes;
}

}  // namespace dnp_print
