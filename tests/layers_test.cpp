// The layers of the README's Layout table, lowest first: a source file of a
// layer includes only its own layer and the layers below it. The one
// exception is kAnyLayerMayInclude (leaving a program), which every layer may
// include. Tests and benchmarks may include any layer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds the sources' include lines against the folder order written in the README, so that the
// document itself is the rule being tested. read_layout turns the README's tables into a Layout,
// and layer_violations ranks its layers by position and returns one message for each include that
// breaks the order. The Layers tests run this on the real source tree. The LayerCheck tests run
// the same two functions on small trees in the temporary directory, where the expected answer is
// known.
constexpr char kAnyLayerMayInclude[] = "shell/leave_program.h";

struct Layout {
  std::vector<std::string> layers;  // lowest first
  std::vector<std::string> others;  // folders outside the layers
};

// The folders named in the first column of the tables of the README's
// "## Layout" section: the first table lists the layers, the later ones the
// other folders.
Layout read_layout(const fs::path& readme) {
  // A README that cannot be opened gives an empty Layout and no error here, so callers must check
  // that layers were found.
  std::ifstream in(readme);
  // Only a first cell holding a backquoted name with a closing slash matches, which passes over
  // the header row and the dashes below it.
  const std::regex row(R"(^\|\s*`([A-Za-z0-9_]+)/`\s*\|)");
  Layout layout;
  bool in_section = false;
  bool in_table = false;
  // Starts at -1 so that the first table inside the section becomes number 0, the one that lists
  // the layers.
  int table = -1;
  for (std::string line; std::getline(in, line);) {
    // A '### ' heading does not start with '## ' and so leaves the section open; the next '## '
    // heading closes it.
    if (line.rfind("## ", 0) == 0) {
      in_section = line == "## Layout";
      in_table = false;
      continue;
    }
    if (!in_section) continue;
    bool table_line = !line.empty() && line[0] == '|';
    // Counts a table only at its first line. Any line not starting with '|' ends it, so two tables
    // need such a line between them to be told apart.
    if (table_line && !in_table) ++table;
    in_table = table_line;
    std::smatch m;
    if (table_line && std::regex_search(line, m, row))
      (table == 0 ? layout.layers : layout.others).push_back(m[1]);
  }
  return layout;
}

// Gives an empty string when the file cannot be read.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool is_source(const fs::path& path) {
  return path.extension() == ".h" || path.extension() == ".cpp";
}

// Every include of the layers' sources under `root` that the order does not
// allow, as "file:line: what".
std::vector<std::string> layer_violations(const fs::path& root,
                                          const std::vector<std::string>& layers) {
  std::map<std::string, size_t> rank;
  // The position in the list is the rank: 0 is the lowest layer, and a larger number may include a
  // smaller one.
  for (size_t i = 0; i < layers.size(); ++i) rank[layers[i]] = i;
  // The '#' must be the first thing on the line after blanks, so an include behind '//' is passed
  // over, as are includes in angle brackets.
  const std::regex include(R"(^\s*#\s*include\s*"([^"]*)\")");
  std::vector<std::string> found;
  for (const std::string& layer : layers) {
    std::vector<fs::path> files;
    // The iterator throws when the folder does not exist, so every name in `layers` must be a
    // folder under `root`.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / layer))
      if (e.is_regular_file() && is_source(e.path())) files.push_back(e.path());
    // Directory iteration has no fixed order; sorting keeps the messages in the same order from
    // run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream in(file);
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        // Counted before any `continue`, so that blank lines and other code are included in the
        // reported line number.
        ++number;
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        std::string target = m[1];
        // The whole path is compared, so the exception covers this one header and not its folder:
        // 'shell/dispatch.h' included from mid/ is still reported.
        if (target == kAnyLayerMayInclude) continue;
        std::string folder = target.substr(0, target.find('/'));
        std::string where = fs::relative(file, root).string() + ":" + std::to_string(number) + ": ";
        // Without a '/' the whole target becomes `folder`, so the next test looks for the slash as
        // well; otherwise a file named just like a layer would pass as one.
        auto it = rank.find(folder);
        if (target.find('/') == std::string::npos || it == rank.end()) {
          found.push_back(where + "includes \"" + target + "\", which is in no layer");
        } else if (it->second > rank[layer]) {
          // Equal ranks are allowed. With low, mid, high, shell, an include of 'shell/dispatch.h'
          // in mid/ compares 3 with 1 and is reported.
          found.push_back(where + "includes \"" + target + "\": " + folder + "/ is above " + layer +
                          "/");
        }
      }
    }
  }
  return found;
}

const fs::path kSourceDir = VN_SOURCE_DIR;

TEST(Layers, NoIncludeRunsUpTheLayoutOrder) {
  Layout layout = read_layout(kSourceDir / "README.md");
  // With no layers there would be nothing to scan and the test would pass without checking
  // anything; with only one there would be no order.
  ASSERT_GE(layout.layers.size(), 2u) << "no Layout table in README.md";
  for (const std::string& v : layer_violations(kSourceDir, layout.layers)) ADD_FAILURE() << v;
}

