// ostraprep [options] input output: converts and normalises a data file.
#include "prep/prep.h"

int main(int argc, char** argv) {
  return ostra::run_ostraprep(argc, argv);
}
