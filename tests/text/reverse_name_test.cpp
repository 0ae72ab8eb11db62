#include "text/reverse_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ReverseCase {
  const char* name;
  int width;
  const char* expected;
};

const ReverseCase kReverseCases[] = {
    {"SMITH, JOHN", 25, " JOHN SMITH              "},
    {"DOE,JANE", 25, "JANE DOE                 "},
    {"SMITH,  JOHN Q", 25, "  JOHN Q SMITH           "},
    // Only the first comma turns the name round.
    {"DOE,JANE,JR", 25, "JANE,JR DOE              "},
    // Left as they are: no comma, a blank before the comma, a comma first,
    // a comma beyond the width, widths outside 3 to 80.
    {"ACME SUPPLY CO", 25, "ACME SUPPLY CO"},
    {"SMITH , JOHN", 25, "SMITH , JOHN"},
    {",JOHN", 25, ",JOHN"},
    {"ABCDE,F", 5, "ABCDE,F"},
    {"A,B", 2, "A,B"},
    {"A,B", 81, "A,B"},
    {"A,B", 3, "B A"},
    // A name that fills the width: the comma's place goes to the blank.
    {"LONGSURNAMEXX,FIRSTNAMEXX", 25, "FIRSTNAMEXX LONGSURNAMEXX"},
};

TEST(ReverseName, TurnsSurnameFirstNamesRound) {
  for (const ReverseCase& c : kReverseCases) {
    char text[96] = {};
    std::string name(c.name);
    name.copy(text, name.size());
    reverse_name(text, c.width);
    EXPECT_EQ(std::string(text), c.expected) << c.name << " width " << c.width;
  }
}

}  // namespace
