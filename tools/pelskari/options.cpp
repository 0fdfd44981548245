#include "tools/pelskari/options.h"

#include <string.h>

#include "plugin/plugin.h"
#include "tools/pelskari/cli_error.h"
#include "tools/pelskari/matte.h"
#include "tools/pelskari/setting_options.h"

namespace cli {

namespace {

// More threads than any machine of ours has cores buys nothing.
const int kMaxThreads = 256;

bool parse_int(const std::string& text, int* value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size() || text.size() - i > 9) return false;
    int v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    *value = negative ? -v : v;
    return true;
}

int int_value(const std::string& option, const std::string& text) {
    int v;
    if (!parse_int(text, &v)) usage_error(option + ": '" + text + "' is not a whole number");
    return v;
}

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(by, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// X,Y[,FRAME][,ctrl]
Step parse_point(StepKind kind, const std::string& option, const std::string& text) {
    Step s;
    s.kind = kind;
    s.origin = option + " " + text;
    std::vector<std::string> parts = split(text, ',');
    if (!parts.empty() && parts.back() == "ctrl") {
        s.ctrl = true;
        parts.pop_back();
    }
    if (parts.size() < 2 || parts.size() > 3) usage_error(option + ": give X,Y[,FRAME][,ctrl], not '" + text + "'");
    s.x = int_value(option, parts[0]);
    s.y = int_value(option, parts[1]);
    if (parts.size() == 3) {
        s.frame = int_value(option, parts[2]);
        if (s.frame < 0) usage_error(option + ": frame " + parts[2] + " does not exist");
    }
    return s;
}

// T,LEFT,TOP,RIGHT,BOTTOM
Step parse_rect(const std::string& option, const std::string& text) {
    Step s;
    s.kind = StepKind::rect;
    s.origin = option + " " + text;
    std::vector<std::string> parts = split(text, ',');
    if (parts.size() != 5) usage_error(option + ": give T,LEFT,TOP,RIGHT,BOTTOM, not '" + text + "'");
    s.table = int_value(option, parts[0]);
    s.left = int_value(option, parts[1]);
    s.top = int_value(option, parts[2]);
    s.right = int_value(option, parts[3]);
    s.bottom = int_value(option, parts[4]);
    if (s.table < 1 || s.table > LAST_TABLE)
        usage_error(option + ": table " + parts[0] + " has no rectangle (tables 1 to " + std::to_string(LAST_TABLE) + " do)");
    return s;
}

// N=V
Step parse_indexed(bool is_check, const std::string& option, const std::string& text) {
    std::vector<std::string> parts = split(text, '=');
    if (parts.size() != 2) usage_error(option + ": give N=V, not '" + text + "'");
    Step s;
    s.origin = option + " " + text;
    s.is_check = is_check;
    s.index = int_value(option, parts[0]);
    s.value = int_value(option, parts[1]);
    return s;
}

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
    std::string origin = std::string(n.name) + (value.empty() ? "" : " " + value);
    switch (n.kind) {
    case SettingKind::track: cl.steps.push_back(setting_step(origin, false, n.index, int_value(n.name, value))); break;
    case SettingKind::track_switch:
        cl.steps.push_back(setting_step(origin, false, n.index, int_value(n.name, value)));
        cl.steps.push_back(setting_step(origin, true, n.check, 1));
        break;
    case SettingKind::color: cl.steps.push_back(setting_step(origin, false, n.index, color_code(n.name, value))); break;
    case SettingKind::check_on: cl.steps.push_back(setting_step(origin, true, n.check, 1)); break;
    case SettingKind::check_off: cl.steps.push_back(setting_step(origin, true, n.check, 0)); break;
    case SettingKind::matte:
        cl.steps.push_back(setting_step(origin, false, TRACK_MASK_TYPE, MATTE_MASK_TYPE));
        cl.steps.push_back(setting_step(origin, false, TRACK_MASK_COLOR1, MATTE_KEYED_COLOR));
        cl.steps.push_back(setting_step(origin, false, TRACK_MASK_COLOR2, MATTE_KEPT_COLOR));
        break;
    case SettingKind::table_on:
    case SettingKind::table_off:
        cl.steps.push_back(
            setting_step(origin, true, n.check + table_number(n.name, value) - 1, n.kind == SettingKind::table_on ? 1 : 0));
        break;
    }
}

// An empty file name would read as "not given": refused, not ignored.
std::string file_name_value(const std::string& option, const std::string& value) {
    if (value.empty()) usage_error(option + " needs a file name, not an empty one");
    return value;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine cl;
    if (argc < 2) usage_error("no command given: pelskari render, teach, demo, studio or help");
    cl.command = argv[1];
    if (cl.command == "--help" || cl.command == "-h" || cl.command == "help") {
        cl.command = argc > 2 ? argv[2] : "";
        cl.help = true;
        if (cl.command != "" && cl.command != "render" && cl.command != "teach" && cl.command != "demo" &&
            cl.command != "studio")
            usage_error("no help on '" + cl.command + "': pelskari help render, teach, demo or studio");
        if (argc > 3) usage_error("help takes one topic, not '" + std::string(argv[3]) + "'");
        return cl;
    }
    if (cl.command != "render" && cl.command != "teach" && cl.command != "demo" && cl.command != "studio")
        usage_error("unknown command '" + cl.command + "' (render, teach, demo, studio or help)");
    bool render = cl.command == "render", teach = cl.command == "teach";

    bool options_done = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            cl.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            cl.help = true;
            return cl;
        }
        std::string name = arg, value;
        bool inline_value = false;
        size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inline_value = true;
        }
        auto next_value = [&]() -> std::string {
            if (inline_value) return value;
            if (i + 1 >= argc) usage_error(name + " needs a value");
            return argv[++i];
        };

        const SettingOption* named = nullptr;
        for (size_t k = 0; k < setting_option_count; ++k)
            if (name == setting_options[k].name) named = &setting_options[k];
        if (named && cl.command != "demo") {
            if (!takes_value(named->kind) && inline_value) usage_error(name + " takes no value");
            add_named(cl, *named, takes_value(named->kind) ? next_value() : "");
        } else if ((name == "--track" || name == "--check") && cl.command != "demo") {
            cl.steps.push_back(parse_indexed(name == "--check", name, next_value()));
        } else if ((name == "--tables" || name == "--corrections") && cl.command != "demo") {
            (name == "--tables" ? cl.tables : cl.corrections) = file_name_value(name, next_value());
        } else if (name == "--chroma" && render) {
            std::string v = next_value();
            if (!chroma_from_name(v, &cl.output.chroma)) usage_error("--chroma: give 420, 422, 444 or mono, not '" + v + "'");
            cl.output.set_chroma = true;
        } else if (name == "--alpha" && render) {
            if (inline_value) usage_error(name + " takes no value");
            cl.output.alpha = true;
        } else if (name == "--threads" && render) {
            cl.threads = int_value(name, next_value());
            if (cl.threads < 1 || cl.threads > kMaxThreads)
                usage_error("--threads: give 1.." + std::to_string(kMaxThreads) + ", not " + std::to_string(cl.threads));
        } else if ((name == "--click" || name == "--stamp") && teach) {
            cl.steps.push_back(parse_point(name == "--click" ? StepKind::click : StepKind::stamp, name, next_value()));
        } else if (name == "--rect" && teach) {
            cl.steps.push_back(parse_rect(name, next_value()));
        } else if ((name == "--preview" || name == "--preview-matte") && teach) {
            cl.previews.push_back(PreviewRequest{next_value(), name == "--preview-matte"});
        } else if (name == "--port" && cl.command == "studio") {
            cl.port = int_value(name, next_value());
            if (cl.port < 1 || cl.port > 65535) usage_error("--port: give a port from 1 to 65535");
        } else if (name == "--open" && cl.command == "studio" && !inline_value) {
            cl.open_browser = true;
        } else if ((name == "--save" || name == "--save-corrections") && teach) {
            Step save;
            save.kind = name == "--save" ? StepKind::save_tables : StepKind::save_corrections;
            save.file = file_name_value(name, next_value());
            save.origin = name + " " + save.file;
            cl.steps.push_back(save);
        } else {
            usage_error("unknown option " + name + " for " + cl.command + " (see pelskari " + cl.command + " --help)");
        }
    }
    if (cl.output.alpha && cl.output.set_chroma && cl.output.chroma != Chroma::c444)
        usage_error("--alpha writes 4:4:4 with alpha; --chroma can only be 444 with it");
    return cl;
}

void apply_setting(host::SimHost& h, const Step& s) {
    const FILTER& fp = h.fp;
    if (s.is_check) {
        if (s.index < 0 || s.index >= fp.check_n)
            usage_error(s.origin + ": there is no check box " + std::to_string(s.index) + " (0.." +
                        std::to_string(fp.check_n - 1) + ")");
        if (s.value != 0 && s.value != 1) usage_error(s.origin + ": a check box is 0 or 1");
        h.set_check(s.index, s.value);
        return;
    }
    if (s.index < 0 || s.index >= fp.track_n)
        usage_error(s.origin + ": there is no track bar " + std::to_string(s.index) + " (0.." +
                    std::to_string(fp.track_n - 1) + ")");
    int low = fp.track_s[s.index], high = fp.track_e[s.index];
    if (s.value < low || s.value > high)
        usage_error(s.origin + ": " + std::to_string(s.value) + " is outside " + std::to_string(low) + ".." +
                    std::to_string(high));
    h.set_track(s.index, s.value);
}

}  // namespace cli
