// The JSON box: it holds its document by value (copies are deep, moves leave null behind), reads
// as null until it is given a value, and compares and converts as the document it holds.
#include <gtest/gtest.h>

#include <utility>

#include <nlohmann/json.hpp>

#include "base/json_box.h"

namespace {

using json_box::JsonBox;
using nlohmann::json;

TEST(JsonBox, HoldsNullUntilGivenAValue) {
  const JsonBox empty;
  EXPECT_TRUE(empty->is_null());
  JsonBox written;
  (*written)["a"] = 1;  // a change through the box makes its value
  EXPECT_EQ(*written, json({{"a", 1}}));
  EXPECT_TRUE(JsonBox::object()->is_object());
  EXPECT_TRUE(JsonBox::object()->empty());
}

TEST(JsonBox, CopiesAreDeepAndMovesLeaveNull) {
  JsonBox original = json{{"name", "first"}, {"list", {1, 2}}};
  JsonBox copy = original;
  (*copy)["name"] = "second";
  EXPECT_EQ((*original)["name"], "first");

  JsonBox assigned;
  assigned = original;
  (*original)["list"].push_back(3);
  EXPECT_EQ((*assigned)["list"].size(), 2u);

  JsonBox moved = std::move(original);
  EXPECT_EQ((*moved)["list"].size(), 3u);
  EXPECT_TRUE(original->is_null());  // NOLINT(bugprone-use-after-move): the moved-from state is null
  original = json("again");          // and the box is usable again
  EXPECT_EQ(*original, "again");

  JsonBox self = json{{"k", true}};
  const JsonBox& alias = self;
  self = alias;
  EXPECT_EQ(*self, json({{"k", true}}));
}

TEST(JsonBox, ComparesAndConvertsAsItsDocument) {
  const JsonBox a = json{{"x", 5}};
  const JsonBox b = json{{"x", 5}};
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == json({{"x", 5}}));
  EXPECT_FALSE(a == json({{"x", 5.5}}));
  EXPECT_TRUE(JsonBox() == json());
  const json& view = a;  // reads as the document wherever a reference is taken
  EXPECT_EQ(view.at("x"), 5);
  EXPECT_EQ(a->value("x", 0), 5);
}

}  // namespace
