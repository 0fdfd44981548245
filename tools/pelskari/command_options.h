// The command line's options other than the filter's settings: one row each,
// with the commands that take it, what its value is called, where the help
// shows it, the help itself and how it goes into the command line. The
// parser and the help both read these rows; the settings have theirs in
// setting_options.h.
#ifndef PELSKARI_TOOLS_COMMAND_OPTIONS_H
#define PELSKARI_TOOLS_COMMAND_OPTIONS_H

#include <stddef.h>

#include <string>

namespace cli {

struct CommandLine;

// The commands that take an option, as bits; demo takes none.
enum : unsigned { FOR_RENDER = 1, FOR_TEACH = 2, FOR_STUDIO = 4, FOR_JOIN = 8 };
// The filter's settings (setting_options.h) are taken by these.
const unsigned SETTING_COMMANDS = FOR_RENDER | FOR_TEACH | FOR_STUDIO;
// The bit of a command; 0 for one that takes no options.
unsigned command_bit(const std::string& command);

// Where the help lists an option.
enum class OptionSection {
    settings,     // after the setting rows, wherever the settings are listed
    output,       // render's output
    steps,        // teach's steps, in the order given
    after_steps,  // teach's previews, written after every step
    studio,       // the studio's server
    join,         // join's checks
};

struct CommandOption {
    const char* name;
    unsigned commands;      // FOR_RENDER | ...
    const char* value;      // what the value is called in the help; "" for none
    OptionSection section;
    std::string help;
    // Puts the option with its value ("" for none) into the command line;
    // fails with a usage error on a value it cannot take.
    void (*apply)(CommandLine& cl, const CommandOption& option, const std::string& value);
};

extern const CommandOption command_options[];
extern const size_t command_option_count;

// The row of an option's name; null for none.
const CommandOption* find_command_option(const std::string& name);

}  // namespace cli

#endif
