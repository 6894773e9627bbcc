// ostraprep [options] input output: converts and normalises a data file.
#include "prep/prep.h"
#include "io/version.h"

int main(int argc, char** argv) {
  if (ostra::asked_for_version(argc, argv, "ostraprep")) return 0;
  return ostra::run_ostraprep(argc, argv);
}
