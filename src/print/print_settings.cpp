/*
 * Stores and loads the print settings under a data directory and turns printer states into
 * messages for the operator. Simple choices live in small .conf files, while the rest are JSON
 * documents in the store, several of them maps from printer name to value. Those per-printer maps
 * are changed by reading the whole map, setting or erasing one entry and writing it back. A
 * setting that was never stored gives a default, so some savers erase an entry instead of writing
 * the default value. A colour profile is checked first, then saved as its own file, and only then
 * named in print-icc.conf.
 */
#include "print/print_settings.h"

#include <fmt/format.h>
#include <lcms2.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>

#include "base/fsutil.h"
#include "base/textutil.h"
#include "core/core.h"
#include "platform/cups_printing.h"
#include "print/print_dnp.h"
#include "print/print_ipp.h"
#include "print/print_json.h"
#include "store/store.h"

namespace print {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr size_t kSmallFileLimit = 64 * 1024;
constexpr size_t kIccMax = 16 * 1024 * 1024;

// The result is a view into `s`, so the text behind it must outlive it. For "  3\n" the first and
// last kept positions are both 2, which gives length 1 and "3".
std::string_view trim(std::string_view s) {
  const auto ws = " \t\r\n\f\v";
  const auto b = s.find_first_not_of(ws);
  // Text made only of white space has no first position to cut from, so it returns empty before
  // the subtraction below.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// A small file's text; nothing when it does not exist.
core::Result<std::optional<std::string>> read_small(const fs::path& p) {
  auto r = fsutil::read_file(p, kSmallFileLimit, "File too large");
  if (!r) {
    if (r.error().is_not_found()) return std::optional<std::string>{};
    return std::unexpected(r.error());
  }
  return std::optional<std::string>(std::move(*r));
}

// The document's text; nothing when the store reports it as not found.
core::Result<std::optional<std::string>> read_doc(const fs::path& data_dir, const char* name) {
  auto r = store::get_setting(data_dir / name);
  if (!r) {
    if (r.error().is_not_found()) return std::optional<std::string>{};
    return std::unexpected(r.error());
  }
  return std::optional<std::string>(std::move(*r));
}

// A per-printer document as a map (sorted by byte order); missing: empty.
core::Result<Json> read_printer_map(const fs::path& data_dir, const char* name) {
  auto text = read_doc(data_dir, name);
  if (!text) return std::unexpected(text.error());
  if (!*text) return Json::object();
  auto j = print_json::parse_strict(**text);
  if (!j) return std::unexpected(j.error());
  // Another JSON shape is an error and not an empty map; otherwise the next update would write
  // over the document.
  if (!j->is_object())
    return core::fail_other(fmt::format("invalid type: {}, expected a map", print_json::type_name(*j)));
  return *j;
}

core::Status write_printer_map(const fs::path& data_dir, const char* name, const Json& map) {
  // nlohmann::json keeps object keys in a std::map: byte order.
  return store::put_setting(data_dir / name, map.dump());
}

// Sets the printer's entry, or erases it when `value` is empty. Entries of other printers are read
// and written back unchanged. If the document cannot be read, the function returns before writing.
core::Status update_printer_map(const fs::path& data_dir, const char* name, std::string_view printer,
                                const std::optional<Json>& value) {
  auto map = read_printer_map(data_dir, name);
  if (!map) return std::unexpected(map.error());
  const std::string key(printer);
  if (value)
    (*map)[key] = *value;
  else
    map->erase(key);
  return write_printer_map(data_dir, name, *map);
}

// Keeps two cases apart: an error means the document could not be read, an empty optional means
// this printer has no entry. The entry is copied out because the map ends with this function.
core::Result<std::optional<Json>> printer_entry(const fs::path& data_dir, const char* name, std::string_view printer) {
  auto map = read_printer_map(data_dir, name);
  if (!map) return std::unexpected(map.error());
  auto it = map->find(std::string(printer));
  if (it == map->end()) return std::optional<Json>{};
  return std::optional<Json>(*it);
}

core::Status write_conf(const fs::path& data_dir, const char* name, std::string_view text) {
  return fsutil::write_file_atomic(data_dir / name, text);
}

// An empty name passes, since save_selected_printer uses it to clear the choice; functions that
// need a printer test for empty themselves.
core::Status check_printer_name(std::string_view name) {
  if (name.size() > 250 || has_control_char(name)) return core::fail_other("invalid printer name");
  return {};
}

// The parser receives a view of a temporary string. That holds because the string lives until the
// call ends and the parser's result is an enum, not a view.
template <class E>
core::Result<E> enum_from(const Json& v, std::optional<E> (*parse)(std::string_view), const char* what) {
  if (!v.is_string())
    return core::fail_other(fmt::format("invalid type: {}, expected {}", print_json::type_name(v), what));
  auto e = parse(v.get<std::string>());
  if (!e) return core::fail_other(fmt::format("unknown variant `{}`, expected {}", v.get<std::string>(), what));
  return *e;
}

using textutil::ascii_lower;

}  // namespace

// ---- disk files ----

core::Result<std::optional<std::string>> load_selected_printer(const fs::path& data_dir) {
  auto text = read_small(data_dir / "printer.conf");
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<std::string>{};
  // Only line ends are stripped, not spaces, so a name that begins or ends with a space still
  // matches the installed one.
  std::string name = **text;
  while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.pop_back();
  // A file holding just a newline is what saving an empty name produces, and it means that no
  // printer is selected.
  if (name.empty()) return std::optional<std::string>{};
  if (auto s = check_printer_name(name); !s) return std::unexpected(s.error());
  return std::optional<std::string>(name);
}

core::Status save_selected_printer(const fs::path& data_dir, std::string_view name,
                                   const std::vector<InstalledPrinter>& installed) {
  if (auto s = check_printer_name(name); !s) return s;
  // An empty name skips the lookup so that the choice can be cleared; any other name must equal an
  // installed one exactly.
  if (!name.empty() &&
      std::none_of(installed.begin(), installed.end(), [&](const InstalledPrinter& p) { return p.name == name; }))
    return core::fail_other("printer is not installed");
  return write_conf(data_dir, "printer.conf", std::string(name) + "\n");
}

core::Result<int> load_print_copies(const fs::path& data_dir) {
  auto text = read_small(data_dir / "print-copies.conf");
  if (!text) return std::unexpected(text.error());
  // A missing file means one copy, whereas an empty file is refused below as invalid.
  if (!*text) return 1;
  std::string_view t = trim(**text);
  // One leading plus is allowed: "+3" reads as 3, while "++3" fails the digit test.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // At most nine digits means at most 999999999, which fits an int, so std::stoi cannot throw for
  // range. The length counts leading zeros too, so "0000000003" is refused.
  if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return core::fail_other("Invalid print copies");
  const int v = std::stoi(std::string(t));
  if (v < 1 || v > 10) return core::fail_other("Invalid print copies");
  return v;
}

core::Status save_print_copies(const fs::path& data_dir, int copies) {
  // The same 1 to 10 that load_print_copies and enqueue_job accept, so a saved number can be
  // loaded and queued.
  if (copies < 1 || copies > 10) return core::fail_other("Invalid print copies");
  return write_conf(data_dir, "print-copies.conf", std::to_string(copies));
}

core::Result<bool> load_color_management(const fs::path& data_dir) {
  auto text = read_small(data_dir / "print-color-management.conf");
  if (!text) return std::unexpected(text.error());
  // Colour management is off until it has been saved once. Other spellings, "True" among them, are
  // errors and do not count as off.
  if (!*text) return false;
  const std::string_view t = trim(**text);
  if (t == "true") return true;
  if (t == "false") return false;
  return core::fail_other("provided string was not `true` or `false`");
}

core::Status save_color_management(const fs::path& data_dir, bool on) {
  return write_conf(data_dir, "print-color-management.conf", on ? "true" : "false");
}

// Turns the stored id into the path of the profile file; an empty optional means no profile was
// chosen. The file itself is not opened or looked for here.
core::Result<std::optional<fs::path>> load_icc_profile_choice(const fs::path& data_dir) {
  auto text = read_small(data_dir / "print-icc.conf");
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<fs::path>{};
  const std::string_view t = trim(**text);
  // The id is a UUID; only that text ever becomes a file name.
  bool ok = t.size() == 36;
  // Positions 8, 13, 18 and 23 must be hyphens and the rest hexadecimal digits, so no slash or dot
  // can reach the path. The loop ends at the first mismatch because `ok` is part of its condition.
  for (size_t i = 0; ok && i < t.size(); ++i) {
    const char c = t[i];
    if (i == 8 || i == 13 || i == 18 || i == 23)
      ok = c == '-';
    else
      ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  if (!ok) return core::fail_other(fmt::format("invalid UUID: {}", t));
  std::string id(t);
  // import_icc_profile names files with lower-case ids, so an id in capitals has to be lowered to
  // find its file on a case-sensitive file system.
  std::transform(id.begin(), id.end(), id.begin(), ascii_lower);
  return std::optional<fs::path>(data_dir / "print-profiles" / (id + ".icc"));
}

// Cheap checks on the header come first, then the colour engine decides. Every refusal carries the
// same message.
core::Status validate_icc_profile(std::string_view bytes) {
  const auto invalid = [] { return core::fail_other("Invalid ICC profile"); };
  // An ICC profile has a 128-byte header followed by a 4-byte tag count, so 132 bytes is the least
  // that can be read. This also covers the fixed offsets used below.
  if (bytes.size() < 132 || bytes.size() > kIccMax) return invalid();
  if (bytes.substr(36, 4) != "acsp") return invalid();
  const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
  // The first four bytes hold the profile size, highest byte first: 00 00 02 0C is 524. The casts
  // come before the shifts because a byte of 128 or more shifted by 24 would not fit a signed int.
  const uint32_t declared = (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | u[3];
  // The size must match exactly, so a truncated file and one with extra bytes at the end are both
  // refused.
  if (declared != bytes.size()) return invalid();
  // The page is colour-managed from sRGB into this profile: the colour engine must accept it as an
  // RGB profile it can transform into.
  cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (!p) return invalid();
  bool usable = cmsGetColorSpace(p) == cmsSigRgbData;
  // An RGB profile can still lack what is needed to serve as a destination, so a transform from
  // sRGB is built as a trial and thrown away. `p` is closed after this block whether or not the
  // trial succeeded.
  if (usable) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, p, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    usable = t != nullptr;
    if (t) cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
  }
  cmsCloseProfile(p);
  if (!usable) return invalid();
  return {};
}

// Without a source the choice is cleared; with one, the profile is checked, copied and made
// current.
core::Status import_icc_profile(const fs::path& data_dir, const std::optional<fs::path>& source) {
  if (!source) {
    std::error_code ec;
    // Only the choice is removed; the copied profile stays in print-profiles. Removing a file that
    // does not exist sets no error, so clearing twice succeeds.
    fs::remove(data_dir / "print-icc.conf", ec);
    if (ec) return std::unexpected(core::Error::from_error_code(ec));
    return {};
  }
  std::string bytes;
  {
    std::ifstream in(*source, std::ios::binary);
    if (!in) return std::unexpected(core::Error::from_errno(errno, source->string()));
    // One byte more than the limit is requested, so a file that is too large comes out at kIccMax
    // + 1 bytes and validate_icc_profile refuses it by size.
    bytes.resize(kIccMax + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets the end and fail bits, which is the normal case here;
    // only the bad bit marks a read error.
    if (in.bad()) return std::unexpected(core::Error::from_errno(errno, source->string()));
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  if (auto v = validate_icc_profile(bytes); !v) return v;
  // Each import gets a new file name, so an earlier profile is not overwritten and a queued job
  // that holds its path still finds the same bytes.
  const std::string id = print_queue::new_uuid_v4();
  std::error_code ec;
  fs::create_directories(data_dir / "print-profiles", ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec));
  // Written before print-icc.conf names it. If this step fails, the configuration still names the
  // earlier profile and never one that was not written.
  if (auto w = fsutil::write_file_atomic(data_dir / "print-profiles" / (id + ".icc"), bytes); !w) return w;
  return fsutil::write_file_atomic(data_dir / "print-icc.conf", id);
}

// ---- per-printer documents ----

core::Result<PrintPaper> paper_for_printer(const fs::path& data_dir, std::string_view printer) {
  auto e = printer_entry(data_dir, "print-paper.json", printer);
  if (!e) return std::unexpected(e.error());
  // No entry and the driver's default are the same thing, which is why save_printer_paper erases
  // the entry for DriverDefault.
  if (!*e) return PrintPaper::DriverDefault;
  return enum_from<PrintPaper>(**e, print_queue::parse_paper, "a paper");
}

core::Status save_printer_paper(const fs::path& data_dir, std::string_view printer, PrintPaper paper) {
  if (printer.empty()) return core::fail_other("Select a printer first");
  std::optional<Json> v;
  // Leaving `v` empty makes update_printer_map erase the entry.
  if (paper != PrintPaper::DriverDefault) v = Json(std::string(print_queue::paper_text(paper)));
  return update_printer_map(data_dir, "print-paper.json", printer, v);
}

core::Result<std::optional<std::string>> ipp_endpoint_for_printer(const fs::path& data_dir, std::string_view printer) {
  auto e = printer_entry(data_dir, "print-ipp.json", printer);
  if (!e) return std::unexpected(e.error());
  if (!*e) return std::optional<std::string>{};
  if (!(*e)->is_string())
    return core::fail_other(fmt::format("invalid type: {}, expected a string", print_json::type_name(**e)));
  return std::optional<std::string>((*e)->get<std::string>());
}

core::Status save_ipp_endpoint(const fs::path& data_dir, std::string_view printer,
                               const std::optional<std::string>& endpoint) {
  // Stays empty for a missing or blank endpoint, which erases the entry. Other text is trimmed and
  // has to pass the URL check before anything is written.
  std::optional<Json> v;
  if (endpoint) {
    const std::string_view t = trim(*endpoint);
    if (!t.empty()) {
      if (auto s = print_queue::validate_ipp_printer_url(t); !s) return s;
      v = Json(std::string(t));
    }
  }
  return update_printer_map(data_dir, "print-ipp.json", printer, v);
}

// Gives strip printers a bleed of 8 and others 0; the other members keep their own defaults.
PrintCalibration default_calibration_for(std::string_view printer) {
  PrintCalibration c;
  c.bleed = is_dnp_strip_printer(printer) ? 8 : 0;
  return c;
}

core::Result<PrintCalibration> calibration_for_printer(const fs::path& data_dir, std::string_view printer,
                                                       const PrintCalibration& default_calibration) {
  auto e = printer_entry(data_dir, "print-calibration.json", printer);
  if (!e) return std::unexpected(e.error());
  // The caller's default counts only when the printer has no entry, and it is clamped just as
  // save_calibration_for_printer clamps it before comparing.
  if (!*e) return print_calibration::clamp_calibration(default_calibration);
  return print_json::calibration_from_json(**e);
}

core::Status save_calibration_for_printer(const fs::path& data_dir, std::string_view printer,
                                          const PrintCalibration& calibration,
                                          const PrintCalibration& default_calibration) {
  if (printer.empty()) return core::fail_other("Select a printer first");
  const auto c = print_calibration::clamp_calibration(calibration);
  // Both sides are clamped before they are compared, so a default outside the limits still equals
  // its own clamped form. Equal values erase the entry, and the printer then follows whatever
  // default the caller passes later.
  const auto d = print_calibration::clamp_calibration(default_calibration);
  std::optional<Json> v;
  // to_json returns the ordered JSON type, while the map uses the sorted one; writing to text and
  // parsing again converts between them.
  if (c != d) v = Json::parse(print_json::to_json(c).dump());
  return update_printer_map(data_dir, "print-calibration.json", printer, v);
}

core::Result<ColorAdjustments> color_adjustments_for_printer(const fs::path& data_dir, std::string_view printer) {
  auto e = printer_entry(data_dir, "print-color-adjustments.json", printer);
  if (!e) return std::unexpected(e.error());
  if (!*e) return ColorAdjustments{};
  return print_json::color_from_json(**e);
}

core::Status save_color_adjustments(const fs::path& data_dir, std::string_view printer,
                                    const ColorAdjustments& adjustments) {
  if (printer.empty()) return core::fail_other("Select a printer first");
  const auto c = clamp_color_adjustments(adjustments);
  std::optional<Json> v;
  // Neutral adjustments are not stored; color_adjustments_for_printer returns the same neutral
  // values when the entry is missing.
  if (c != ColorAdjustments{}) v = Json::parse(print_json::to_json(c).dump());
  return update_printer_map(data_dir, "print-color-adjustments.json", printer, v);
}

core::Result<DnpCutMode> dnp_cut_mode_for_printer(const fs::path& data_dir, std::string_view printer,
                                                  PrintPaper paper) {
  auto e = printer_entry(data_dir, "dnp-cut-mode.json", printer);
  if (!e) return std::unexpected(e.error());
  // Without an entry the mode follows the paper: the 4 × 6 paper with cut gives Always, other
  // papers give Auto.
  if (!*e) return paper == PrintPaper::Photo4x6DnpCut ? DnpCutMode::Always : DnpCutMode::Auto;
  return enum_from<DnpCutMode>(**e, print_queue::parse_cut_mode, "a cut mode");
}

core::Status save_dnp_cut_mode(const fs::path& data_dir, std::string_view printer, DnpCutMode mode) {
  // Auto is stored like the other modes and not erased, because a missing entry means something
  // else: on the 4 × 6 paper with cut it would read back as Always.
  return update_printer_map(data_dir, "dnp-cut-mode.json", printer,
                            Json(std::string(print_queue::cut_mode_text(mode))));
}

// ---- machine-wide documents ----

core::Result<PrintFit> load_print_fit(const fs::path& data_dir) {
  auto text = read_doc(data_dir, "print-fit.json");
  if (!text) return std::unexpected(text.error());
  if (!*text) return PrintFit::Fit;
  auto j = print_json::parse_strict(**text);
  if (!j) return std::unexpected(j.error());
  return enum_from<PrintFit>(*j, print_queue::parse_fit, "`fit` or `fill`");
}

core::Status save_print_fit(const fs::path& data_dir, PrintFit fit) {
  // The dump adds the JSON quotes, so the stored text is "fit" with its quotes; load_print_fit
  // parses it as JSON and would refuse the bare word.
  return store::put_setting(data_dir / "print-fit.json", Json(std::string(print_queue::fit_text(fit))).dump());
}

core::Result<bool> load_auto_print(const fs::path& data_dir) {
  auto text = read_doc(data_dir, "print-auto.json");
  if (!text) return std::unexpected(text.error());
  // Automatic printing is on until it has been switched off.
  if (!*text) return true;
  // Compared as plain text and not parsed: only "false", with any white space around it, switches
  // printing off, and other content counts as on.
  return trim(**text) != "false";
}

core::Status save_auto_print(const fs::path& data_dir, bool on) {
  return store::put_setting(data_dir / "print-auto.json", on ? "true" : "false");
}

// ---- printers ----

void sort_installed_printers(std::vector<InstalledPrinter>& printers) {
  auto lower = [](const std::string& s) {
    std::string l = s;
    std::transform(l.begin(), l.end(), l.begin(), ascii_lower);
    return l;
  };
  // Names are compared in lower case, and the stable sort keeps names that differ only in case in
  // the order they came in.
  std::stable_sort(printers.begin(), printers.end(),
                   [&](const InstalledPrinter& a, const InstalledPrinter& b) { return lower(a.name) < lower(b.name); });
}

core::Result<std::vector<InstalledPrinter>> list_installed_printers() {
  auto dests = platform::print_system().list_destinations();
  if (!dests) return std::unexpected(dests.error());
  std::vector<InstalledPrinter> out;
  // A destination without a name is skipped, since an empty name stands for "no printer" when the
  // choice is saved.
  for (const auto& d : *dests)
    if (!d.name.empty()) out.push_back({d.name, d.network});
  sort_installed_printers(out);
  return out;
}

std::optional<InstalledPrinter> find_only_dnp_printer(const std::vector<InstalledPrinter>& printers) {
  std::optional<InstalledPrinter> found;
  for (const auto& p : printers) {
    if (!is_dnp_strip_printer(p.name)) continue;
    // A second match makes the choice ambiguous, so nothing is returned; an empty result therefore
    // means none or several.
    if (found) return std::nullopt;
    found = p;
  }
  return found;
}

// Reduces the printer's state to one sentence for the operator, or nothing when no problem is
// found. Known reasons come first, then the stopped state, then a refusal of jobs, and last a
// driver error.
std::optional<std::string> printer_problem(std::string_view printer, int state, const std::vector<std::string>& reasons,
                                           bool accepting_jobs) {
  // A reason counts when it is an error (or carries no severity); warnings and reports do not,
  // except "offline-report", the standard way of saying the device is offline.
  std::vector<std::string> active;
  for (const auto& r : reasons) {
    std::string_view k(r);
    if (k == "none") continue;
    // Has to come before the suffix test below, which would drop it as a mere report.
    if (k == "offline-report") {
      active.emplace_back("offline");
      continue;
    }
    if (k.ends_with("-warning") || k.ends_with("-report")) continue;
    // "-error" is six characters long, so "media-jam-error" becomes "media-jam" and matches the
    // same row as the bare reason. "media-jam-warning" was already skipped above.
    if (k.ends_with("-error")) k.remove_suffix(6);
    active.emplace_back(k);
  }
  auto any = [&](std::initializer_list<std::string_view> keys) {
    for (const auto& a : active)
      for (auto k : keys)
        if (a == k) return true;
    return false;
  };
  struct Row {
    std::initializer_list<std::string_view> keys;
    const char* text;
  };
  // Order is priority, because the search stops at the first matching row: a printer with both
  // "media-jam" and "media-empty" is called jammed.
  const Row rows[] = {
      {{"door-open", "cover-open", "interlock-open"}, "reporting an open cover"},
      {{"media-jam"}, "jammed"},
      {{"media-empty", "media-needed"}, "out of paper"},
      {{"input-tray-missing", "media-mismatch", "media-path-failure"}, "reporting a paper or media error"},
      {{"output-area-full", "output-tray-missing"}, "reporting a full output tray"},
      {{"offline"}, "offline"},
      {{"paused", "moving-to-paused"}, "paused"},
      {{"spool-area-full"}, "out of memory"},
      {{"shutdown"}, "unavailable"},
      {{"marker-supply-empty", "toner-empty", "marker-waste-full"}, "waiting for operator intervention"},
  };
  const char* text = nullptr;
  for (const auto& row : rows) {
    if (any(row.keys)) {
      text = row.text;
      break;
    }
  }
  if (!text && state == 5) text = "paused";  // stopped by the operator without a reason given
  if (!text && !accepting_jobs) text = "unavailable";
  if (!text) {
    // Goes back to the raw reasons, because the suffix was cut off in `active`. An error without a
    // row above ends up here, and the "cups-" tests match by prefix, so such a reason counts even
    // when it ends in "-warning".
    for (const auto& r : reasons) {
      std::string_view k(r);
      if (k.ends_with("-error") || k.starts_with("cups-missing-filter") || k.starts_with("cups-insecure-filter") ||
          k.starts_with("cups-filter-crashed") || k == "other") {
        text = "reporting a driver error";
        break;
      }
    }
  }
  if (!text) return std::nullopt;
  return fmt::format("Printer {} is {}. Fix the printer, then retry this job.", printer, text);
}

// Asks the print system for the current state on each call. A printer whose state cannot be read
// is an error as well, with the system's own text in the message.
core::Status check_printer_ready(std::string_view printer) {
  auto st = platform::print_system().printer_status(std::string(printer));
  if (!st) return core::fail_other(fmt::format("Cannot open printer {}: {}", printer, st.error().text));
  if (auto p = printer_problem(printer, st->state, st->reasons, st->accepting_jobs)) return core::fail_other(*p);
  return {};
}

core::Status open_printer_preferences(std::string_view printer) {
  // The name goes into the page address that is handed to the shell opener, so an empty name, a
  // leading hyphen or slash, a double quote and control characters are refused before the address
  // is built.
  if (printer.empty() || printer.front() == '-' || printer.front() == '/' ||
      printer.find('"') != std::string_view::npos || has_control_char(printer))
    return core::fail_other("Select an installed printer first");
  return core::open_with_shell(platform::print_system().printer_page_url(std::string(printer)));
}

}  // namespace print
