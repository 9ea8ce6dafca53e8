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

}  // namespace render
