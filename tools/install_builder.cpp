/*
 * Turns the text sources of an installation into its files, in memory or on disk. Both entry
 * points start with compile_sources, which fills an InstallImage and hands back the company's
 * catalogue; build_demo_company then makes the data files from that catalogue.
 * compile_installation has them made in a scratch folder and reads them into the image, while
 * build_installation writes image and data into a staging folder and renames that to the target as
 * its last step. A SourceError thrown while compiling ends in compile_sources, which turns it into
 * the error text and false.
 */
#include "tools/install_builder.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include "tools/catalogue_compiler.h"
#include "tools/config_compiler.h"
#include "tools/layout_compiler.h"
#include "tools/message_compiler.h"
#include "tools/screen_compiler.h"

namespace fs = std::filesystem;

const char* const kInstalledPrograms[3] = {"VNPY0402", "VNPY0802", "VNTRAC"};

namespace {

// Every *.txt of a folder, in name order.
std::vector<std::string> source_files(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // A failed increment also ends the loop, so ec is looked at once afterwards for both opening and
  // reading the folder.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".txt") names.push_back(it->path().string());
  }
  if (ec) throw SourceError{dir, 0, "folder cannot be read"};
  // Directory order is unspecified; without the sort the same sources could compile to different
  // bytes on another machine.
  std::sort(names.begin(), names.end());
  return names;
}

// The source lines of every *.txt of a folder, in name order.
std::vector<SourceLine> read_folder(const std::string& dir) {
  std::vector<SourceLine> lines;
  for (const auto& n : source_files(dir)) {
    auto part = read_source(n);
    lines.insert(lines.end(), part.begin(), part.end());
  }
  return lines;
}

std::vector<uint8_t> text_bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// A value for a shell script: single-quoted, quotes inside spelled out.
std::string shell_quote(const std::string& s) {
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string opened again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Every file but the company's data files, which build_demo_company
// writes straight to disk; `catalogue` is the company's catalogue.
bool compile_sources(const InstallOptions& options, const std::string& root, InstallImage& image,
                     CatalogueSource& catalogue, std::string& error) {
  const std::string& src = options.source_dir;
  const std::string user = std::string("user/");
  const std::string files = std::string("files/");
  const std::string company_prefix = std::string(kPayrollPrefix) + kDemoCompany;
  try {
    image.files[user + "UTPATHTB.DAT"] = compile_paths(read_source(src + "/paths.txt"), root);
    image.files[user + "UTAPPLTB.DAT"] =
        compile_applications(read_source(src + "/applications.txt"));
    image.files[user + "UTCONFIG.DAT"] = compile_config(read_source(src + "/config.txt"), src);
    // Every station source is checked, also those no console uses yet.
    for (const auto& station : source_files(src + "/stations"))
      compile_station(read_source(station));
    image.files[user + "PRINTERS.CFG"] =
        text_bytes(compile_printer_list(read_source(src + "/printers.cfg"), root));
    CompanySource company = compile_company(read_source(src + "/company.txt"));
    // The file names below are built from kDemoCompany, not from the code in the source, so the
    // two have to agree.
    if (company.code != kDemoCompany) {
      throw SourceError{src + "/company.txt", 0,
                        "the demo company's code must be " + std::string(kDemoCompany)};
    }
    image.files[user + company_prefix + "DS.DAT"] = company.data_set;
    catalogue = compile_catalogue(read_source(src + "/catalogue/payroll.txt"));
    image.files[user + company_prefix + "FR.DAT"] = catalogue_bytes(catalogue);
    image.files[files + "UTMESSAG.DAT"] =
        message_file_bytes(compile_messages(read_source(src + "/messages.txt")));
    image.files[files + "UTILHELP.DAT"] =
        help_file_bytes(compile_help(read_source(src + "/help/utility.txt")));
    image.files[files + kPayrollPrefix + "HELP.DAT"] =
        help_file_bytes(compile_help(read_source(src + "/help/payroll.txt")));
    image.files[files + kPayrollPrefix + "SCFM.DAT"] =
        compile_screens(read_folder(src + "/screens"));
    image.files[files + kPayrollPrefix + "00PL.DAT"] =
        compile_layouts(read_folder(src + "/layouts"));
  } catch (const SourceError& e) {
    // The image keeps whatever was compiled before the fault; callers must not use it after false.
    error = e.text();
    return false;
  }
  std::string env = "# The directories of this installation, for running its programs by hand.\n";
  env += "export AUSER=" + shell_quote(root + "/user/") + "\n";
  env += "export APROGS=" + shell_quote(root + "/progs/") + "\n";
  env += "export AFILES=" + shell_quote(root + "/files/") + "\n";
  image.files["env.sh"] = text_bytes(env);
  image.folders = {"user", "progs", "files", "data", "print"};
  return true;
}

// The folders and files of `image` into the existing folder `folder`.
bool write_image(const InstallImage& image, const fs::path& folder, std::string& error) {
  std::error_code ec;
  for (const auto& name : image.folders) {
    // create_directories also returns false for a folder that is already there, so the image's
    // folders must be new below `folder`. They come before the files, whose paths lead into them.
    if (!fs::create_directories(folder / name, ec)) {
      error = (folder / name).string() + ": " + ec.message();
      return false;
    }
  }
  for (const auto& [name, bytes] : image.files) {
    if (!write_bytes((folder / name).string(), bytes, error)) return false;
  }
  return true;
}

// A new, empty folder of this process's own in the temporary folder.
fs::path new_scratch_folder(std::string& error) {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  std::random_device random;
  for (int attempt = 0; !ec && attempt < 100; ++attempt) {
    fs::path p = temp / ("vninstall-" + std::to_string(random()));
    // A name already taken gives false without an error, and the next random number is tried; a
    // real error sets ec and ends the loop.
    if (fs::create_directory(p, ec)) return p;
  }
  error = "no scratch folder in " + temp.string() + (ec ? ": " + ec.message() : "");
  return {};
}

}  // namespace

