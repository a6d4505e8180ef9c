/*
 * Takes photos from webcams and from Canon or Nikon helpers, and keeps the webcam settings.
 * capture_photo routes by camera id: a helper camera delivers a JPEG file that is read and scaled
 * down if needed, while a webcam is opened, given time to settle and encoded here under a
 * deadline. Studio captures go through the helper only and hand the RAW file to an import
 * callback. Each capture works in its own randomly named file or folder, which is removed once the
 * result is in memory or the callback has returned. The settings are a small JSON document, parsed
 * strictly.
 */
#include "camera/camera_capture.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <thread>

#include "base/fsutil.h"
#include "base/jsonutil.h"
#include "camera/camera_frame.h"
#include "camera/camera_jpeg.h"
#include "store/store.h"

namespace camera {

// These texts are also the stored form, so they must stay in step with the names read_resolution
// accepts.
std::string_view resolution_text(WebcamResolution r) {
  switch (r) {
    case WebcamResolution::P1080:
      return "1080p";
    case WebcamResolution::P720:
      return "720p";
    default:
      return "4k";
  }
}
// Together with resolution_short_edge this gives 3840x2160, 1920x1080 or 1280x720. The values are
// edges rather than width and height, so callers decide on the orientation.
std::uint32_t resolution_long_edge(WebcamResolution r) {
  return r == WebcamResolution::K4 ? 3840 : (r == WebcamResolution::P1080 ? 1920 : 1280);
}
std::uint32_t resolution_short_edge(WebcamResolution r) {
  return r == WebcamResolution::K4 ? 2160 : (r == WebcamResolution::P1080 ? 1080 : 720);
}

namespace {

bool starts_with_jpeg_signature(const std::vector<std::uint8_t>& b) {
  return b.size() >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
}

// Stops at max_bytes without an error. Callers pass their limit plus one, so a result longer than
// the limit shows that the file is too large without the rest of it being read.
core::Result<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return core::fail_other("Could not open " + path.string());
  std::vector<std::uint8_t> out;
  std::vector<char> buf(1 << 16);
  while (out.size() < max_bytes) {
    in.read(buf.data(), static_cast<std::streamsize>(std::min(buf.size(), max_bytes - out.size())));
    auto got = in.gcount();
    // A short last read still delivers its bytes; the read after it gets none and ends the loop.
    if (got <= 0) break;
    out.insert(out.end(), buf.data(), buf.data() + got);
  }
  // Reaching the end of the file sets eof and fail, which is normal here. Only bad() marks a real
  // read error.
  if (in.bad()) return core::fail_other("Could not read " + path.string());
  return out;
}

// A new media root "<prefix><uuid>" in the private temporary folder.
core::Result<std::filesystem::path> make_media_root(std::string_view prefix) {
  auto tmp = camera_temp_dir();
  if (!tmp) return std::unexpected(tmp.error());
  // The random part gives each capture its own folder, so captures running at the same time do not
  // share files.
  auto root = *tmp / (std::string(prefix) + random_uuid());
  if (auto made = platform::create_private_dir(root); !made) return std::unexpected(made.error());
  return root;
}

// Resolves links and relative parts. The folder has to exist already, or this fails with the
// root's path in the error.
core::Result<std::filesystem::path> canonical_root(const std::filesystem::path& root) {
  std::error_code ec;
  auto c = std::filesystem::canonical(root, ec);
  if (ec) return core::fail(core::Error::from_error_code(ec, root.string()));
  return c;
}

// Runs inside the deadline set by capture_photo. The photo passes through a temporary file, which
// is removed whether or not the capture worked.
core::Result<std::vector<std::uint8_t>> webcam_photo(std::optional<std::string> camera_id,
                                                     WebcamResolution resolution) {
  auto tmp = camera_temp_dir();
  if (!tmp) return std::unexpected(tmp.error());
  auto path = *tmp / ("brivantis-capture-" + random_uuid() + ".jpg");
  {
    // Created before the camera is opened, so a folder that cannot be written to fails early. The
    // block closes the stream again before webcam_capture_to_file opens the same path.
    std::ofstream create(path, std::ios::binary | std::ios::trunc);
    if (!create) return core::fail_other("Could not create " + path.string());
  }
  // The steps sit in a lambda so that each early return still reaches the file removal below.
  auto result = [&]() -> core::Result<std::vector<std::uint8_t>> {
    auto device = platform::open_capture_device(camera_id);
    if (!device) return std::unexpected(device.error());
    // The outcome is examined only after stop(), so an opened device is stopped on failure as
    // well.
    auto captured = webcam_capture_to_file(camera_id, **device, resolution, path);
    (*device)->stop();
    if (!captured) return std::unexpected(captured.error());
    auto bytes = read_bytes(path, kMaxCameraJpegBytes + 1);
    if (!bytes) return bytes;
    // A read of kMaxCameraJpegBytes + 1 bytes means that the file is over the limit.
    if (bytes->size() > kMaxCameraJpegBytes || !starts_with_jpeg_signature(*bytes)) {
      return core::fail_other("camera did not return a valid JPEG");
    }
    return bytes;
  }();
  std::error_code ec;
  // The error code is ignored: a file that cannot be deleted does not spoil a good photo.
  std::filesystem::remove(path, ec);
  return result;
}

}  // namespace