// Checks both directions: each listed folder exists, and each top folder with sources is listed.
// The second matters because layer_violations scans only the folders it is given.
TEST(Layers, TheLayoutTablesMatchTheFolders) {
  Layout layout = read_layout(kSourceDir / "README.md");
  ASSERT_FALSE(layout.layers.empty());
  std::vector<std::string> listed = layout.layers;
  listed.insert(listed.end(), layout.others.begin(), layout.others.end());
  for (const std::string& folder : listed)
    EXPECT_TRUE(fs::is_directory(kSourceDir / folder)) << folder << "/ is listed but missing";
  for (const fs::directory_entry& top : fs::directory_iterator(kSourceDir)) {
    if (!top.is_directory()) continue;
    std::string name = top.path().filename().string();
    bool holds_sources = false;
    // Looks only at files directly in the folder, so one whose sources all lie in subfolders is
    // not asked for.
    for (const fs::directory_entry& e : fs::directory_iterator(top.path()))
      holds_sources = holds_sources || (e.is_regular_file() && is_source(e.path()));
    if (holds_sources) {
      EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
          << name << "/ holds sources but is not in the README's Layout";
    }
  }
  std::string readme = read_text(kSourceDir / "README.md");
  size_t section = readme.find("## Layout");
  ASSERT_NE(section, std::string::npos);
  // The search starts at the heading, so a mention earlier in the README does not count.
  EXPECT_NE(readme.find(std::string("`") + kAnyLayerMayInclude + "`", section), std::string::npos)
      << "the Layout section does not name the one exception";
}

class LayerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's trees.
    root_ = fs::temp_directory_path() / ("vn_layers_" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left; a missing folder is no error
    // for remove_all.
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& name, const std::string& text) {
    fs::create_directories((root_ / name).parent_path());
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before anything reads it back.
    std::ofstream(root_ / name) << text;
  }

  fs::path root_;
};

TEST_F(LayerCheck, NamesEachIncludeThatRunsUpByFileAndLine) {
  struct Case {
    const char* name;
    const char* file;
    const char* text;
    const char* found;  // "" when allowed
  };
  const Case cases[] = {
      {"its own layer", "low/a.cpp", "#include \"low/a.h\"\n", ""},
      {"a layer below", "high/b.cpp", "#include <string>\n\n#include \"low/a.h\"\n", ""},
      {"the exception", "low/c.cpp", "#include \"shell/leave_program.h\"\n", ""},
      {"a commented include", "low/d.cpp", "// #include \"high/b.h\"\n", ""},
      {"a layer above", "low/e.cpp", "#include <cstdint>\n\n#  include \"high/b.h\"\n",
       "low/e.cpp:3: includes \"high/b.h\": high/ is above low/"},
      {"in a header", "mid/f.h", "#pragma once\n#include \"high/b.h\"\n",
       "mid/f.h:2: includes \"high/b.h\": high/ is above mid/"},
      {"the tests", "high/g.cpp", "#include \"tests/support/x.h\"\n",
       "high/g.cpp:1: includes \"tests/support/x.h\", which is in no layer"},
      {"no folder", "mid/h.cpp", "#include \"h.h\"\n",
       "mid/h.cpp:1: includes \"h.h\", which is in no layer"},
      {"another shell header", "mid/i.cpp", "#include \"shell/dispatch.h\"\n",
       "mid/i.cpp:1: includes \"shell/dispatch.h\": shell/ is above mid/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the file of the case before would be scanned again and add its own message.
    fs::remove_all(root_);
    // All four folders are made even though a case fills one or two, because layer_violations
    // throws on a missing layer folder.
    for (const char* layer : {"low", "mid", "high", "shell"}) fs::create_directories(root_ / layer);
    write(c.file, c.text);
    // Holds a forbidden include under a name that is no source; if it were scanned, every case
    // would get one message too many.
    write("low/readme.txt", "#include \"high/b.h\"\n");
    std::vector<std::string> found = layer_violations(root_, {"low", "mid", "high", "shell"});
    if (*c.found == '\0') {
      // gtest evaluates the streamed part only on failure, when the list has a first element to
      // show.
      EXPECT_TRUE(found.empty()) << found.front();
    } else {
      // Compares the full list, so a second message fails the case as well as a wrong one.
      EXPECT_EQ(found, std::vector<std::string>{c.found});
    }
  }
}

TEST_F(LayerCheck, ReadsTheLayersLowestFirstAndTheOtherFolders) {
  // `early/` and `late/` stand in rows of the right form before and after the section, so they
  // turn up in the result if its limits are missed. The blank lines and 'Other folders:' make
  // `tests/` the second table.
  write("README.md",
        "# Title\n\n| folder | holds |\n|---|---|\n| `early/` | not the layout |\n\n"
        "## Layout\n\nLowest first.\n\n| folder | holds |\n|---|---|\n"
        "| `platform/` | the bottom |\n| `services/` | above it |\n| `shell/` | the top |\n\n"
        "Other folders:\n\n| folder | holds |\n|---|---|\n| `tests/` | tests |\n\n"
        "## Next\n\n| `late/` | not the layout |\n");
  Layout layout = read_layout(root_ / "README.md");
  EXPECT_EQ(layout.layers, (std::vector<std::string>{"platform", "services", "shell"}));
  EXPECT_EQ(layout.others, std::vector<std::string>{"tests"});
}

}  // namespace
