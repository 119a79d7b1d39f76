// Build step: turns the page build's output directory into the compiled-in asset table.
//   tessaly_asset_gen <dist dir> <output .cpp> [<qualified function> [<include>]]
// The output is only rewritten when its content changes, so an unchanged page does not
// recompile the table.
#include <fstream>
#include <iostream>
#include <iterator>

#include "tools/asset_gen/generate.hpp"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::cerr << "usage: " << argv[0] << " <dist dir> <output.cpp> [function [include]]\n";
    return 2;
  }
  const std::string function = argc > 3 ? argv[3] : "tessaly::embedded_asset_table";
  const std::string include = argc > 4 ? argv[4] : "app/embedded_assets.hpp";
  try {
    auto generated = tessaly::tools::generate(argv[1]);
    if (!generated) {
      std::cerr << argv[0] << ": " << generated.error() << "\n";
      return 1;
    }
    const std::string source = tessaly::tools::emit_source(*generated, function, include);
    {
      std::ifstream old(argv[2], std::ios::binary);
      if (old && std::string(std::istreambuf_iterator<char>(old), {}) == source) return 0;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out) {
      std::cerr << argv[0] << ": cannot write " << argv[2] << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
