#pragma once
// The DNP strip helper's command line, its profile file and the CUPS job it makes of them.
//
//   rxprint print --printer NAME --image FILE.png --cut enable|disable --copies N --paper (6x4)
//           --orientation portrait|landscape --profile PROFILE.json
//
// The arguments come in exactly this order. The printer is a CUPS queue of a DNP RX1 printer
// made from Gutenprint's DS-RX1 driver; the image is the 4 × 6 in print image the booth composed.
// The orientation names the image on the 6 × 4 in sheet: "landscape" is a portrait-shaped image
// (the sheet stood up), "portrait" a landscape-shaped one. The profile says which of the driver's
// media sizes stand for the cut and the uncut sheet and which driver options every job carries.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dnp_print {

// Exit statuses: 0 only when the print system accepted the job.
enum ExitStatus : int {
  kAccepted = 0,
  kFailed = 1,      // the print system refused the job or could not be reached
  kUsage = 2,       // the command line is not the helper's
  kNoPrinter = 3,   // no queue of that name
  kBadImage = 4,    // the image is missing, too large, larger than the sheet or not a whole PNG
  kBadProfile = 5,  // the profile is missing or not a profile
};

struct Failure {
  int status = kFailed;
  std::string text;
};

template <typename T>
using Result = std::expected<T, Failure>;

struct PrintCommand {
  std::string printer;
  std::filesystem::path image;
  bool cut = false;
  int copies = 1;
  bool image_landscape = false;  // "--orientation portrait"
  std::filesystem::path profile;
};

struct Profile {
  std::string cut_media;                                     // the driver's PageSize for two 2 × 6 in strips
  std::string uncut_media;                                   // and for one 4 × 6 in print
  std::vector<std::pair<std::string, std::string>> options;  // driver options, in the file's order
};

inline constexpr std::size_t kMaxProfileBytes = 64 * 1024;
inline constexpr std::size_t kMaxImageBytes = 128u * 1024 * 1024;
inline constexpr int kMaxCopies = 999;

Result<PrintCommand> parse_command(const std::vector<std::string>& args);
Result<Profile> parse_profile(std::string_view text);
Result<Profile> read_profile(const std::filesystem::path& file);

// The options of the CUPS job: the profile's driver options, then the media, copies and
// orientation of this print (which a profile may not set).
std::vector<std::pair<std::string, std::string>> job_options(const PrintCommand& command, const Profile& profile);

// The largest picture the 6 × 4 in sheet can use, either way round: twice the driver's finest
// resolution in each direction, which also bounds what decoding the picture may take.
inline constexpr std::uint32_t kMaxImageLongSide = 3688;
inline constexpr std::uint32_t kMaxImageShortSide = 2480;

// The image's bytes when it is a PNG of at most kMaxImageBytes that decodes whole within the
// sheet's pixels: a file the driver would fail on is refused here, before a job is made.
Result<std::string> read_png(const std::filesystem::path& file);

std::string usage();

}  // namespace dnp_print
