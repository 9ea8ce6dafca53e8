// A file written under a temporary name beside the one it is to get, so that a failure
// leaves any earlier file as it was: marlprint's --pdf file and each PDF of a PDF port.
#pragma once

#include <cstdio>
#include <string>

namespace render {

// Opens a new file PATH.XXXXXX beside `path` for writing, with the mode any new file of
// the user gets (0666 less the umask). Returns the stream and puts its name in *temp_path;
// on failure returns nullptr with errno set and nothing left behind.
std::FILE* CreateTempFileBeside(const std::string& path, std::string* temp_path);

// The file `path` leads to once symbolic links are followed to the end: `path` itself when
// it is no link (or is not there), else the last link's target, which need not exist yet; a
// relative target is taken from the directory of the link that holds it. Writing to the
// result under a temporary name and renaming keeps the links. On failure (a loop, or a
// chain of more than 40 links) returns false with errno set.
bool FollowLinks(const std::string& path, std::string* target);

}  // namespace render
