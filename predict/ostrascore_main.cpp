// ostrascore [testfile] [model] [num_thread]: top-1..5 accuracy of a model.
#include <iostream>

#include "input_error.h"
#include "score_driver.h"

int main(int argc, char** argv) {
  try {
    return ostra::run_ostrascore(argc, argv);
  } catch (const ostra::InputError& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}
