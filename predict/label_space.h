// The data set's own label indices. A model trained on a file that
// ostraprep converted from the XC form names its classes by their label
// indices ("0", "17", ...); its predictions can then be written in those
// indices, and named by the data set's label-names file.
#pragma once

#include <string>
#include <vector>

#include "model/model_store.h"

namespace ostra {

// Each class's label index when every class name is a non-negative decimal
// integer without leading zeros that fits an int; empty otherwise (and for
// a model without classes).
std::vector<int> label_indices_of(const StaticModel& model);

// Whether name is such an index, and when so its value in index.
bool is_label_index(const std::string& name, int& index);

// The first of names that is not a label index, "" when all are.
std::string first_non_index(const std::vector<std::string>& names);

// The text a prediction line shows for each class.
//   xc, label indices: the index; xc otherwise: the class number;
//   names, label_names given (needs label indices): the index's name;
//   names otherwise: the class name.
// Throws std::runtime_error, naming the file, when label_names lacks a line
// for a class's index or the model's classes are not label indices.
std::vector<std::string> class_texts(const StaticModel& model, const std::vector<int>& indices,
                                     bool xc_format, const std::vector<std::string>* label_names,
                                     const std::string& label_names_path);

}  // namespace ostra
