#include "tools/entry_schema.h"

#include <cstring>

#include "services/big_endian.h"

namespace {

const EntryAttr* find_attr(const std::vector<EntryAttr>& schema, const std::string& name) {
  for (const auto& a : schema) {
    if (name == a.name) return &a;
  }
  return nullptr;
}

void store(const SourceLine& at, const EntryAttr& a, const std::string& value, uint8_t* record) {
  uint8_t* p = record + a.offset;
  switch (a.encoding) {
    case AttrEncoding::kByte:
    case AttrEncoding::kSignedByte:
      *p = static_cast<uint8_t>(parse_int(at, value, a.low, a.high, a.name));
      break;
    case AttrEncoding::kBe16:
    case AttrEncoding::kBe16Signed:
      put_be16(p, static_cast<uint16_t>(parse_int(at, value, a.low, a.high, a.name)));
      break;
    case AttrEncoding::kLetter:
      if (value.size() != 1) source_fail(at, std::string(a.name) + " must be one character");
      *p = static_cast<uint8_t>(value[0]);
      break;
    case AttrEncoding::kText:
      if (value.size() > static_cast<size_t>(a.width - 1)) {
        source_fail(at, std::string(a.name) + " is " + std::to_string(value.size()) +
                            " characters, at most " + std::to_string(a.width - 1) + " fit");
      }
      if (value.find('\0') != std::string::npos)
        source_fail(at, std::string(a.name) + " holds a NUL");
      std::memset(p, 0, a.width);
      std::memcpy(p, value.data(), value.size());
      break;
    case AttrEncoding::kPairs:
    case AttrEncoding::kList: {
      std::vector<int> numbers;
      size_t pos = 0;
      while (pos <= value.size() && !value.empty()) {
        size_t end = value.find(',', pos);
        if (end == std::string::npos) end = value.size();
        std::string item = value.substr(pos, end - pos);
        if (a.encoding == AttrEncoding::kPairs) {
          size_t colon = item.find(':');
          if (colon == std::string::npos)
            source_fail(at, std::string(a.name) + " takes row:column pairs");
          numbers.push_back(parse_int(at, item.substr(0, colon), 0, 23, "row"));
          numbers.push_back(parse_int(at, item.substr(colon + 1), 0, 79, "column"));
        } else {
          numbers.push_back(parse_int(at, item, a.low, a.high, a.name));
        }
        pos = end + 1;
      }
      if (numbers.size() > static_cast<size_t>(a.width)) {
        source_fail(at, std::string(a.name) + " holds more than its record takes");
      }
      for (size_t i = 0; i < numbers.size(); ++i) p[i] = static_cast<uint8_t>(numbers[i]);
      break;
    }
  }
}

}  // namespace

void apply_attrs(const SourceLine& at, size_t first, const std::vector<EntryAttr>& schema,
                 uint8_t* record) {
  std::vector<std::string> given;
  for (size_t i = first; i < at.words.size(); ++i) {
    const SourceWord& w = at.words[i];
    std::string name = w.name;
    if (name.empty()) {
      if (!w.quoted) source_fail(at, "unexpected word '" + w.value + "'");
      name = "text";
    }
    const EntryAttr* a = find_attr(schema, name);
    if (!a) source_fail(at, "unknown setting '" + name + "'");
    for (const auto& g : given) {
      if (g == name) source_fail(at, "setting '" + name + "' given twice");
    }
    given.push_back(name);
    store(at, *a, w.value, record);
  }
}

std::string attr_words(const std::vector<EntryAttr>& schema, const uint8_t* record) {
  std::string out;
  for (const auto& a : schema) {
    const uint8_t* p = record + a.offset;
    int bytes = 1;
    switch (a.encoding) {
      case AttrEncoding::kBe16:
      case AttrEncoding::kBe16Signed:
        bytes = 2;
        break;
      case AttrEncoding::kText:
      case AttrEncoding::kPairs:
      case AttrEncoding::kList:
        bytes = a.width;
        break;
      default:
        break;
    }
    bool zero = true;
    for (int i = 0; i < bytes; ++i) zero = zero && p[i] == 0;
    if (zero) continue;
    std::string value;
    switch (a.encoding) {
      case AttrEncoding::kByte:
        value = std::to_string(*p);
        break;
      case AttrEncoding::kSignedByte:
        value = std::to_string(static_cast<int8_t>(*p));
        break;
      case AttrEncoding::kBe16:
        value = std::to_string(get_be16(p));
        break;
      case AttrEncoding::kBe16Signed:
        value = std::to_string(get_be16s(p));
        break;
      case AttrEncoding::kLetter:
        value = quote_text(std::string(1, static_cast<char>(*p)));
        break;
      case AttrEncoding::kText: {
        size_t n = 0;
        while (n < static_cast<size_t>(a.width) && p[n] != 0) ++n;
        value = quote_text(std::string(reinterpret_cast<const char*>(p), n));
        break;
      }
      case AttrEncoding::kPairs: {
        int n = a.width;
        while (n >= 2 && p[n - 1] == 0 && p[n - 2] == 0) n -= 2;
        for (int i = 0; i + 1 < n; i += 2) {
          if (!value.empty()) value += ',';
          value += std::to_string(p[i]) + ":" + std::to_string(p[i + 1]);
        }
        break;
      }
      case AttrEncoding::kList: {
        int n = a.width;
        while (n > 1 && p[n - 1] == 0) --n;
        for (int i = 0; i < n; ++i) {
          if (i) value += ',';
          value += std::to_string(p[i]);
        }
        break;
      }
    }
    out += ' ';
    out += a.name;
    out += '=';
    out += value;
  }
  return out;
}