// Measures how far a stream is from the wanted class, ignoring orientation. For 1080p, a 1280x720
// stream does not exceed and differs by 640 + 360 = 1000, while 1920x1200 exceeds and differs by 0
// + 120 = 120. An unknown size, or one with a zero edge, gets no rating.
std::optional<PhotoStreamRating> rate_photo_stream(const std::optional<platform::FrameSize>& stream,
                                                   WebcamResolution resolution) {
  if (!stream) return std::nullopt;
  std::uint64_t shorter = std::min(stream->width, stream->height);
  std::uint64_t longer = std::max(stream->width, stream->height);
  if (shorter == 0) return std::nullopt;
  std::uint64_t tl = resolution_long_edge(resolution), ts = resolution_short_edge(resolution);
  // One edge over the target is enough to count as exceeding.
  bool exceeds = shorter > ts || longer > tl;
  // The values are unsigned, so the smaller is taken from the larger; a plain subtraction could
  // wrap to a huge number.
  auto diff = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; };
  return PhotoStreamRating{exceeds, diff(longer, tl) + diff(shorter, ts)};
}

// Returns an index into streams, or none if no entry can be rated.
std::optional<std::size_t> best_photo_stream(const std::vector<std::optional<platform::FrameSize>>& streams,
                                             WebcamResolution resolution) {
  std::optional<std::size_t> best;
  std::optional<PhotoStreamRating> best_rating;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    auto r = rate_photo_stream(streams[i], resolution);
    if (!r) continue;
    // The strict comparison keeps the earlier stream when two rate the same.
    if (!best_rating || *r < *best_rating) {
      best = i;
      best_rating = r;
    }
  }
  return best;
}

