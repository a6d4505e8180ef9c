/*
 * Carries one print from the argument list to an exit status. run() takes the stages in order and
 * stops at the first failure, printing its text and returning its status; no job exists until the
 * command, profile and image have all passed. submit_job() then talks to the print system in a
 * fixed sequence: reach the server, find the queue, create the job, send the document, finish it.
 * Once the job has been created, a failure cancels it before returning.
 */
#include "rxprint_cups.h"

#include <cups/cups.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dnp_print {

namespace {

// CUPS keeps only the latest request's error, so this has to be read before another request is
// made.
std::string last_error() {
  const char* text = cupsLastErrorString();
  return text && *text ? text : ippErrorString(cupsLastError());
}

void say(std::string_view line) {
  std::string out = "rxprint: " + std::string(line) + "\n";
  (void)!::write(2, out.data(), out.size());
}

}  // namespace

Result<Accepted> submit_job(const std::string& printer, const std::string& title, const std::string& png,
                            const std::vector<std::pair<std::string, std::string>>& options) {
  // A server that cannot be reached makes the look-up below report a missing queue too: ask it first.
  if (http_t* server = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, nullptr)) {
    httpClose(server);
  } else {
    // Copied at once, before later calls can change errno.
    const std::string why = std::strerror(errno);
    return std::unexpected(
        Failure{kFailed, fmt::format("the print system at {} could not be reached: {}", cupsServer(), why)});
  }
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
  if (!dest) {
    // Statuses up to IPP_STATUS_OK_CONFLICTING are successes, so a missing queue with such a
    // status, or with "not found", is a wrong name and anything else a failing server.
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
      return std::unexpected(Failure{kFailed, fmt::format("the print system could not be reached: {}", last_error())});
    return std::unexpected(Failure{kNoPrinter, fmt::format("no print queue named \"{}\"", printer)});
  }
  // The look-up only proves that the queue exists; the job is made by name, with the options
  // passed in.
  cupsFreeDests(1, dest);

  cups_option_t* cups_options = nullptr;
  int count = 0;
  // cupsAddOption may move the array and returns its new length, so both the pointer and the count
  // are carried from call to call.
  for (const auto& [name, value] : options) count = cupsAddOption(name.c_str(), value.c_str(), count, &cups_options);
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), count, cups_options);
  cupsFreeOptions(count, cups_options);
  if (job <= 0) return std::unexpected(Failure{kFailed, fmt::format("the queue refused the job: {}", last_error())});

  // The callers build the message with last_error() as the argument, so it is read before the
  // cancel request replaces it.
  const auto cancel = [&](std::string why) {
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
    return std::unexpected(Failure{kFailed, std::move(why)});
  };
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, title.c_str(), "image/png", 1) != HTTP_STATUS_CONTINUE)
    return cancel(fmt::format("the queue refused the document: {}", last_error()));
  constexpr std::size_t kChunk = 64 * 1024;
  // A PNG of 150,000 bytes goes out as 65,536, 65,536 and 18,928.
  for (std::size_t at = 0; at < png.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, png.size() - at);
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, png.data() + at, n) != HTTP_STATUS_CONTINUE)
      return cancel(fmt::format("sending the document failed: {}", last_error()));
  }
  // The server's verdict on the document arrives only here, so a job whose data was all sent can
  // still be refused.
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str()) > IPP_STATUS_OK_CONFLICTING)
    return cancel(fmt::format("the queue refused the document: {}", last_error()));
  return Accepted{job};
}

int run(const std::vector<std::string>& args) {
  auto command = parse_command(args);
  if (!command) {
    say(command.error().text);
    return command.error().status;
  }
  auto profile = read_profile(command->profile);
  if (!profile) {
    say(profile.error().text);
    return profile.error().status;
  }
  auto png = read_png(command->image);
  if (!png) {
    say(png.error().text);
    return png.error().status;
  }
  // The job's title is the file's name without its folders.
  const std::string title = command->image.filename().string();
  auto accepted = submit_job(command->printer, title, *png, job_options(*command, *profile));
  if (!accepted) {
    say(accepted.error().text);
    return accepted.error().status;
  }
  // Standard output gets the queue and job number, such as "booth-42" for job 42 on a queue named
  // booth.
  const std::string line = fmt::format("{}-{}\n", command->printer, accepted->job_id);
  (void)!::write(1, line.data(), line.size());
  return kAccepted;
}

}  // namespace dnp_print
