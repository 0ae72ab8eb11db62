#pragma once
// The frame of every program screen: header on row 0, company rule on row
// 1, help rule on row 21.

constexpr int kHeaderClearAndDraw = 0;
constexpr int kHeaderClearOnly = -1;
constexpr int kHeaderRedraw = -2;

// mode 0: reset_screen, then draw the header; -1: reset_screen only; -2: draw
// the header over the current screen; n > 0: blank the area of the screen
// format's kind-0 entry of section n (nothing when there is none).
// Returns 0.
void show_header(int mode);

// The product label of row 0 for the running program's prefix.
const char* product_label();
