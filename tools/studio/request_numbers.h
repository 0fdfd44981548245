// Numbers in the page's requests, read so that none wraps: a JSON number of
// any size or kind (integer, unsigned, with a fraction) is taken as a double
// first. What is no number fails with a message naming it.
#ifndef PELSKARI_TOOLS_STUDIO_REQUEST_NUMBERS_H
#define PELSKARI_TOOLS_STUDIO_REQUEST_NUMBERS_H

#include <nlohmann/json.hpp>

namespace studio {

// The value of `name` in request as a finite double.
double number_in(const nlohmann::json& request, const char* name);
// The same rounded to the nearest whole number and kept within lo..hi.
int whole_number_in(const nlohmann::json& request, const char* name, int lo, int hi);

}  // namespace studio

#endif
