/*
 * Both readers throw std::invalid_argument on a missing, non-numeric or non-finite value, as the
 * whole-number one reads through the other.
 */
#include "tools/studio/request_numbers.h"

#include <math.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace studio {

double number_in(const nlohmann::json& request, const char* name) {
    auto it = request.find(name);
    if (it == request.end() || !it->is_number()) throw std::invalid_argument(std::string("the request's ") + name + " is no number");
    double v = it->get<double>();
    if (!isfinite(v)) throw std::invalid_argument(std::string("the request's ") + name + " is no finite number");
    return v;
}

int whole_number_in(const nlohmann::json& request, const char* name, int lo, int hi) {
    double v = round(number_in(request, name));
    // Clamped while still a double, since casting one beyond int's range is undefined: 1e12 with
    // hi 255 gives 255.
    return (int)std::min<double>(std::max<double>(v, lo), hi);
}

}  // namespace studio
