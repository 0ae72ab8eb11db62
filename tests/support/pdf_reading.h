#pragma once
// Reading a printed PDF back as a person would see it, through poppler's
// tools: its text as pdftotext -layout sets it, its page count, where its
// words lie, and one page rendered to pixels.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

// The text as pdftotext -layout sets it, told the width of a character
// (7.2 points at 10 characters an inch, 4.2 in condensed print) so that it
// gives each character its column.
inline std::string pdf_text(const std::string& pdf, double pitch = 7.2) {
  return run_command("pdftotext -layout -fixed " + std::to_string(pitch) + " '" + pdf + "' -").out;
}

// The lines of a report's text with what tells a PDF from a file taken
// out: trailing blanks, the control characters (CR, the form feed between
// pages, the compressed print's SI and DC2 that a printer file holds), the
// page's margin (the blanks every line starts with) and the blank lines at
// the end.
inline std::vector<std::string> report_text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    std::string kept;
    for (char c : line)
      if (static_cast<unsigned char>(c) >= 0x20) kept += c;
    kept.erase(kept.find_last_not_of(' ') + 1);
    lines.push_back(kept);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  size_t margin = std::string::npos;
  for (const std::string& line : lines)
    if (!line.empty()) margin = std::min(margin, line.find_first_not_of(' '));
  if (margin != std::string::npos)
    for (std::string& line : lines) line.erase(0, std::min(margin, line.size()));
  return lines;
}

// Where the printed (non-blank) lines of each page lie, in lines below the
// page's first printed line: from the words' positions in the PDF, whose
// lines are `leading` points apart...
inline std::vector<std::vector<int>> pdf_line_rows(const std::string& pdf, double leading) {
  std::string html = run_command("pdftotext -bbox '" + pdf + "' -").out;
  std::vector<std::vector<int>> pages;
  std::vector<double> tops;
  auto end_page = [&] {
    std::vector<int> rows;
    for (double top : tops) {
      int row = static_cast<int>(std::lround((top - tops.front()) / leading));
      if (rows.empty() || rows.back() != row) rows.push_back(row);
    }
    pages.push_back(rows);
    tops.clear();
  };
  for (size_t at = html.find("<page "); at != std::string::npos;) {
    size_t next = html.find("<page ", at + 1);
    for (size_t w = html.find("yMin=\"", at); w != std::string::npos && w < next;
         w = html.find("yMin=\"", w + 1))
      tops.push_back(std::atof(html.c_str() + w + 6));
    std::sort(tops.begin(), tops.end());
    end_page();
    at = next;
  }
  return pages;
}

// ...and from a report file of `page_length` lines a page.
inline std::vector<std::vector<int>> file_line_rows(const std::string& text, int page_length) {
  std::vector<std::vector<int>> pages;
  std::istringstream in(text);
  std::string line;
  int first = -1;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n % page_length == 0) first = -1;
    bool blank = true;
    for (char c : line)
      if (static_cast<unsigned char>(c) > 0x20) blank = false;
    if (blank) continue;
    if (first < 0) {
      first = n;
      pages.emplace_back();
    }
    pages.back().push_back(n - first);
  }
  return pages;
}

// The non-blank lines of a report's text, as report_text_lines has them.
inline std::vector<std::string> report_printed_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string& line : report_text_lines(text))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

inline int pdf_page_count(const std::string& pdf) {
  std::string info = run_command("pdfinfo '" + pdf + "'").out;
  size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

struct PdfWordBox {
  double x_min = 1e9;
  double x_max = -1e9;
};

// The left and right edges of all the words of the PDF, in points.
inline PdfWordBox pdf_word_extent(const std::string& pdf) {
  std::string html = run_command("pdftotext -bbox '" + pdf + "' -").out;
  PdfWordBox box;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    size_t x_min = html.find("xMin=\"", at), x_max = html.find("xMax=\"", at);
    if (x_min == std::string::npos || x_max == std::string::npos) break;
    box.x_min = std::min(box.x_min, std::atof(html.c_str() + x_min + 6));
    box.x_max = std::max(box.x_max, std::atof(html.c_str() + x_max + 6));
  }
  return box;
}

struct PdfRendering {
  int width = 0;
  int height = 0;
  int dark_pixels = 0;
};

// Page `page` rendered in grey at 50 dots an inch.
inline PdfRendering render_pdf_page(const std::string& pdf, int page) {
  std::string stem = (std::filesystem::temp_directory_path() /
                      ("vn_render_" + std::to_string(getpid()) + "_" + std::to_string(page)))
                         .string();
  PdfRendering r;
  ToolRun run = run_command("pdftoppm -r 50 -gray -singlefile -f " + std::to_string(page) + " -l " +
                            std::to_string(page) + " '" + pdf + "' '" + stem + "'");
  std::ifstream in(stem + ".pgm", std::ios::binary);
  std::string magic;
  int max_value = 0;
  if (run.status != 0 || !(in >> magic >> r.width >> r.height >> max_value) || magic != "P5") {
    std::filesystem::remove(stem + ".pgm");
    return {};
  }
  in.get();
  std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char p : pixels)
    if (static_cast<unsigned char>(p) < max_value / 2) ++r.dark_pixels;
  std::filesystem::remove(stem + ".pgm");
  return r;
}
