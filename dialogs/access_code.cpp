/*
 * Decides whether an operator may use one entry of a company, asking for a number when a code is
 * stored for that entry. authorize reads the codes from the company data set, closes it, and lets
 * an entry with code 0 through without a prompt. Otherwise it echoes X for each character typed,
 * up to Return, and compares the number with the stored code.
 */
#include "dialogs/access_code.h"

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/help.h"
#include "records/company.h"
#include "screen/console.h"
#include "screen/key_code.h"
#include "services/big_endian.h"
#include "services/file_op.h"
#include "text/format.h"

namespace {

constexpr int kMaxTyped = 5;
constexpr char kEcho = 'X';
// The standard-keys help of the framework's prompts, section of this prompt.
constexpr char kHelpKind = 'X';

constexpr const char* kSpecialNames[] = {"Clear", "Purge", "Delete", "Reprint", "System Manager"};

// Takes the leading digits only: "12 4" gives 12, and nothing typed gives 0. At most kMaxTyped
// characters arrive, so the value stays within 99999.
int typed_value(const char* typed) {
  int value = 0;
  for (const char* p = typed; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  return value;
}

}  // namespace

int authorize(std::string_view prefix, std::string_view company, int entry) {
  if (entry < 0 || entry > kLastAccessEntry) return kMsgAccessRefused;
  std::string path = company_data_set_name(prefix, company);
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int handle = -1;
  int rc = file_open(name.data(), kModeShared, &handle);
  if (rc == kFopNotFound) return kMsgNoDataSet;
  if (rc != 0) return rc;
  CompanyRecord codes;
  rc = file_read(codes.data(), kAccessCodesRecord, kCompanyRecordSize, handle);
  (void)file_close(handle);  // only read
  if (rc != 0) return rc;

  // Two bytes per entry, high byte first: entry 104 is at offsets 208 and 209. The range check at
  // the top keeps this index and the one into kSpecialNames in bounds.
  int code = get_be16(&codes[2 * entry]);
  if (code == 0) return 0;

  std::string prefix4(prefix.substr(0, 4));
  std::string company2(company.substr(0, 2));
  char what[32];
  if (entry < kEntryClear) {
    format_text(what, "Program %4s%02d", prefix4.c_str(), entry);
  } else {
    std::strcpy(what, kSpecialNames[entry - kEntryClear]);
  }
  char prompt[96];
  int prompt_length =
      format_text(prompt, "Enter Company %2s's Authorization For %s:", company2.c_str(), what);
  clear_line(kPromptRow);
  put_text(kPromptRow, 0, 0, "%s", prompt);

  char typed[kMaxTyped + 1] = {};
  int count = 0;
  for (;;) {
    move_cursor(kPromptRow, prompt_length + count);
    flush_output();
    int key = translate_key(0);
    if (key == KEY_RTN) break;
    if (key == KEY_F1 && count == 0) {
      // A help the file lacks is shown, or there is none.
      (void)show_help(0, kHelpAuthorization, kHelpKind, 0);
      continue;
    }
    if (count >= kMaxTyped) {
      put_char(kBell);
      continue;
    }
    // A negative key code is kept as a blank, which ends the digits typed_value reads.
    typed[count++] = key >= 0 ? static_cast<char>(key) : ' ';
    put_char(kEcho);
  }
  clear_line(kPromptRow);
  int value = typed_value(typed);
  std::memset(typed, 0, sizeof typed);
  if (static_cast<uint16_t>(value) != code) return kMsgAccessRefused;
  // Clear, Purge, Delete and Reprint are confirmed on the prompt row; programs and System Manager
  // leave it blank.
  if (entry >= kEntryClear && entry < kEntrySystemManager) {
    put_text(kPromptRow, 0, 0, "%s Selected.", what);
  }
  return 0;
}
