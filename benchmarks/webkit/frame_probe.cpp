// The outside eye and hand of the engine benchmark (bench_webkit.py): real X input sent through
// the XTest extension, and every change the X server records in a watched window (the Damage
// extension), both stamped with CLOCK_MONOTONIC so they line up with the driver's own clock.
// Benchmark tooling only; not part of the app.
//
// Reads one command a line on standard input and answers on standard output, one line each;
// damage is printed as it comes, between the answers:
//   watch <window id>            -> "ok"; from now on each damage of that window prints
//                                   "damage <window id> <ns> <x> <y> <width> <height>", the time
//                                   being when the server drew (its millisecond clock is
//                                   CLOCK_MONOTONIC), not when the probe heard of it
//   key <keysym>[+<keysym>...]   -> presses the keys in order and releases them in reverse
//                                   ("Control_L+a"); "sent <ns>" (the first press)
//   move <x> <y>                 -> moves the pointer (screen pixels); "sent <ns>"
//   click <button>               -> presses and releases a pointer button; "sent <ns>"
//   wheel <button> <n> <ms>      -> n clicks of a wheel button (4 up, 5 down), one every ms
//                                   milliseconds (damage keeps printing meanwhile); "sent <ns>"
//                                   (the first click)
//   cover <x> <y> <w> <h>        -> maps a plain window over that part of the screen, above
//                                   every other (as another program's window covering the app's
//                                   would); "ok"
//   uncover                      -> unmaps it; "ok"
//   now                          -> "now <ns>" once every event so far has been printed
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::int64_t now_ns()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

/**
 * A server timestamp (the low 32 bits of its CLOCK_MONOTONIC milliseconds) on the probe's clock:
 * the latest time not after now with those low bits.
 */
std::int64_t server_ns(Time stamp)
{
    std::uint64_t const now_ms = static_cast<std::uint64_t>(now_ns() / 1'000'000);
    std::uint64_t const behind = (static_cast<std::uint32_t>(now_ms) - static_cast<std::uint32_t>(stamp)) & 0xffff'ffffU;
    return static_cast<std::int64_t>(now_ms - behind) * 1'000'000;
}

/** A failed request (a window gone, a window that cannot be watched) is reported, not fatal. */
int on_error(Display* display, XErrorEvent* error)
{
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "frame probe: X error: %s (request %d)\n", text, error->request_code);
    return 0;
}

struct Probe {
    Display* display = nullptr;
    int damage_event = 0;
    std::map<Window, Damage> watched;
    Window cover = 0;

    /** Prints every damage event the server has sent so far. */
    void drain()
    {
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != damage_event + XDamageNotify)
                continue;
            auto const& damage = reinterpret_cast<XDamageNotifyEvent const&>(event);
            std::printf("damage %lu %lld %d %d %d %d\n", damage.drawable, static_cast<long long>(server_ns(damage.timestamp)),
                        damage.area.x, damage.area.y, damage.area.width, damage.area.height);
        }
        std::fflush(stdout);
    }

    /** Waits up to `ms` milliseconds for X events, printing those that come. */
    void wait(int ms)
    {
        std::int64_t const until = now_ns() + std::int64_t{ms} * 1'000'000;
        for (;;) {
            drain();
            std::int64_t const left = until - now_ns();
            if (left <= 0)
                return;
            pollfd watch{ConnectionNumber(display), POLLIN, 0};
            poll(&watch, 1, static_cast<int>((left + 999'999) / 1'000'000));
        }
    }

    std::int64_t button(unsigned number)
    {
        std::int64_t const sent = now_ns();
        XTestFakeButtonEvent(display, number, True, CurrentTime);
        XTestFakeButtonEvent(display, number, False, CurrentTime);
        XFlush(display);
        return sent;
    }

    void run(std::string const& line)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "watch") {
            Window window = 0;
            words >> window;
            // Always made anew: the server gives a closed app's window id to a later window, and
            // the damage made for the first went with it.
            watched[window] = XDamageCreate(display, window, XDamageReportRawRectangles);
            drain();
            std::printf("ok\n");
        } else if (command == "key") {
            std::string combination;
            words >> combination;
            std::vector<KeyCode> codes;
            std::istringstream names(combination);
            for (std::string name; std::getline(names, name, '+');) {
                KeySym const symbol = XStringToKeysym(name.c_str());
                KeyCode const code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
                if (code == 0) {
                    codes.clear();
                    break;
                }
                codes.push_back(code);
            }
            if (codes.empty()) {
                std::printf("error unknown key %s\n", combination.c_str());
            } else {
                std::int64_t const sent = now_ns();
                for (KeyCode code : codes)
                    XTestFakeKeyEvent(display, code, True, CurrentTime);
                for (auto code = codes.rbegin(); code != codes.rend(); ++code)
                    XTestFakeKeyEvent(display, *code, False, CurrentTime);
                XFlush(display);
                std::printf("sent %lld\n", static_cast<long long>(sent));
            }
        } else if (command == "move") {
            int x = 0;
            int y = 0;
            words >> x >> y;
            std::int64_t const sent = now_ns();
            XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
            XFlush(display);
            std::printf("sent %lld\n", static_cast<long long>(sent));
        } else if (command == "click") {
            unsigned number = 1;
            words >> number;
            std::printf("sent %lld\n", static_cast<long long>(button(number)));
        } else if (command == "wheel") {
            unsigned number = 5;
            int count = 0;
            int interval = 16;
            words >> number >> count >> interval;
            std::int64_t first = 0;
            std::int64_t const start = now_ns();
            for (int i = 0; i < count; ++i) {
                // Each click at its own time from the start, so a late one does not delay the rest.
                std::int64_t const due = start + std::int64_t{i} * interval * 1'000'000;
                std::int64_t const left = due - now_ns();
                if (left > 0)
                    wait(static_cast<int>(left / 1'000'000));
                std::int64_t const sent = button(number);
                if (i == 0)
                    first = sent;
            }
            std::printf("sent %lld\n", static_cast<long long>(first));
        } else if (command == "cover") {
            int x = 0;
            int y = 0;
            unsigned width = 1;
            unsigned height = 1;
            words >> x >> y >> width >> height;
            if (cover != 0)
                XDestroyWindow(display, cover);
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
            cover = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                                  InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
            XMapRaised(display, cover);
            std::printf("ok\n");
        } else if (command == "uncover") {
            if (cover != 0)
                XDestroyWindow(display, cover);
            cover = 0;
            std::printf("ok\n");
        } else if (command == "now") {
            drain();
            std::printf("now %lld\n", static_cast<long long>(now_ns()));
        } else {
            std::printf("error unknown command %s\n", command.c_str());
        }
        drain();
    }
};

}

int main()
{
    Probe probe;
    probe.display = XOpenDisplay(nullptr);
    if (probe.display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(on_error);
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XDamageQueryExtension(probe.display, &probe.damage_event, &error_base) ||
        !XTestQueryExtension(probe.display, &error_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "the display lacks the Damage or XTest extension\n");
        return 1;
    }
    std::string pending;
    for (;;) {
        pollfd watch[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(probe.display), POLLIN, 0}};
        if (XPending(probe.display) == 0)
            poll(watch, 2, -1);
        probe.drain();
        if (!(watch[0].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[4096];
        ssize_t const got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            return 0;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string const line = pending.substr(0, end);
            pending.erase(0, end + 1);
            probe.run(line);
        }
    }
}
