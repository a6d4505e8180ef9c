// The guest flow's whole table, the rows made from the modes' table among them, against its written
// form in tests/data/guest_flow_table.txt: a change to the flow or to a mode's steps shows there as a
// changed line, for the reader to see and the change to carry. BOOTHDESK_UPDATE_GOLDEN=1 writes the
// file anew from today's table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "booth/guest_flow.h"
#include "test_support.h"

namespace {

TEST(GuestFlow, TableMatchesItsWrittenForm) {
  const auto file = test_support::kData / "guest_flow_table.txt";
  const std::string table = guest::flow_table_text();
  if (const char* update = std::getenv("BOOTHDESK_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(file, std::ios::binary) << table;
    GTEST_SKIP() << "wrote " << file;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file << " is missing: run with BOOTHDESK_UPDATE_GOLDEN=1";
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(table, written.str()) << "the flow changed: check the new rows, then run with BOOTHDESK_UPDATE_GOLDEN=1";
  // Every guard and on-enter effect has its name.
  EXPECT_EQ(table.find('?'), std::string::npos);
}

}  // namespace
