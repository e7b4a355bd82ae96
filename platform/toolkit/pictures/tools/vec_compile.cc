// toolkit_vec_compile: compiles one SVG document into a `.vec`
// (see vec_format.h).
//
//   toolkit_vec_compile <input.vec.svg> <output.vec>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "platform/toolkit/pictures/vector_picture.h"

// Exits with 0 on success, 1 when a step fails and 2 for a wrong number of arguments.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: toolkit_vec_compile <input.vec.svg> <output.vec>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "toolkit_vec_compile: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<uint8_t> svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    std::vector<uint8_t> vec = toolkit::CompileVec(svg);
    // Placed next to the output, so the rename below stays within one directory and can replace
    // the target in a single step.
    std::string temporary = std::string(argv[2]) + ".part";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(vec.data()), std::streamsize(vec.size()));
      // The flush brings a write failure to light before the rename, and the end of this block
      // closes the stream, so the file is complete when it gets its final name.
      if (!out.flush()) {
        std::cerr << "toolkit_vec_compile: cannot write " << temporary << "\n";
        return 1;
      }
    }
    // Written whole or not at all.
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
      std::cerr << "toolkit_vec_compile: cannot write " << argv[2] << "\n";
      return 1;
    }
  } catch (const toolkit::Error& e) {
    std::cerr << "toolkit_vec_compile: " << argv[1] << ": " << e.message() << "\n";
    return 1;
  }
  return 0;
}
