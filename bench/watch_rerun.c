/* The time from a save of a watched script to its new drawing in the
 * window, as the X server holds it: turtle --watch must draw again within
 * 100 ms. Saves the script ROUNDS times, in turn written in place and
 * written beside and renamed over it, each time swapping between a line to
 * the right of the centre and one to the left, and reads one pixel of each
 * line off the window until the new one is drawn and the old one gone.
 *
 *   watch_rerun WINDOW SCRIPT ROUNDS
 *
 * WINDOW is the turtle window's id, on DISPLAY; it was started with
 * --watch SCRIPT and --scale 1 and shows the right line (RIGHT_SCRIPT). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define RIGHT_SCRIPT "forward 100\n"
#define LEFT_SCRIPT "right 180 forward 100\n"

static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

static void Write(const char* path, const char* text) {
    FILE* file = fopen(path, "wb");
    if (!file || fputs(text, file) < 0 || fclose(file) != 0) {
        perror(path);
        exit(1);
    }
}

/* Whether the screen pixel (x, y) is lit: read through the X server, where
 * the window's last present landed. The screen sits in the middle of the
 * window. */
static int Lit(Display* display, Window window, int x, int y) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    const int left = (attributes.width - 640) / 2, top = (attributes.height - 480) / 2;
    XImage* image = XGetImage(display, window, left + x, top + y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        fprintf(stderr, "cannot read the window\n");
        exit(1);
    }
    const int lit = XGetPixel(image, 0, 0) != 0;
    XDestroyImage(image);
    return lit;
}

static int Compare(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: watch_rerun WINDOW SCRIPT ROUNDS\n");
        return 64;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    const Window window = strtoul(argv[1], NULL, 0);
    const char* script = argv[2];
    const int rounds = atoi(argv[3]);
    char beside[4096];
    snprintf(beside, sizeof beside, "%s.new", script);
    double* times = calloc((size_t)rounds, sizeof *times);
    int within = 0;
    const double started = Now();
    while (!(Lit(display, window, 400, 240) && !Lit(display, window, 240, 240))) {
        if (Now() - started > 10000) {
            fprintf(stderr, "the first run was not drawn after 10 s\n");
            return 1;
        }
        usleep(10000);
    }
    for (int round = 0; round < rounds; ++round) {
        const int right = round % 2 == 1;  /* the right line is shown at the start */
        const int renamed = (round / 2) % 2 == 1;
        const double start = Now();
        if (renamed) {
            Write(beside, right ? RIGHT_SCRIPT : LEFT_SCRIPT);
            if (rename(beside, script) != 0) {
                perror(script);
                return 1;
            }
        } else {
            Write(script, right ? RIGHT_SCRIPT : LEFT_SCRIPT);
        }
        for (;;) {
            if (Lit(display, window, 400, 240) == right && Lit(display, window, 240, 240) == !right) break;
            if (Now() - start > 10000) {
                fprintf(stderr, "round %d: no new drawing after 10 s\n", round);
                return 1;
            }
        }
        times[round] = Now() - start;
        within += times[round] <= 100;
        usleep(100000);  /* the run is over and the window waits at the prompt */
    }
    qsort(times, (size_t)rounds, sizeof *times, Compare);
    printf("save to new drawing, %d saves: min %.1f ms, median %.1f ms, 90th %.1f ms, max %.1f ms; "
           "%d within 100 ms\n",
           rounds, times[0], times[rounds / 2], times[rounds * 9 / 10], times[rounds - 1], within);
    XCloseDisplay(display);
    return within == rounds ? 0 : 2;
}
