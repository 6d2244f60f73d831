// SPDX-License-Identifier: MIT
// The no-toolkit floor of a running stopwatch on X11: an xcb window, a timerfd at 60 Hz, and
// per frame the two read-outs' changed characters put from tiles rendered once at start.
// What any program can reach on an X server, for scripts/bench to set our X server's cost
// against.
//
//   zj_xfloor SCALE SECONDS [MODE]
//
// SCALE is 1, 1.25, 1.5 or 2: the rectangles are the device-pixel sizes our read-outs put
// at that QT_SCALE_FACTOR (read from the program's writes with bench/x-requests.py) while
// they put whole cells: one rectangle per read-out from its first changed character to its
// end (see the geometries below for what they put now). MODE is how they are sent:
//   batch   (default) both PutImage requests in one write, as the program does
//   put     xcb_put_image each and one xcb_flush (libxcb writes a request beyond its 16 KB
//           queue on its own)
//   shm     MIT-SHM ShmPutImage from segments of our own used in turn, no completion event
//   shmwait the same with a completion event per frame, read before the next frame
// Prints "ready" once the window is shown and the first frame is sent, and at the end
// "xfloor frames=N requests=N bytes=N".
#define _GNU_SOURCE
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

enum { CHARS = 9, SEGMENTS = 3 };

// Per scale: one character's advance and the rectangle's extra width (a glyph's ink beyond
// its cell), the two read-outs' row heights, all in device pixels. At scale 1 the program
// put 42×27 and 42×28 for two changed digits, 61 wide for three, while it put the changed
// characters' whole cells; it now puts only their ink (about 37×22 and 37×23 at scale 1,
// 72×47 and 72×48 at scale 2), so these are the larger rectangles of before.
struct Geometry {
    double scale;
    double advance;
    int extra;
    int heights[2];
};
static const struct Geometry geometries[] = {
    {1.0, 19.0, 4, {27, 28}},
    {1.25, 24.0, 4, {37, 38}},
    {1.5, 29.0, 5, {44, 46}},
    {2.0, 38.0, 8, {58, 60}},
};

static void die(const char* what) {
    fprintf(stderr, "zj_xfloor: %s\n", what);
    exit(1);
}

static uint64_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

// "MM'SS\"mmm"
static void format_time(uint64_t ms, char* out) {
    snprintf(out, CHARS + 1, "%02u'%02u\"%03u", (unsigned)(ms / 60000 % 100),
             (unsigned)(ms / 1000 % 60), (unsigned)(ms % 1000));
}

static void return_socket(void* closure) {
    (void)closure;
}

