/*
 * Reads small files whole under a size limit, and trims the trailing whitespace of text
 * attributes.
 */
#include "sysfs.h"

#include <fstream>

namespace sysfs {

std::optional<std::string> read_file(const std::filesystem::path& file, std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buf[4096];
  // A short last block fails the stream but still counts, so gcount decides. With a limit of 4096,
  // a 5000-byte file is read to its end and then refused.
  while (text.size() <= limit && in.read(buf, sizeof buf).gcount() > 0)
    text.append(buf, static_cast<size_t>(in.gcount()));
  if (text.size() > limit) return std::nullopt;
  return text;
}

std::optional<std::string> read_attribute(const std::filesystem::path& file) {
  auto text = read_file(file, 4096);
  if (!text) return std::nullopt;
  while (!text->empty() &&
         (text->back() == '\n' || text->back() == '\r' || text->back() == ' ' || text->back() == '\t'))
    text->pop_back();
  return text;
}

}  // namespace sysfs
