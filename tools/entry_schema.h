#pragma once
// Screen-format entries and print-layout records are 36-byte records whose
// bytes mean different things by kind. A schema names those bytes for the
// source form, so one routine writes a record from name=value words and one
// writes the words back from a record (the source round-trip).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/source_reader.h"

enum class AttrEncoding {
  kByte,        // unsigned 8-bit number
  kSignedByte,  // signed 8-bit number
  kBe16,        // 16-bit number, high byte first
  kBe16Signed,
  kLetter,  // one character
  kText,    // text, NUL-filled to its width; at most width - 1 characters
  kPairs,   // (row, column) pairs "r:c,r:c", width = bytes available
  kList,    // bytes "a,b,c", width = bytes available
};

struct EntryAttr {
  const char* name;
  int offset;
  AttrEncoding encoding;
  int width;  // texts, pairs, lists
  int low = 0;
  int high = 255;
};

constexpr int kEntryRecordSize = 36;

// Stores the named words that `schema` knows into `record`; unknown names
// and out-of-range values fail on `at`. A quoted word without a name is the
// attribute called "text".
void apply_attrs(const SourceLine& at, size_t first, const std::vector<EntryAttr>& schema,
                 uint8_t* record);
// The words of every attribute of `schema` whose bytes are not all zero.
std::string attr_words(const std::vector<EntryAttr>& schema, const uint8_t* record);
