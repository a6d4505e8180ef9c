#include "base/jsonutil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The job records' member readers: what each member form gives, and the texts the stores report.
TEST(JsonUtilJobFields, TextMembersAndTheirFailures) {
  const auto doc = jsonutil::parse_strict(R"({"name":"Ann","nothing":null,"count":3})").value();
  struct Case {
    const char* key;
    bool required;
    std::string read;   // what `out` holds afterwards ("kept": as it was)
    std::string error;  // the failure, or empty
  } cases[] = {
      {"name", true, "Ann", ""},
      {"absent", false, "kept", ""},
      {"absent", true, "kept", "missing field `absent`"},
      {"nothing", false, "kept", "invalid type: `nothing`"},
      {"count", false, "kept", "invalid type: `count`"},
  };
  for (const auto& c : cases) {
    std::string out = "kept";
    auto read = jsonutil::read_text(doc, c.key, c.required, out);
    EXPECT_EQ(read ? "" : read.error().text, c.error) << c.key;
    EXPECT_EQ(out, c.read) << c.key;
  }
  // An optional member may also be absent or null, which reads nothing; another type fails.
  for (const char* key : {"absent", "nothing"}) {
    std::optional<std::string> out;
    EXPECT_TRUE(jsonutil::read_optional_text(doc, key, out)) << key;
    EXPECT_FALSE(out) << key;
  }
  std::optional<std::string> out;
  ASSERT_TRUE(jsonutil::read_optional_text(doc, "name", out));
  EXPECT_EQ(out, "Ann");
  EXPECT_EQ(jsonutil::read_optional_text(doc, "count", out).error().text, "invalid type: `count`");
}
