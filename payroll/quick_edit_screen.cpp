/*
 * Both functions get a section's first format entry from group_offset; one changes the field
 * number stored in that entry, the other paints over the screen and leaves record data alone.
 */
#include "payroll/quick_edit_screen.h"

#include "screen/console.h"
#include "screen/format_entry.h"
#include "screen/screen_format.h"
#include "screen/video_state.h"

Status bind_data_field(int section, int field) {
  FormatEntry* first = nullptr;
  int row_offset = 0;
  int column_offset = 0;
  Status r = group_offset(section, 1, &first, &row_offset, &column_offset);
  if (r != 0) return r;
  set_entry_be16(*first, kFieldDataNumber, field);
  return kOk;
}

void blank_section_values(int section, int line) {
  FormatEntry* first = nullptr;
  int row_offset = 0;
  int column_offset = 0;
  if (group_offset(section, line, &first, &row_offset, &column_offset) != 0) return;
  // A section's entries lie together, so the walk stops at the first entry of another section.
  for (FormatEntry* e = first; entry_section(*e) == section && entry_section(*e) != kEndSection;
       ++e) {
    if (entry_kind(*e) != kKindField) continue;
    put_text(entry_row(*e) + row_offset, entry_column(*e) + column_offset, ATTR_NORMAL, "%*r",
             entry_byte(*e, kFieldWidth), ' ');
  }
}