// Starts the device, waits for a settled frame, encodes it and writes it to path. It leaves the
// device running on success and on most failures, so stopping is up to the caller.
core::Status webcam_capture_to_file(const std::optional<std::string>& /*camera_id*/, platform::CaptureDevice& device,
                                    WebcamResolution resolution, const std::filesystem::path& path) {
  // The photo format closest to the class, best effort: a size the device refuses falls back to
  // its current one.
  std::vector<std::optional<platform::FrameSize>> offered;
  for (const auto& s : device.sizes()) offered.emplace_back(s);
  auto best = best_photo_stream(offered, resolution);
  core::Status started = best ? device.start(offered[*best]) : core::Status{};
  // Covers two cases: no size could be rated, or the device refused the chosen one. The test of
  // best is needed because started holds a default status, not a real start, when there was no
  // candidate.
  if (!best || !started) started = device.start(std::nullopt);
  if (!started) return started;

  // Webcams adjust exposure over their first frames: take the third one, or what came in the
  // first half second.
  std::optional<platform::CaptureFrame> frame;
  int seen = 0;
  // The settling time is half a second, or the whole frame wait if that is shorter, so it never
  // ends after give_up.
  auto settle = std::chrono::steady_clock::now() +
                std::min<std::chrono::milliseconds>(std::chrono::milliseconds(500), helper_config().still_frame_wait);
  auto give_up = std::chrono::steady_clock::now() + helper_config().still_frame_wait;
  while (seen < 3) {
    auto f = device.newest_frame(std::chrono::milliseconds(200));
    if (!f) return std::unexpected(f.error());
    // An empty answer is not an error; the loop goes on to the time checks and asks again.
    if (*f) {
      frame = std::move(*f);
      ++seen;
    }
    auto now = std::chrono::steady_clock::now();
    // Once the settling time is over, one frame is enough. With a frame wait of 3 s, a camera
    // whose first frame arrives after 700 ms is done at once with that frame, while one without a
    // frame is still asked until 3 s have passed.
    if (frame && now >= settle) break;
    if (now >= give_up) break;
  }
  if (!frame) return core::fail_other("Camera did not deliver a photo");
  // Motion-JPEG frames may lack their Huffman tables: every still is encoded afresh.
  auto rgba = capture_frame_to_rgba(*frame);
  if (!rgba) return std::unexpected(rgba.error());
  auto encoded = jpeg::encode(*rgba, 92);
  if (!encoded) return std::unexpected(encoded.error());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(encoded->data()), static_cast<std::streamsize>(encoded->size()));
  // Flushed before the check, so that an error in writing out buffered bytes is seen too. The same
  // check catches a file that could not be opened.
  out.flush();
  if (!out) return core::fail_other("Could not write " + path.string());
  return {};
}

// An id with a helper prefix goes to that helper; other ids, and no id at all, go to the webcam
// path. The task under the deadline holds its own copy of the id and no reference to this call's
// arguments.
core::Result<std::vector<std::uint8_t>> capture_photo(const std::optional<std::string>& camera_id,
                                                      WebcamResolution resolution) {
  if (camera_id) {
    if (auto dslr = parse_dslr_camera_id(*camera_id)) {
      auto bytes = capture_helper_jpeg(dslr->second, dslr->first);
      if (!bytes) return bytes;
      // Only helper photos are scaled here; for a webcam, the resolution already steered the
      // choice of stream.
      return fit_jpeg_to_resolution(*bytes, resolution);
    }
  }
  // A webcam that hangs in the driver must not hold the capture for ever.
  return platform::run_with_deadline<std::vector<std::uint8_t>>(
      [id = camera_id, resolution] { return webcam_photo(id, resolution); }, helper_config().webcam_capture_timeout,
      "Camera did not deliver a photo in time");
}

// Has the helper write a JPEG into a fresh media root and returns its bytes. The file has to be
// read completely before the folder goes.
core::Result<std::vector<std::uint8_t>> capture_helper_jpeg(std::string_view device, CameraHelperKind kind) {
  auto root = make_media_root("brivantis-canon-");
  if (!root) return std::unexpected(root.error());
  auto result = [&]() -> core::Result<std::vector<std::uint8_t>> {
    nlohmann::json request = {
        {"command", "studio-capture"}, {"camera", std::string(device)}, {"captureFormat", "jpeg"}, {"autoFocus", true}};
    auto reply = run_helper_command(request, *root, helper_config().capture_timeout, kind);
    if (!reply) return std::unexpected(reply.error());
    // check_helper_file receives the resolved root, not the path as it was first built.
    auto canon = canonical_root(*root);
    if (!canon) return std::unexpected(canon.error());
    auto file = check_helper_file(*reply, "path", *canon);
    if (!file) return std::unexpected(file.error());
    // One byte beyond the limit is requested, so that an oversized file can be told from one that
    // just fits.
    auto bytes = read_bytes(*file, kMaxHelperJpegBytes + 1);
    if (!bytes) return bytes;
    if (bytes->size() < 3 || bytes->size() > kMaxHelperJpegBytes || !starts_with_jpeg_signature(*bytes)) {
      return core::fail_other("Invalid Canon JPEG");
    }
    return bytes;
  }();
  // Reached on success and on failure alike, because the returns above leave only the lambda.
  remove_folder(*root);
  return result;
}

