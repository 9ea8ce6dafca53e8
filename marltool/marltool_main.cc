// marltool: checks, repairs and converts Marlova groups from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "marltool/tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ToolIo io{std::cout, std::cerr};
  const int code = RunMarltool(args, io);
  std::cout.flush();
  return code;
}