bool compile_installation(const InstallOptions& options, const std::string& root,
                          InstallImage& image, std::string& error) {
  CatalogueSource catalogue;
  if (!compile_sources(options, root, image, catalogue, error)) return false;
  const fs::path scratch = new_scratch_folder(error);
  if (scratch.empty()) return false;
  bool ok = build_demo_company(catalogue, options.demo, scratch.string(), scratch.string(), error);
  for (const auto& f : catalogue.files) {
    // A failure leaves the loop instead of the function, so that the scratch folder is removed on
    // either outcome.
    if (!ok) break;
    const std::string name = demo_file_name(f.number);
    ok = read_bytes((scratch / name).string(), image.files["data/" + name], error);
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return ok;
}

int build_installation(const InstallOptions& options, std::string& error) {
  std::error_code ec;
  if (options.target.empty()) {
    error = "no installation folder given";
    return 1;
  }
  fs::path target = fs::absolute(options.target, ec).lexically_normal();
  if (ec) {
    error = options.target + ": " + ec.message();
    return 1;
  }
  // A path given as /srv/demo/ has an empty last part; without this step the staging name would
  // become /srv/demo/.partial, inside the target instead of beside it.
  if (!target.has_filename()) target = target.parent_path();
  if (fs::exists(target, ec) && !(fs::is_directory(target, ec) && fs::is_empty(target, ec))) {
    error = target.string() + ": already exists and is not an empty folder";
    return 1;
  }
  InstallImage image;
  CatalogueSource catalogue;
  // The sources are compiled for the final path, not the staging one, because the paths written
  // into the files must hold after the rename. Nothing is on disk yet, so a fault here needs no
  // cleaning up.
  if (!compile_sources(options, target.string(), image, catalogue, error)) return 1;

  std::vector<fs::path> programs;
  for (const auto& p : options.programs) {
    // Made absolute because a relative link would be resolved from the progs folder, not from the
    // current one.
    fs::path from = fs::absolute(p, ec);
    if (ec || !fs::exists(from, ec)) {
      error = p + ": program not found";
      return 1;
    }
    programs.push_back(from);
  }

  // Folders above DIR that do not exist yet are made, and taken away again
  // when the build fails.
  fs::path made = target.parent_path();
  // Climbs to the topmost missing folder: for /srv/a/b/demo with only /srv present, made goes from
  // /srv/a/b to /srv/a and stops there.
  while (!made.empty() && !fs::exists(made.parent_path(), ec) && made.parent_path() != made)
    made = made.parent_path();
  // When the parent already exists nothing above the target is ours, and made must be empty or
  // fail() would delete that folder with all it holds.
  if (fs::exists(made, ec)) made.clear();
  fs::path staging = target;
  staging += ".partial";
  // Clears what a killed build left; create_directories below would return false for a folder
  // still there.
  fs::remove_all(staging, ec);
  auto fail = [&](const std::string& what) {
    error = what;
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    if (!made.empty()) fs::remove_all(made, ignored);
    return 1;
  };
  if (!fs::create_directories(staging, ec)) return fail(staging.string() + ": " + ec.message());
  std::string why;
  if (!write_image(image, staging, why)) return fail(why);
  // The company's files go straight to disk as they are made.
  if (!build_demo_company(catalogue, options.demo, (staging / "data").string(), staging.string(),
                          why))
    return fail(why);
  for (const auto& from : programs) {
    // The link takes the program's own file name, so two programs of the same name in different
    // folders make the second link fail.
    fs::create_symlink(from, staging / "progs" / from.filename(), ec);
    if (ec) return fail((staging / "progs" / from.filename()).string() + ": " + ec.message());
  }
  // Only an empty folder can be here after the check above, and fs::remove does not delete a
  // folder that has been filled since.
  if (fs::exists(target, ec)) fs::remove(target, ec);
  fs::rename(staging, target, ec);
  if (ec) return fail(target.string() + ": " + ec.message());
  return 0;
}
