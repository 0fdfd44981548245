// The Windows test host:
//   pelskari_win_host checks PelsKari.auf          the checks of the real plug-in
//   pelskari_win_host scenario PelsKari.auf FILE [THREADS]
//                                                  a scenario; results into the current folder; the
//                                                  filter's jobs on THREADS threads ("none": the host
//                                                  offers no exec_multi_thread_func; default: every core)
//   pelskari_win_host show PelsKari.auf FILE       a scenario, then the windows stay on screen
//                                                  until the file "shown.done" appears (for screenshots)
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "tests/scenarios/scenario.h"
#include "tests/windows/checks.h"
#include "tests/windows/win_host.h"

static int usage() {
    fprintf(stderr, "usage: pelskari_win_host checks|scenario|show PelsKari.auf [SCENARIO_FILE [THREADS|none]]\n");
    return 2;
}

static void pump_messages(DWORD milliseconds) {
    DWORD end = GetTickCount() + milliseconds;
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    } while ((int)(end - GetTickCount()) > 0);
}

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string mode = argv[1], module = argv[2];
    winhost::start_watchdog(120);
    if (mode == "checks" && argc == 3) return checks::run_all(module);
    if ((mode != "scenario" && mode != "show") || argc < 4 || argc > 5) return usage();

    std::string text;
    if (!scenario::read_file(argv[3], &text)) {
        fprintf(stderr, "cannot read %s\n", argv[3]);
        return 2;
    }
    winhost::WinHost host;
    if (argc == 5 && !scenario::parse_threads(argv[4], &host.multi_thread, &host.threads)) return usage();
    std::string error;
    if (!host.load(module, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int rc = scenario::run(text, host, stderr);
    if (mode == "show" && rc == 0) {
        pump_messages(500);
        // the main window down to the shown frame, and the filter window
        RECT m, f;
        GetWindowRect(host.main_window, &m);
        GetWindowRect(host.filter_window, &f);
        scenario::Frame shown = host.shown();
        POINT end = host.preview_point(shown.w, shown.h);
        long mw = std::min(m.right, end.x + 5) - m.left, mh = std::min(m.bottom, end.y + 5) - m.top;
        printf("ready main %ldx%ld+%ld+%ld filter %ldx%ld+%ld+%ld\n", mw, mh, m.left, m.top, f.right - f.left,
               f.bottom - f.top, f.left, f.top);
        fflush(stdout);
        for (int i = 0; i < 3000 && GetFileAttributesA("shown.done") == INVALID_FILE_ATTRIBUTES; ++i)
            pump_messages(20);
    }
    return rc;
}
