#include "services/field_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "services/arena.h"

namespace {

constexpr int kHandle = 7;

struct Field {
  int16_t field_no;
  uint8_t group;
};

// A field table in the arena, as the catalogue lays it out, ending with the
// end entry.
FieldDesc* make_table(const std::vector<Field>& fields) {
  const int size = static_cast<int>((fields.size() + 1) * sizeof(FieldDesc));
  auto* table = reinterpret_cast<FieldDesc*>(arena_alloc(size));
  for (size_t i = 0; i < fields.size(); ++i) {
    FieldDesc f = {};
    f.field_no = fields[i].field_no;
    f.group = fields[i].group;
    f.length = static_cast<uint8_t>(i + 1);
    std::memcpy(&table[i], &f, sizeof f);
  }
  FieldDesc end = {};
  end.field_no = kFieldTableEnd;
  end.group = 255;
  std::memcpy(&table[fields.size()], &end, sizeof end);
  return table;
}

// The search the index stands for: the first field from the table's start.
const FieldDesc* searched(const FieldDesc* table, int group, int field_no) {
  for (const FieldDesc* f = table; f->field_no != kFieldTableEnd; ++f) {
    if ((group == 0 || f->group == group) && (field_no == 0 || f->field_no == field_no)) return f;
  }
  return nullptr;
}

class FieldIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    arena_reset();
    clear_file_slots();
  }
  void TearDown() override {
    clear_file_slots();
    arena_reset();
  }
  void use(FieldDesc* table) { file_slots[kHandle].fields = arena_ref(table); }
  // Every group and number (and past them) answered as the search answers.
  void expect_as_searched(const FieldDesc* table, const char* what) {
    for (int group = 0; group <= 5; ++group) {
      for (int n = 0; n <= 520; ++n) {
        ASSERT_EQ(indexed_field(group, n, kHandle), searched(table, group, n))
            << what << ": group " << group << " field " << n;
      }
    }
  }
};

// Numbers met twice in a group and in several groups, the first of each
// group, numbers beyond the highest, and a number 0 in the table.
TEST_F(FieldIndexTest, AnswersAsTheSearchFromTheTablesStart) {
  std::mt19937 random(11);
  std::vector<Field> fields = {{0, 1}, {5, 1}, {7, 2}, {5, 1}, {5, 2}, {411, 3}, {7, 1}};
  for (int i = 0; i < 300; ++i) {
    fields.push_back(
        {static_cast<int16_t>(1 + random() % 500), static_cast<uint8_t>(1 + random() % 4)});
  }
  FieldDesc* table = make_table(fields);
  use(table);
  expect_as_searched(table, "table");
  EXPECT_EQ(indexed_field(1, -3, kHandle), nullptr);
  EXPECT_EQ(indexed_field(300, 5, kHandle), nullptr);
}

// A table laid out anew in the same handle is answered as itself: at
// another place in the arena without a word, where the last one lay once
// its layer has said so (as the catalogue does).
TEST_F(FieldIndexTest, ATableLaidOutAnewIsAnsweredAsItself) {
  FieldDesc* first = make_table({{1, 1}, {2, 1}, {3, 2}, {40, 2}, {50, 2}, {60, 2}});
  use(first);
  expect_as_searched(first, "first");
  FieldDesc* elsewhere = make_table({{60, 1}, {3, 1}, {40, 3}});
  use(elsewhere);
  expect_as_searched(elsewhere, "at another place");
  arena_free(elsewhere);
  arena_free(first);
  FieldDesc* second = make_table({{40, 1}, {3, 2}});
  ASSERT_EQ(arena_ref(second), arena_ref(first)) << "laid out in the same place";
  use(second);
  forget_field_index(kHandle);
  expect_as_searched(second, "in the same place");
  clear_file_slots();
  EXPECT_EQ(indexed_field(0, 0, kHandle), nullptr) << "no table";
}

}  // namespace
