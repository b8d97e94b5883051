/* window_start [--then SHELL-COMMAND] [--idle SECONDS] -- COMMAND [ARGUMENTS...]
 *
 * Starts COMMAND on the X server named by DISPLAY and measures it as a whole
 * process, from outside:
 *   map_ms    from the start to the first top-level window mapped (the first
 *             MapNotify on the root window);
 *   frame_ms  from the start to the first pixel that is not black in the top
 *             left corner of that window (run the server with -br, so an
 *             undrawn window shows black);
 *   rss_kb    the command's resident memory half a second after the map.
 * With --then, SHELL-COMMAND runs next (the window's id in $WINDOW, the
 * command's in $PID) and, half a second after it ends, rss_after_kb and the
 * window's size_after are read.
 * With --idle, the processor time the command then takes over that many
 * seconds is given as idle_cpu_pct, in per cent of one core.
 * The command is then ended with SIGTERM. One line of "name=value" goes to
 * standard output; exit status 1 when a step fails. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static long ResidentKb(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* file = fopen(path, "r");
    if (file == NULL) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, file) != NULL)
        if (strncmp(line, "VmRSS:", 6) == 0) kb = strtol(line + 6, NULL, 10);
    fclose(file);
    return kb;
}

/* Waits for the next X event until the deadline; 0 when none came. */
static int NextEvent(Display* display, XEvent* event, double deadline) {
    while (!XPending(display)) {
        const double left = deadline - Now();
        if (left <= 0) return 0;
        struct pollfd ready = {ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, (int)left + 1);
    }
    XNextEvent(display, event);
    return 1;
}

static int Drawn(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return 0;
    const int side = attributes.width < 16 || attributes.height < 16 ? 1 : 16;
    XImage* image = XGetImage(display, window, 0, 0, (unsigned)side, (unsigned)side, AllPlanes, ZPixmap);
    if (image == NULL) return 0;
    int lit = 0;
    for (int y = 0; y < side && !lit; ++y)
        for (int x = 0; x < side && !lit; ++x) lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return lit;
}

/* The processor time all threads of a process have used so far, in
 * seconds, to the nanosecond (the scheduler's own count). */
static double ProcessorSeconds(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR* tasks = opendir(path);
    if (tasks == NULL) return -1;
    double total = 0;
    for (struct dirent* task; (task = readdir(tasks)) != NULL;) {
        if (task->d_name[0] == '.') continue;
        char statPath[320];
        snprintf(statPath, sizeof statPath, "/proc/%d/task/%s/schedstat", (int)pid, task->d_name);
        FILE* file = fopen(statPath, "r");
        if (file == NULL) continue;
        unsigned long long ns = 0;
        if (fscanf(file, "%llu", &ns) == 1) total += (double)ns / 1e9;
        fclose(file);
    }
    closedir(tasks);
    return total;
}

static void Sleep(double ms) {
    struct timespec t = {(time_t)(ms / 1000), (long)((ms - (double)(time_t)(ms / 1000) * 1000) * 1e6)};
    nanosleep(&t, NULL);
}

static int IgnoreErrors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

int main(int argc, char** argv) {
    const char* then = NULL;
    double idle = 0;
    int first = 1;
    while (first + 1 < argc && argv[first][0] == '-' && strcmp(argv[first], "--") != 0) {
        if (strcmp(argv[first], "--then") == 0)
            then = argv[first + 1];
        else if (strcmp(argv[first], "--idle") == 0)
            idle = atof(argv[first + 1]);
        else
            break;
        first += 2;
    }
    if (first < argc && strcmp(argv[first], "--") == 0) ++first;
    if (first >= argc) {
        fprintf(stderr, "usage: %s [--then SHELL-COMMAND] [--idle SECONDS] -- COMMAND [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "window_start: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double start = Now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[first], NULL, NULL, argv + first, environ) != 0) {
        fprintf(stderr, "window_start: cannot start %s\n", argv[first]);
        return 1;
    }
    int ok = 1;
    double mapped = -1, drawn = -1;
    Window window = 0;
    XEvent event;
    while (NextEvent(display, &event, start + 20000))
        if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display)) {
            mapped = Now() - start;
            window = event.xmap.window;
            break;
        }
    if (window == 0) {
        fprintf(stderr, "window_start: no window was mapped within 20 s\n");
        ok = 0;
    }
    while (ok && drawn < 0 && Now() - start < 20000) {
        if (Drawn(display, window))
            drawn = Now() - start;
        else
            Sleep(1);
    }
    long rss = -1, rssAfter = -1;
    int widthAfter = 0, heightAfter = 0;
    if (ok) {
        Sleep(start + mapped + 500 - Now());
        rss = ResidentKb(pid);
    }
    if (ok && then != NULL) {
        char id[32], process[32];
        snprintf(id, sizeof id, "%lu", (unsigned long)window);
        snprintf(process, sizeof process, "%d", (int)pid);
        setenv("WINDOW", id, 1);
        setenv("PID", process, 1);
        if (system(then) != 0) {
            fprintf(stderr, "window_start: %s failed\n", then);
            ok = 0;
        }
        Sleep(500);
        rssAfter = ResidentKb(pid);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes)) {
            widthAfter = attributes.width;
            heightAfter = attributes.height;
        }
    }
    double idleCpu = -1;
    if (ok && idle > 0) {
        const double before = ProcessorSeconds(pid);
        Sleep(idle * 1000);
        const double after = ProcessorSeconds(pid);
        if (before >= 0 && after >= 0) idleCpu = 100 * (after - before) / idle;
    }
    kill(pid, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 2000 && waitpid(pid, &status, WNOHANG) == 0; ++waited) Sleep(1);
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    XCloseDisplay(display);
    printf("map_ms=%.1f frame_ms=%.1f rss_kb=%ld rss_after_kb=%ld size_after=%dx%d idle_cpu_pct=%.3f\n", mapped, drawn,
           rss, rssAfter, widthAfter, heightAfter, idleCpu);
    return ok ? 0 : 1;
}
