/*
 * Decides from the printer's name whether a job goes to the strip helper, finds the helper's files
 * and runs it as a child process. A prepared job is good for one run, because the run removes its
 * PNG however it ends. The folder override is the only shared state and is read and written under
 * its mutex.
 */
#include "print/print_dnp.h"

#include <fmt/format.h>

#include <mutex>

#include "base/textutil.h"
#include "platform/process.h"

namespace print {

namespace {

using textutil::ascii_lower;
bool ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::mutex g_dir_lock;
std::filesystem::path g_helper_dir;

}  // namespace

// Two passes. The first drops case, spaces, hyphens and underscores and looks for known fragments:
// "DNP DS-RX1" becomes "dnpdsrx1", which contains "dsrx1". The second accepts "rx1" only as a
// whole word, so "Photo RX1" passes and "ARX10" does not.
bool is_dnp_strip_printer(std::string_view printer) {
  std::string squeezed;
  for (char c : printer) {
    if (c == ' ' || c == '-' || c == '_') continue;
    squeezed += ascii_lower(c);
  }
  for (std::string_view needle : {"dsrx1", "rx1hs", "dnp1rxhs"})
    if (squeezed.find(needle) != std::string::npos) return true;
  std::string word;
  auto is_rx1 = [](const std::string& w) {
    return w.size() == 3 && ascii_lower(w[0]) == 'r' && ascii_lower(w[1]) == 'x' && w[2] == '1';
  };
  for (char c : printer) {
    if (ascii_alnum(c)) {
      word += c;
      continue;
    }
    if (is_rx1(word)) return true;
    word.clear();
  }
  // The last word has no separator after it, so the loop has not tested it yet.
  return is_rx1(word);
}

bool uses_dnp_strip_helper(std::string_view printer, PrintPaper paper) {
  return print_queue::is_strip_paper(paper) && is_dnp_strip_printer(printer);
}

void set_dnp_helper_dir_for_testing(const std::filesystem::path& dir) {
  std::lock_guard g(g_dir_lock);
  g_helper_dir = dir;
}

core::Result<DnpHelperFiles> locate_dnp_helper() {
  std::filesystem::path dir;
  {
    std::lock_guard g(g_dir_lock);
    dir = g_helper_dir;
  }
  if (dir.empty()) {
    std::error_code ec;
    // The link names the running program itself, so the folder is found whatever the working
    // directory is.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(core::Error::from_error_code(ec));
    dir = exe.parent_path() / "dnp-print";
  }
  DnpHelperFiles files{dir / std::string(kDnpHelperName), dir / std::string(kDnpProfileName)};
  std::error_code ec1, ec2;
  // On an error these calls return false, so a missing folder and a missing file end in the same
  // message.
  if (!std::filesystem::is_regular_file(files.executable, ec1) || !std::filesystem::is_regular_file(files.profile, ec2))
    return core::fail_other("DNP strip helper is missing from the Linux package");
  return files;
}

std::vector<std::string> dnp_helper_command(const PreparedDnpJob& job, std::string_view printer, int copies) {
  // Each element is one argument, so a printer name with spaces stays in one piece. The paper is
  // the same for every job; only the orientation tells how the picture lies on it.
  return {job.helper.executable.string(),
          "print",
          "--printer",
          std::string(printer),
          "--image",
          job.image_path.string(),
          "--cut",
          job.cut ? "enable" : "disable",
          "--copies",
          std::to_string(copies),
          "--paper",
          "(6x4)",
          "--orientation",
          job.orientation,
          "--profile",
          job.helper.profile.string()};
}

DnpHelperOutcome run_dnp_helper_outcome(const PreparedDnpJob& job, std::string_view printer, int copies,
                                        std::chrono::milliseconds timeout) {
  platform::RunOptions options;
  options.timeout = timeout;
  options.max_output = 64 * 1024;  // only the exit status is read
  auto out = platform::run_process(dnp_helper_command(job, printer, copies), options);
  std::error_code ec;
  // Done before the result is looked at, so that every return below is covered. A failed removal
  // is ignored and does not turn a finished print into an error.
  std::filesystem::remove(job.image_path, ec);
  if (!out) return {false, std::unexpected(out.error())};
  // After a timeout or a non-zero exit the helper may already have printed, so `started` is true
  // for both and a caller can tell them from a run that never began.
  if (out->timed_out) return {true, core::fail_other("DNP helper did not report completion")};
  if (out->exit_code != 0) return {true, core::fail_other(fmt::format("DNP helper returned {}", out->exit_code))};
  return {true, {}};
}

core::Status run_dnp_helper(const PreparedDnpJob& job, std::string_view printer, int copies,
                            std::chrono::milliseconds timeout) {
  return run_dnp_helper_outcome(job, printer, copies, timeout).status;
}

}  // namespace print
