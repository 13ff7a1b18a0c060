// tarvenholt-batch: extraction and export of recordings without a window.
#include <iostream>
#include <string>
#include <vector>

#include "app/batch.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return batch::Run(args, std::cout, std::cerr, batch::StderrIsTerminal());
}
