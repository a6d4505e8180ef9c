#pragma once
// Submitting the print image to the CUPS queue: one job, one PNG document, the job's options.
#include <string>
#include <utility>
#include <vector>

#include "rxprint_command.h"

namespace dnp_print {

struct Accepted {
  int job_id = 0;
};

// Creates the job on the queue and sends the document; succeeds only when the print system has
// accepted both. The server is the user's CUPS (CUPS_SERVER, client.conf or the local socket).
Result<Accepted> submit_job(const std::string& printer, const std::string& title, const std::string& png,
                            const std::vector<std::pair<std::string, std::string>>& options);

// The whole run of `rxprint print …`: parse, read the profile and the image, submit. Returns the
// exit status and writes one line to standard error for a failure.
int run(const std::vector<std::string>& args);

}  // namespace dnp_print
