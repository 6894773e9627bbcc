// ostrascore [testfile] [model] [num_thread]: top-1..5 accuracy of a model.
#include "score_driver.h"

int main(int argc, char** argv) { return run_ostrascore(argc, argv); }
