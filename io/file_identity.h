// Whether an output would replace an input: the one test every program makes
// before it writes, by name and by device and inode (another name, a link);
// and whether a path names a special file (a pipe, a device).
#pragma once

#include <string>
#include <vector>

namespace ostra {

// Whether a and b name one file: the same name, or the same device and inode.
bool same_file(const std::string& a, const std::string& b);

// Whether path lies inside the directory dir: a directory on its way (the
// working directory for a bare name) is dir, or it is one of dir's files
// under another name.
bool lies_inside(const std::string& path, const std::string& dir);

// A file a program reads. For a directory whose files are read (a model
// directory), an output inside it is refused too.
struct ReadPath {
  std::string path;
  bool directory_of_inputs = false;
};

enum class Overlap { none, same_file, inside };

struct InputOverlap {
  Overlap how = Overlap::none;
  size_t input = 0;  // the index in the inputs given
};

// The first input that writing output would replace or put a file into, in
// the order given; how == Overlap::none when there is none. An empty name
// overlaps nothing.
InputOverlap find_overwritten_input(const std::string& output, const std::vector<ReadPath>& inputs);

// What path names when it is neither a regular file nor a directory ("a
// pipe", "a character device", "a block device", "a socket"); nullptr for
// those and for a path that cannot be reached. Reading it twice, or from
// several processes, would give each read a part of the data; writing it
// through a temporary file and a rename would replace the node.
const char* special_file_kind(const char* path);

}  // namespace ostra
