// Builders of small PDB fixtures: ATOM records column by column, and plain
// C-alpha traces.
#pragma once
#include <cstdio>
#include <string>

namespace cg::test {

// One PDB record; fields default to a glycine CA of chain A. Numbers are
// given as text where a test needs fields that are not numbers.
struct AtomRecord {
  std::string record = "ATOM";   // columns 1-6
  int serial = 1;                // 7-11
  std::string name = " CA ";     // 13-16 (PDB atom name; the reader uses 14-16)
  char alt_loc = ' ';            // 17
  std::string res_name = "GLY";  // 18-20
  char chain = 'A';              // 22
  std::string res_number = "1";  // 23-26, right-aligned
  char insertion = ' ';          // 27
  double x = 0.0, y = 0.0, z = 0.0;
  std::string x_text;  // replaces x in columns 31-38 when not empty

  std::string text() const {
    char head[40];
    std::snprintf(head, sizeof head, "%-6.6s%5d %-4.4s%c%-3.3s %c%4.4s%c   ", record.c_str(),
                  serial, name.c_str(), alt_loc, res_name.c_str(), chain, res_number.c_str(),
                  insertion);
    char xs[16], rest[48];
    std::snprintf(xs, sizeof xs, "%8.3f", x);
    std::snprintf(rest, sizeof rest, "%8.3f%8.3f  1.00 10.00", y, z);
    std::string line = head;
    line += x_text.empty() ? std::string(xs) : x_text;
    line += rest;
    return line + "\n";
  }
};

// A straight-ish C-alpha trace of n residues of one type, 3.8 A apart along
// a zig-zag, numbered from 1.
inline std::string ca_trace(int n, const std::string& res_name = "ALA") {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    AtomRecord a;
    a.serial = i;
    a.res_name = res_name;
    a.res_number = std::to_string(i);
    a.x = 3.3 * i;
    a.y = (i % 2 == 0) ? 1.9 : 0.0;
    a.z = 0.1 * i;
    text += a.text();
  }
  return text;
}

}  // namespace cg::test
