#pragma once

#include <string>
#include <vector>

// Gives objects of these names (in the model's order) the names they are listed by: an unnamed
// one "Object-n" (n counting the unnamed ones), one whose name came before that name with "-k"
// (the first k from 2 not yet given).
void listObjectNames(std::vector<std::string>& names);