int main(int argc, char** argv) {
    if (argc < 3)
        die("usage: zj_xfloor SCALE SECONDS [batch|put|shm|shmwait]");
    const double scale = atof(argv[1]);
    const int seconds = atoi(argv[2]);
    const char* mode = argc > 3 ? argv[3] : "batch";
    const int shm = strncmp(mode, "shm", 3) == 0;
    const int shmwait = strcmp(mode, "shmwait") == 0;
    const int batch = strcmp(mode, "batch") == 0;
    const struct Geometry* g = NULL;
    for (size_t i = 0; i < sizeof geometries / sizeof geometries[0]; ++i)
        if (geometries[i].scale == scale)
            g = &geometries[i];
    if (g == NULL || seconds <= 0)
        die("SCALE is one of 1 1.25 1.5 2, SECONDS above 0");

    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        die("no X server");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen->root_depth != 24)
        die("the screen is not of depth 24");
    const int width = (int)(CHARS * g->advance) + g->extra + 2;
    const int rowTop[2] = {0, g->heights[0] + 4};
    const int height = rowTop[1] + g->heights[1];

    // The frame: 32-bit pixels, the layout of a PutImage's Z pixmap on a depth-24 screen.
    const size_t frameBytes = (size_t)width * (size_t)height * 4;
    uint32_t* frames[SEGMENTS] = {0};
    xcb_shm_seg_t segs[SEGMENTS] = {0};
    const int frameCount = shm ? SEGMENTS : 1;
    for (int i = 0; i < frameCount; ++i) {
        if (shm) {
            const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
            if (ext == NULL || !ext->present)
                die("no MIT-SHM on this X server");
            const int id = shmget(IPC_PRIVATE, frameBytes, IPC_CREAT | 0600);
            if (id < 0)
                die("shmget failed");
            frames[i] = shmat(id, NULL, 0);
            segs[i] = xcb_generate_id(c);
            xcb_void_cookie_t ck = xcb_shm_attach_checked(c, segs[i], (uint32_t)id, 0);
            xcb_generic_error_t* err = xcb_request_check(c, ck);
            shmctl(id, IPC_RMID, NULL); // gone once both sides detach
            if (err != NULL)
                die("MIT-SHM attach failed");
        } else {
            frames[i] = malloc(frameBytes);
        }
        for (size_t p = 0; p < frameBytes / 4; ++p)
            frames[i][p] = 0xffffffffu;
    }

    // Tiles: '0'..'9', '\'' and '"' per row height, dark ink on white, drawn once.
    const int tileW = (int)g->advance + g->extra;
    uint32_t* tiles[2][12];
    for (int r = 0; r < 2; ++r) {
        const int h = g->heights[r];
        for (int t = 0; t < 12; ++t) {
            tiles[r][t] = malloc((size_t)tileW * (size_t)h * 4);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < tileW; ++x) {
                    // a few bars per character, each its own
                    const int ink = ((x * 7 + y * (t + 3)) / 11 + t) % 4 == 0 && x > 1 &&
                                    x < tileW - 2 && y > 2 && y < h - 2;
                    tiles[r][t][y * tileW + x] = ink ? 0xff202020u : 0xffffffffu;
                }
        }
    }

    xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, 24, window, screen->root, 0, 0, (uint16_t)width, (uint16_t)height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    static const char name[] = "zj_xfloor";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof "zj_xfloor\0zj_xfloor", "zj_xfloor\0zj_xfloor");
    xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    xcb_map_window(c, window);
    xcb_flush(c);
    for (;;) {
        xcb_generic_event_t* e = xcb_wait_for_event(c);
        if (e == NULL)
            die("the X server went away");
        const int exposed = (e->response_type & 0x7f) == XCB_EXPOSE;
        free(e);
        if (exposed)
            break;
    }

    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const struct itimerspec period = {{0, 1000000000 / 60}, {0, 1000000000 / 60}};
    timerfd_settime(timer, 0, &period, NULL);

    // One buffer for a batch's requests (headers and rows), as the program gathers them.
    enum { HEADER = sizeof(xcb_put_image_request_t) };
    uint8_t* requests = malloc(2 * (HEADER + frameBytes));
    char shown[CHARS + 1] = "         ";
    const uint64_t start = now_ms(), end = start + (uint64_t)seconds * 1000;
    uint64_t frames_sent = 0, requests_sent = 0, bytes_sent = 0;
    int segment = 0;
    for (uint64_t t = start; t < end; t = now_ms()) {
        char text[CHARS + 1];
        format_time(t - start, text);
        uint32_t* frame = frames[segment];
        if (shm) // a segment in turn holds the frame before last: catch it up
            memcpy(frame, frames[(segment + SEGMENTS - 1) % SEGMENTS], frameBytes);
        int first = 0;
        while (first < CHARS && text[first] == shown[first])
            ++first;
        if (first < CHARS) {
            const int x0 = (int)(first * g->advance);
            const int x1 = (int)(CHARS * g->advance) + g->extra;
            size_t at = 0;
            for (int r = 0; r < 2; ++r) {
                const int h = g->heights[r];
                for (int ch = first; ch < CHARS; ++ch) {
                    const char k = text[ch];
                    const int tile = k >= '0' && k <= '9' ? k - '0' : (k == '\'' ? 10 : 11);
                    const int tx = (int)(ch * g->advance);
                    for (int y = 0; y < h; ++y)
                        memcpy(frame + (size_t)(rowTop[r] + y) * (size_t)width + (size_t)tx,
                               tiles[r][tile] + (size_t)y * (size_t)tileW,
                               (size_t)(ch == CHARS - 1 ? tileW : (int)g->advance + 1) * 4);
                }
                const int w = x1 - x0;
                if (shm) {
                    xcb_shm_put_image(c, window, gc, (uint16_t)width, (uint16_t)height,
                                      (uint16_t)x0, (uint16_t)rowTop[r], (uint16_t)w, (uint16_t)h,
                                      (int16_t)x0, (int16_t)rowTop[r], 24,
                                      XCB_IMAGE_FORMAT_Z_PIXMAP, (uint8_t)(shmwait && r == 1),
                                      segs[segment], 0);
                } else if (batch) {
                    xcb_put_image_request_t header;
                    memset(&header, 0, sizeof header);
                    header.major_opcode = XCB_PUT_IMAGE;
                    header.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
                    header.length = (uint16_t)((HEADER + (size_t)w * (size_t)h * 4) / 4);
                    header.drawable = window;
                    header.gc = gc;
                    header.width = (uint16_t)w;
                    header.height = (uint16_t)h;
                    header.dst_x = (int16_t)x0;
                    header.dst_y = (int16_t)rowTop[r];
                    header.depth = 24;
                    memcpy(requests + at, &header, HEADER);
                    at += HEADER;
                    for (int y = 0; y < h; ++y, at += (size_t)w * 4)
                        memcpy(requests + at,
                               frame + (size_t)(rowTop[r] + y) * (size_t)width + (size_t)x0,
                               (size_t)w * 4);
                } else {
                    for (int y = 0; y < h; ++y, at += (size_t)w * 4)
                        memcpy(requests + at,
                               frame + (size_t)(rowTop[r] + y) * (size_t)width + (size_t)x0,
                               (size_t)w * 4);
                    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, (uint16_t)w,
                                  (uint16_t)h, (int16_t)x0, (int16_t)rowTop[r], 0, 24,
                                  (uint32_t)((size_t)w * (size_t)h * 4),
                                  requests + at - (size_t)w * (size_t)h * 4);
                }
                bytes_sent += HEADER + (size_t)w * (size_t)h * 4;
                ++requests_sent;
            }
            if (batch) {
                uint64_t sent = 0;
                if (!xcb_take_socket(c, return_socket, NULL, 0, &sent))
                    die("the X server went away");
                struct iovec v = {requests, at};
                xcb_writev(c, &v, 1, 2);
            } else {
                xcb_flush(c);
            }
            memcpy(shown, text, sizeof shown);
            segment = (segment + 1) % frameCount;
            ++frames_sent;
        }
        if (frames_sent == 1) {
            printf("ready\n");
            fflush(stdout);
        }
        if (shmwait && first < CHARS) {
            xcb_generic_event_t* e;
            while ((e = xcb_wait_for_event(c)) != NULL) {
                const int done = (e->response_type & 0x7f) ==
                                 xcb_get_extension_data(c, &xcb_shm_id)->first_event;
                free(e);
                if (done)
                    break;
            }
        } else {
            xcb_generic_event_t* e;
            while ((e = xcb_poll_for_event(c)) != NULL)
                free(e); // exposes: the next frame's rectangles cover what changes
        }
        if (xcb_connection_has_error(c))
            die("the X server went away");
        uint64_t ticks;
        if (read(timer, &ticks, sizeof ticks) != sizeof ticks)
            die("timerfd read failed");
    }
    printf("xfloor frames=%llu requests=%llu bytes=%llu\n", (unsigned long long)frames_sent,
           (unsigned long long)requests_sent, (unsigned long long)bytes_sent);
    xcb_disconnect(c);
    return 0;
}
