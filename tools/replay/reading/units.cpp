// The physical units of a recording's channels.
#include "reading/units.h"

#include "reading/text.h"

namespace replay {

double microvolts_per_unit(const std::string &unit) {
    const std::string u = trimmed(unit);
    static const struct {
        const char *name;
        double microvolts;
    } kUnits[] = {{"", 1.0},  // a blank unit is taken as microvolts
                  {"uV", 1.0},         {"UV", 1.0},  {"\xC2\xB5V", 1.0},  {"\xCE\xBCV", 1.0},
                  {"microvolts", 1.0}, {"mV", 1e3},  {"millivolts", 1e3}, {"V", 1e6},
                  {"volts", 1e6},      {"nV", 1e-3}, {"nanovolts", 1e-3}};
    for (const auto &k : kUnits)
        if (u == k.name) return k.microvolts;
    return 0.0;
}

}  // namespace replay
