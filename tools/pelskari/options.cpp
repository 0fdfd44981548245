/*
 * Reads the arguments into a CommandLine: the command first, then operands and options in any mix.
 * An option is looked up among the filter's named settings, which add_named turns into steps, and
 * then in the table of command options, whose rows apply themselves. Steps are appended in the
 * order given, and filter_setup later picks the settings out of them. Whatever is not understood
 * ends in a usage error.
 */
#include "tools/pelskari/options.h"

#include <string.h>

#include <iterator>
#include <vector>

#include "frontend/errors.h"
#include "frontend/matte.h"
#include "frontend/setting_options.h"
#include "plugin/plugin.h"
#include "tools/pelskari/command_options.h"
#include "tools/pelskari/option_values.h"

namespace cli {

using frontend::Chroma;
using frontend::FilterSetup;
using frontend::MATTE_KEPT_COLOR;
using frontend::MATTE_KEYED_COLOR;
using frontend::MATTE_MASK_TYPE;
using frontend::SettingKind;
using frontend::SettingOption;
using frontend::color_names;
using frontend::setting_option_count;
using frontend::setting_options;
using frontend::takes_value;
using frontend::usage_error;

namespace {

Step setting_step(const std::string& origin, bool is_check, int index, int value) {
    Step s;
    s.origin = origin;
    s.is_check = is_check;
    s.index = index;
    s.value = value;
    return s;
}

int table_number(const std::string& option, const std::string& text) {
    int t = int_value(option, text);
    // add_named counts check boxes on from the table number, so a number outside this range would
    // reach a box that is not one of the tables'.
    if (t < 1 || t > LAST_TABLE)
        usage_error(option + ": table " + text + " cannot be switched (tables 1 to " + std::to_string(LAST_TABLE) + " can)");
    return t;
}

int color_code(const std::string& option, const std::string& text) {
    for (int c = 0; c < 8; ++c)
        if (text == color_names[c]) return c;
    int v;
    if (parse_int(text, &v)) return v;
    usage_error(option + ": '" + text + "' is no colour (0..7 or black, blue, red, magenta, green, cyan, yellow, white)");
}

void add_named(CommandLine& cl, const SettingOption& n, const std::string& value) {
    // The option as the user gave it, for messages; every step made from one option carries the
    // same text.
    std::string origin = std::string(n.name) + (value.empty() ? "" : " " + value);
    switch (n.kind) {
    case SettingKind::track: cl.steps.push_back(setting_step(origin, false, n.index, int_value(n.name, value))); break;
    case SettingKind::track_switch:
        // One option makes two steps: the track gets the value, and the check box that goes with
        // it is switched on.
        cl.steps.push_back(setting_step(origin, false, n.index, int_value(n.name, value)));
        cl.steps.push_back(setting_step(origin, true, n.check, 1));
        break;
    case SettingKind::color: cl.steps.push_back(setting_step(origin, false, n.index, color_code(n.name, value))); break;
    case SettingKind::check_on: cl.steps.push_back(setting_step(origin, true, n.check, 1)); break;
    case SettingKind::check_off: cl.steps.push_back(setting_step(origin, true, n.check, 0)); break;
    case SettingKind::matte:
        // Takes no value from the user: the mask type and both mask colours are set together from
        // the fixed matte constants.
        cl.steps.push_back(setting_step(origin, false, TRACK_MASK_TYPE, MATTE_MASK_TYPE));
        cl.steps.push_back(setting_step(origin, false, TRACK_MASK_COLOR1, MATTE_KEYED_COLOR));
        cl.steps.push_back(setting_step(origin, false, TRACK_MASK_COLOR2, MATTE_KEPT_COLOR));
        break;
    case SettingKind::table_on:
    case SettingKind::table_off:
        // The tables' boxes follow one another from n.check, and tables count from 1: table 1 is
        // box n.check itself, table 3 is n.check + 2.
        cl.steps.push_back(
            setting_step(origin, true, n.check + table_number(n.name, value) - 1, n.kind == SettingKind::table_on ? 1 : 0));
        break;
    }
}

// The commands, each also a help topic.
const char* const kCommands[] = {"render", "teach", "demo", "studio", "join", "info"};

bool is_command(const std::string& name) {
    for (const char* c : kCommands)
        if (name == c) return true;
    return false;
}

// "render, teach, demo, studio, join, info or LAST"; without LAST, "... join or info".
std::string command_list(const char* last = nullptr) {
    std::vector<std::string> names(std::begin(kCommands), std::end(kCommands));
    if (last) names.push_back(last);
    std::string list;
    // The first name gets no separator, the last gets " or ", those between a comma. The first
    // test comes before the last, so a list of one name would stay bare.
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine cl;
    if (argc < 2) usage_error("no command given: pelskari " + command_list("help"));
    cl.command = argv[1];
    if (cl.command == "--help" || cl.command == "-h" || cl.command == "help") {
        // The topic takes the place of the command: "help render" leaves "render" here, and "help"
        // alone leaves it empty, which the check below lets through.
        cl.command = argc > 2 ? argv[2] : "";
        cl.help = true;
        if (cl.command != "" && !is_command(cl.command))
            usage_error("no help on '" + cl.command + "': pelskari help " + command_list());
        if (argc > 3) usage_error("help takes one topic, not '" + std::string(argv[3]) + "'");
        return cl;
    }
    if (!is_command(cl.command)) usage_error("unknown command '" + cl.command + "' (" + command_list("help") + ")");

    bool options_done = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // The length test also makes an empty argument an operand, and keeps it from being looked
        // up as an option.
        if (options_done || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            cl.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        // Returns at once, so arguments after it are not looked at, while a mistake before it has
        // already been reported.
        if (arg == "--help" || arg == "-h") {
            cl.help = true;
            return cl;
        }
        std::string name = arg, value;
        bool inline_value = false;
        size_t eq = arg.find('=');
        // Splits at the first '=', so the value may hold more of them: --a=b=c gives the value
        // b=c. An argument with a single dash is not split and must match a name whole.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inline_value = true;
        }
        // Taking the value from the next argument moves i on, so the loop does not read it again
        // as an option; a value such as -5 is therefore accepted though it starts with a dash. An
        // inline value may be empty, since inline_value and not the text decides.
        auto next_value = [&]() -> std::string {
            if (inline_value) return value;
            if (i + 1 >= argc) usage_error(name + " needs a value");
            return argv[++i];
        };

        const SettingOption* named = nullptr;
        for (size_t k = 0; k < setting_option_count; ++k)
            if (name == setting_options[k].name) named = &setting_options[k];
        const CommandOption* row = find_command_option(name);
        // A setting's name goes first, but only for commands that take settings; for the others
        // the same name can still match a row below.
        if (named && (SETTING_COMMANDS & command_bit(cl.command))) {
            if (!takes_value(named->kind) && inline_value) usage_error(name + " takes no value");
            add_named(cl, *named, takes_value(named->kind) ? next_value() : "");
        } else if (row && (row->commands & command_bit(cl.command))) {
            if (!*row->value && inline_value) usage_error(name + " takes no value");
            // next_value runs only if the row names a value; calling it for a plain switch would
            // swallow the argument after it.
            row->apply(cl, *row, *row->value ? next_value() : "");
        } else {
            usage_error("unknown option " + name + " for " + cl.command + " (see pelskari " + cl.command + " --help)");
        }
    }
    // Tested after the loop, so the result does not depend on which of the two options came first.
    if (cl.output.alpha && cl.output.set_chroma && cl.output.chroma != Chroma::c444)
        usage_error("--alpha writes 4:4:4 with alpha; --chroma can only be 444 with it");
    return cl;
}

FilterSetup filter_setup(const CommandLine& cl) {
    FilterSetup setup{cl.tables, cl.corrections, {}};
    // Clicks, rectangles, stamps and saves are left out; the settings keep their command-line
    // order.
    for (const Step& s : cl.steps)
        if (s.kind == StepKind::setting) setup.settings.push_back(s);
    return setup;
}

}  // namespace cli
