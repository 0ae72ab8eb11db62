#pragma once
// Names kept surname first ("SMITH, JOHN") printed first name first.

// Rewrites the `width` characters of `text` (characters after a NUL count
// as blanks) from "SURNAME, FIRST" to " FIRST SURNAME": the characters after
// the first comma up to the last non-blank one (the blanks that follow the
// comma included), one blank, then those before the comma; padded with
// blanks to `width` and NUL-terminated. Nothing changes unless 3 <= width <=
// 80, the comma lies within the width and neither starts the text nor
// follows a blank.
// REQUIRES: text holds width + 1 bytes.
void reverse_name(char* text, int width);
