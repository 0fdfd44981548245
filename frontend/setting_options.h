// The command line's options for the filter's settings, which the studio's
// teach log writes too: one row each, with the track bar or check box it sets
// and what it does. The names are the
// filter's setting rows', the defaults and ranges the registration record's
// (made from the same rows), read from it where they are shown.
#ifndef PELSKARI_FRONTEND_SETTING_OPTIONS_H
#define PELSKARI_FRONTEND_SETTING_OPTIONS_H

#include <stddef.h>

#include <string>

namespace frontend {

enum class SettingKind {
    track,         // --NAME V: track[index] = V
    track_switch,  // --NAME V: track[index] = V and check[check] on
    color,         // --NAME C: track[index] = colour code or name
    check_on,      // --NAME: check[check] on
    check_off,     // --NAME: check[check] off
    table_on,      // --NAME T: table T enabled
    table_off,     // --NAME T: table T disabled
    matte,         // --NAME: the matte's mask type and colours
};

struct SettingOption {
    std::string name;  // made from the setting row's name
    SettingKind kind;
    int index;  // the track bar
    int check;  // the check box (of table 1 for the table switches)
    const char* value;  // what the value is called in the help; "" for none
    const char* help;

    SettingOption(SettingKind kind, int index, int check, const char* value, const char* help);
};

extern const SettingOption setting_options[];
extern const size_t setting_option_count;

// The colour codes by name: bit 0 blue, bit 1 red, bit 2 green.
extern const char* const color_names[8];

inline bool takes_value(SettingKind k) {
    return k != SettingKind::check_on && k != SettingKind::check_off && k != SettingKind::matte;
}

}  // namespace frontend

#endif
