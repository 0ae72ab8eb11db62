#pragma once
// The work text: one shared text buffer for building file names, dates and
// messages, and the text of the field being formatted or edited. Its content
// does not survive a call into another layer.

constexpr int kWorkTextSize = 256;

extern char work_text[kWorkTextSize];
