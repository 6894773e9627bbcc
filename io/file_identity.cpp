/*
 * Compares files by the device and inode that stat reports; stat follows symbolic links, so
 * different spellings and links of one file match. find_overwritten_input walks the inputs in
 * order, trying same_file first and then lies_inside for directories of inputs. In same_file, a
 * path stat cannot reach matches only its identical spelling.
 */
#include "io/file_identity.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace ostra {

namespace {

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a file of the directory dir is target, under any name.
bool holds_inode(const std::string& dir, const struct stat& target) {
  // The deleter closes the directory on each return, including the early one on a match.
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return false;
  while (const dirent* e = readdir(d.get())) {
    struct stat st;
    const std::string name = e->d_name;
    // An entry stat cannot reach, such as a dangling link, is skipped.
    if (name != "." && name != ".." && stat((dir + "/" + name).c_str(), &st) == 0 &&
        same_inode(st, target))
      return true;
  }
  return false;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && same_inode(sa, sb);
}

bool lies_inside(const std::string& path, const std::string& dir) {
  struct stat d;
  if (stat(dir.c_str(), &d) != 0) return false;
  // Every directory on the way to the file, the working directory first.
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    struct stat on_way;
    // For out/m/x the prefixes tested are out and out/m; an absolute path's leading slash gives an
    // empty prefix, which is skipped.
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && stat(prefix.c_str(), &on_way) == 0 && same_inode(on_way, d)) return true;
  }
  struct stat here;
  if (path.find('/') == std::string::npos && stat(".", &here) == 0 && same_inode(here, d))
    return true;
  struct stat target;
  // Catches an existing path outside dir that is a hard or symbolic link to one of its files; a
  // path not yet created has no inode to find.
  return S_ISDIR(d.st_mode) && stat(path.c_str(), &target) == 0 && holds_inode(dir, target);
}

InputOverlap find_overwritten_input(const std::string& output,
                                    const std::vector<ReadPath>& inputs) {
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (same_file(output, inputs[i].path)) return {Overlap::same_file, i};
    if (inputs[i].directory_of_inputs && lies_inside(output, inputs[i].path))
      return {Overlap::inside, i};
  }
  return {};
}

const char* special_file_kind(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return nullptr;
  return S_ISFIFO(st.st_mode)   ? "a pipe"
         : S_ISCHR(st.st_mode)  ? "a character device"
         : S_ISBLK(st.st_mode)  ? "a block device"
         : S_ISSOCK(st.st_mode) ? "a socket"
                                : "not a regular file";
}

}  // namespace ostra
