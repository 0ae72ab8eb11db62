/*
 * Holds the one shared console state and tests for a PC display.
 */
#include "screen/video_state.h"

#include "services/station_record.h"

VideoState video_state;

bool pc_display_ready() {
  return video_state.video_ready && video_state.display_kind != kDisplayTerminal;
}