// Makes a JPEG fit the box of its resolution class without enlarging it. An image that already
// fits is returned byte for byte, with no second encoding; a larger one is decoded, resized and
// encoded again.
core::Result<std::vector<std::uint8_t>> fit_jpeg_to_resolution(const std::vector<std::uint8_t>& jpeg,
                                                               WebcamResolution resolution) {
  if (jpeg.empty() || jpeg.size() > kMaxCameraJpegBytes) return core::fail_other("camera image exceeds size limit");
  auto info = jpeg::read_header(jpeg);
  if (!info) return std::unexpected(info.error());
  const std::uint64_t w = info->width, h = info->height;
  // Tested on the header alone, before pixels are decoded, so a small file that claims a huge size
  // costs no large buffer. The product is formed in 64 bits.
  if (w == 0 || h == 0 || w * h > kMaxCameraPixels) return core::fail_other("camera image dimensions are invalid");
  std::uint32_t box_w = resolution_long_edge(resolution), box_h = resolution_short_edge(resolution);
  // The box turns with the picture: for 1080p, a 4000x6000 portrait is held to 1080x1920 instead
  // of 1920x1080.
  if (w < h) std::swap(box_w, box_h);
  if (w <= box_w && h <= box_h) return jpeg;
  jpeg::DecodeLimits limits;
  limits.max_width = limits.max_height = 60'000'000;
  // Four bytes for each permitted pixel, so an image that passed the pixel check above has room
  // for RGBA data.
  limits.max_bytes = kMaxCameraPixels * 4;
  auto img = jpeg::decode(jpeg, limits);
  if (!img) return std::unexpected(img.error());
  Size s = fit_size(img->width, img->height, box_w, box_h);
  auto resized = jpeg::resize_lanczos3(*img, s.width, s.height);
  auto encoded = jpeg::encode(resized, 92);
  if (!encoded) return std::unexpected(encoded.error());
  // Encoding anew can give a different size from the input, so the limit is applied to the result
  // too.
  if (encoded->size() > kMaxCameraJpegBytes) return core::fail_other("camera image exceeds size limit");
  return std::move(*encoded);
}

// Needs an id with a helper prefix. The flag selects between RAW alone and RAW with a JPEG beside
// it.
core::Result<nlohmann::json> capture_studio_photo(std::string_view camera_id, bool with_jpeg_companion,
                                                  const StudioImport& import) {
  auto dslr = parse_dslr_camera_id(camera_id);
  if (!dslr) return core::fail_other("RAW capture requires a selected Canon or Nikon USB camera on Linux");
  return capture_helper_studio(dslr->second, with_jpeg_companion ? "jpeg-raw" : "raw", dslr->first, import);
}

// Captures into a temporary media root and passes the file paths to import, whose answer becomes
// the result. The folder is removed as soon as import returns, so the callback must have copied or
// finished with the files by then.
core::Result<nlohmann::json> capture_helper_studio(std::string_view device, std::string_view capture_format,
                                                   CameraHelperKind kind, const StudioImport& import) {
  auto root = make_media_root("brivantis-canon-");
  if (!root) return std::unexpected(root.error());
  auto result = [&]() -> core::Result<nlohmann::json> {
    nlohmann::json request = {
        {"command", "studio-capture"}, {"camera", std::string(device)}, {"captureFormat", std::string(capture_format)}};
    auto reply = run_helper_command(request, *root, helper_config().capture_timeout, kind);
    if (!reply) return std::unexpected(reply.error());
    auto canon = canonical_root(*root);
    if (!canon) return std::unexpected(canon.error());
    auto raw = check_helper_file(*reply, "rawPath", *canon);
    if (!raw) return std::unexpected(raw.error());
    // Stays empty unless the format is "jpeg-raw"; in that format a missing or refused JPEG fails
    // the capture, even if the RAW file is there.
    std::optional<std::filesystem::path> companion;
    if (capture_format == "jpeg-raw") {
      auto jpeg = check_helper_file(*reply, "path", *canon);
      if (!jpeg) return std::unexpected(jpeg.error());
      companion = *jpeg;
    }
    if (!import) return core::fail_other("Studio import unavailable");
    return import(*raw, companion);
  }();
  remove_folder(*root);
  return result;
}

