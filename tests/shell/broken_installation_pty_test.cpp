// A program started on an installation broken one way: it names the file or
// the variable that is wrong and ends, before any screen of its own and
// without handing over to the launcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tools/install_builder.h"

namespace {

namespace fs = std::filesystem;

// The folder `folder` named by a value of `length` characters: "./"
// repeated names the same folder.
std::string folder_of_length(const std::string& folder, size_t length) {
  std::string value = folder;
  while (value.size() + 2 <= length) value += "./";
  if (value.size() < length) value.insert(value.size() - 1, "/");
  return value;
}

struct Broken {
  const char* name;
  // What is changed: a variable left out or given another value (by the
  // installation's root), a file removed, or a file cut to `cut` bytes.
  const char* unset;
  std::string (*value)(const std::string& root);
  const char* variable;
  const char* remove;
  const char* cut_file;
  size_t cut;
  // What the program says, with ROOT for the installation's folder.
  std::vector<std::string> said;
};

std::string with_root(const std::string& text, const std::string& root) {
  std::string out = text;
  for (size_t at; (at = out.find("ROOT")) != std::string::npos;) out.replace(at, 4, root);
  return out;
}

// The screen's rows one after the other, each of its full width, so that a
// line the terminal wrapped reads as one.
std::string screen_text(const PtySession& s) {
  std::string text;
  for (int row = 0; row < 25; ++row) {
    std::string r = s.row_text(row);
    r.resize(80, ' ');
    text += r;
  }
  return text;
}

class BrokenInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("vn_broken_" + std::to_string(getpid()))).string();
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A fresh installation with the group files and the launcher in progs/.
  void install() {
    fs::remove_all(root_);
    InstallOptions options;
    options.source_dir = std::string(VN_SOURCE_DIR) + "/install";
    options.target = root_;
    options.demo.employees = 3;
    for (const char* p : kInstalledPrograms) options.programs.push_back(pty_bin(p));
    std::string error;
    ASSERT_EQ(build_installation(options, error), 0) << error;
  }

  std::string root_;
};

TEST_F(BrokenInstallation, TheProgramSaysWhatIsWrongAndEnds) {
  const Broken cases[] = {
      {"AUSER unset",
       "AUSER",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       0,
       {"The file UTCONFIG.DAT cannot be found.",
        "AUSER is not set, so it is looked for in the current directory."}},
      {"AUSER without its trailing '/'",
       nullptr,
       [](const std::string& root) { return root + "/user"; },
       "AUSER",
       nullptr,
       nullptr,
       0,
       {"Invalid Environment Variable \"AUSER\".", "A directory ends with '/'."}},
      {"AUSER of 317 characters",
       nullptr,
       [](const std::string& root) { return folder_of_length(root + "/user/", 317); },
       "AUSER",
       nullptr,
       nullptr,
       0,
       {"Invalid Environment Variable \"AUSER\".",
        "It is longer than the 79 characters a directory may have."}},
      {"APROGS of 317 characters",
       nullptr,
       [](const std::string& root) { return folder_of_length(root + "/progs/", 317); },
       "APROGS",
       nullptr,
       nullptr,
       0,
       {"Invalid Environment Variable \"APROGS\".",
        "It is longer than the 79 characters a directory may have."}},
      {"TERMNO beyond the console range",
       nullptr,
       [](const std::string&) { return std::string("35"); },
       "TERMNO",
       nullptr,
       nullptr,
       0,
       {"Invalid Environment Variable \"TERMNO\".",
        "It is the console number, a whole number from 0 to 31."}},
      {"TERMNO that is no number",
       nullptr,
       [](const std::string&) { return std::string("abc"); },
       "TERMNO",
       nullptr,
       nullptr,
       0,
       {"Invalid Environment Variable \"TERMNO\".",
        "It is the console number, a whole number from 0 to 31."}},
      {"configuration file cut short",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "user/UTCONFIG.DAT",
       900,
       {"The file ROOT/user/UTCONFIG.DAT is cut short: it holds no whole record for console 0.",
        "Its directory is AUSER, \"ROOT/user/\"."}},
      {"catalogue missing",
       nullptr,
       nullptr,
       nullptr,
       "user/VNPY01FR.DAT",
       nullptr,
       0,
       {"The file ROOT/user/VNPY01FR.DAT cannot be found.",
        "Its directory is AUSER, \"ROOT/user/\"."}},
      {"path table missing",
       nullptr,
       nullptr,
       nullptr,
       "user/UTPATHTB.DAT",
       nullptr,
       0,
       {"The file ROOT/user/UTPATHTB.DAT holds no directory for path 1, which file 1 of the "
        "catalogue names.",
        "Its directory is AUSER, \"ROOT/user/\"."}},
      {"master file missing",
       nullptr,
       nullptr,
       nullptr,
       "data/VNPY0101.DAT",
       nullptr,
       0,
       {"The file ROOT/data/VNPY0101.DAT cannot be found.",
        "Its directory is path 1 of ROOT/user/UTPATHTB.DAT."}},
      {"AFILES unset",
       "AFILES",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       0,
       {"The file UTMESSAG.DAT cannot be found.",
        "AFILES is not set, so it is looked for in the current directory."}},
      {"message file missing",
       nullptr,
       nullptr,
       nullptr,
       "files/UTMESSAG.DAT",
       nullptr,
       0,
       {"The file ROOT/files/UTMESSAG.DAT cannot be found.",
        "Its directory is AFILES, \"ROOT/files/\"."}},
      {"screen format file missing",
       nullptr,
       nullptr,
       nullptr,
       "files/VNPYSCFM.DAT",
       nullptr,
       0,
       {"The file ROOT/files/VNPYSCFM.DAT cannot be found.",
        "Its directory is AFILES, \"ROOT/files/\"."}},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    install();
    if (c.remove) fs::remove(fs::path(root_) / c.remove);
    if (c.cut_file) fs::resize_file(fs::path(root_) / c.cut_file, c.cut);
    PtyOptions o;
    o.argv = {pty_bin("VNPY0802"), "VNPY2002.OVR"};
    std::vector<std::pair<std::string, std::string>> env = {{"AUSER", root_ + "/user/"},
                                                            {"APROGS", root_ + "/progs/"},
                                                            {"AFILES", root_ + "/files/"},
                                                            {"TERMNO", "0"}};
    for (auto& [name, value] : env) {
      if (c.variable && name == c.variable) value = c.value(root_);
    }
    if (c.unset) std::erase_if(env, [&](const auto& v) { return v.first == c.unset; });
    o.env = env;
    // The working directory holds the installation's folders, none of its
    // files.
    o.working_dir = root_;
    PtySession s(o);
    ASSERT_TRUE(s.started()) << s.start_error();
    EXPECT_EQ(s.wait_for_exit(), 0) << s.screen_dump();
    // Plain text, on the terminal or, once a PC display is set up, on the
    // display it emulates.
    const std::string out = s.output() + screen_text(s);
    for (const std::string& line : c.said) {
      EXPECT_NE(out.find(with_root(line, root_)), std::string::npos)
          << "not said: " << with_root(line, root_) << "\n"
          << s.screen_dump();
    }
    EXPECT_NE(out.find("Exiting to Operating System."), std::string::npos) << s.screen_dump();
    EXPECT_EQ(out.find("not installed here"), std::string::npos) << s.screen_dump();
    EXPECT_EQ(out.find("Please refer to manual"), std::string::npos) << s.screen_dump();
    EXPECT_EQ(out.find("Select-"), std::string::npos) << "the program's menu came up";
  }
}

}  // namespace