namespace {

// Accepts the plain name or a map of that name to null: "720p" and {"720p":null} mean the same.
// Names must match exactly.
core::Result<WebcamResolution> read_resolution(const nlohmann::json& v) {
  std::string s;
  if (v.is_object()) {
    // The variant written as a map of its name to null.
    if (v.size() != 1 || !v.begin().value().is_null()) {
      return core::fail_other("invalid type: map, expected a resolution variant");
    }
    // The size test above guarantees one entry, so begin() may be read.
    s = v.begin().key();
  } else if (v.is_string()) {
    s = v.get<std::string>();
  } else {
    return core::fail_other("invalid type: " + std::string(v.type_name()) + ", expected a resolution variant");
  }
  if (s == "4k") return WebcamResolution::K4;
  if (s == "1080p") return WebcamResolution::P1080;
  if (s == "720p") return WebcamResolution::P720;
  return core::fail_other("unknown variant `" + s + "`, expected one of `4k`, `1080p`, `720p`");
}

// Nothing is converted: 0, 1 and "true" are refused.
core::Result<bool> read_bool(const nlohmann::json& v) {
  if (!v.is_boolean()) return core::fail_other("invalid type: " + std::string(v.type_name()) + ", expected a boolean");
  return v.get<bool>();
}

}  // namespace

// Reads an object with named fields or an array by position, as in ["720p", true]. Whatever is
// left out keeps its default, so [] and {} both give the default settings.
core::Result<WebcamSettings> parse_webcam_settings(std::string_view text) {
  // Checked before parsing, which bounds the work spent on an oversized document.
  if (text.size() > 4096) return core::fail_other("webcam settings too large");
  auto doc = jsonutil::parse_strict(text);
  if (!doc) return std::unexpected(doc.error());
  WebcamSettings s;
  if (doc->is_array()) {
    if (doc->size() > 2)
      return core::fail_other("invalid length " + std::to_string(doc->size()) + ", expected 2 elements");
    if (doc->size() >= 1) {
      auto r = read_resolution((*doc)[0]);
      if (!r) return std::unexpected(r.error());
      s.resolution = *r;
    }
    if (doc->size() == 2) {
      auto m = read_bool((*doc)[1]);
      if (!m) return std::unexpected(m.error());
      s.mirror_preview = *m;
    }
    return s;
  }
  if (!doc->is_object())
    return core::fail_other("invalid type: " + std::string(doc->type_name()) + ", expected struct WebcamSettings");
  // An unknown key makes the whole document fail, so a field added to WebcamSettings needs a
  // branch here as well as a place in webcam_settings_json.
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    if (it.key() == "resolution") {
      auto r = read_resolution(it.value());
      if (!r) return std::unexpected(r.error());
      s.resolution = *r;
    } else if (it.key() == "mirror_preview") {
      auto m = read_bool(it.value());
      if (!m) return std::unexpected(m.error());
      s.mirror_preview = *m;
    } else {
      return core::fail_other("unknown field `" + it.key() + "`, expected `resolution` or `mirror_preview`");
    }
  }
  return s;
}

// Put together by hand without escaping, which works because the inserted texts come from a fixed
// set. An example is {"resolution":"720p","mirror_preview":true}.
std::string webcam_settings_json(const WebcamSettings& settings) {
  return std::string("{\"resolution\":\"") + std::string(resolution_text(settings.resolution)) +
         "\",\"mirror_preview\":" + (settings.mirror_preview ? "true" : "false") + "}";
}

core::Result<WebcamSettings> load_webcam_settings(const std::filesystem::path& data_dir) {
  auto text = store::get_setting_opt(data_dir / "webcam-settings.json");
  if (!text) {
    // A missing document means default settings. One that exists but cannot be read or parsed is
    // reported, not replaced by defaults.
    if (text.error().is_not_found()) return WebcamSettings{};
    return std::unexpected(text.error());
  }
  return parse_webcam_settings(*text);
}

core::Status save_webcam_settings(const std::filesystem::path& data_dir, const WebcamSettings& settings) {
  return store::put_setting(data_dir / "webcam-settings.json", webcam_settings_json(settings));
}

}  // namespace camera
