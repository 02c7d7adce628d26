// SPDX-License-Identifier: GPL-3.0-or-later
// Drops a file on an X window as a file manager does, through the XDND
// protocol: the drop source owns the XdndSelection, offers text/uri-list,
// moves over the window, drops, hands over the URI when asked and waits for
// the target to finish. For the whole-program tests.
//
// Usage: xdnd_drop WINDOW-ID X Y PATH   (X and Y: a point of the window, on the root)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Runs one drag session from the source side as a small event loop. The target is first checked
// for XdndAware, then a window that is never mapped takes the selection, and enter and position go
// out back to back. From there the target's replies drive everything: a status leads to the drop
// or to leave, a selection request is answered with the URI, and a finished message ends the run
// with exit code 0. Other outcomes give 1, or 2 for a wrong argument count.
constexpr long kXdndVersion = 5;

struct Atoms {
    Atom aware, selection, enter, position, status, drop, finished, leave, actionCopy, uriList;
    // With only_if_exists False the server creates a missing atom, so comparing against these
    // never means comparing with None.
    explicit Atoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)),
          selection(XInternAtom(d, "XdndSelection", False)),
          enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)),
          status(XInternAtom(d, "XdndStatus", False)),
          drop(XInternAtom(d, "XdndDrop", False)),
          finished(XInternAtom(d, "XdndFinished", False)),
          leave(XInternAtom(d, "XdndLeave", False)),
          actionCopy(XInternAtom(d, "XdndActionCopy", False)),
          uriList(XInternAtom(d, "text/uri-list", False)) {}
};

// Format 32 data travels in longs, even where a long has 64 bits. An empty event mask sends the
// event to the client that created the target window. The flush matters most for leave, after
// which main returns without closing the display.
void Send(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

// "file://" and the path, with the bytes a URI cannot hold escaped.
std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri + "\r\n";
}

// The next event, or false after `seconds`.
bool NextEvent(Display* d, XEvent* e, double seconds) {
    // time() counts whole seconds, so the extra one keeps the wait from falling short: 10 gives
    // between 10 and 11 seconds. Each call starts a new wait.
    const time_t until = std::time(nullptr) + static_cast<time_t>(seconds) + 1;
    while (std::time(nullptr) < until) {
        if (XPending(d)) {
            XNextEvent(d, e);
            return true;
        }
        struct timespec nap{0, 5000000};
        nanosleep(&nap, nullptr);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: xdnd_drop WINDOW-ID X Y PATH\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xdnd_drop: no display\n");
        return 1;
    }
    // Base 0 takes the id in decimal or as 0x hex.
    const Window target = std::strtoul(argv[1], nullptr, 0);
    const long x = std::atol(argv[2]), y = std::atol(argv[3]);
    const std::string uri = FileUri(argv[4]);
    Atoms a(d);

    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Only the property's presence counts: a missing one still returns Success, but with no items.
    if (XGetWindowProperty(d, target, a.aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) !=
            Success ||
        count == 0) {
        std::fprintf(stderr, "xdnd_drop: window 0x%lx takes no drops\n", target);
        return 1;
    }
    XFree(data);

    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Ownership comes before the first message, because the target may ask for the data from then
    // on.
    XSetSelectionOwner(d, a.selection, source, CurrentTime);
    Send(d, target, a.enter, static_cast<long>(source), kXdndVersion << 24, static_cast<long>(a.uriList), 0, 0);
    // The root point shares one long: 300,200 gives 300 * 65536 + 200 = 19661000. The mask keeps a
    // negative y out of x's half.
    Send(d, target, a.position, static_cast<long>(source), 0, (x << 16) | (y & 0xFFFF), CurrentTime,
         static_cast<long>(a.actionCopy));

    XEvent e;
    bool accepted = false, dropped = false;
    while (NextEvent(d, &e, 10)) {
        // A target may send several statuses; `dropped` lets only the first one trigger the drop.
        if (e.type == ClientMessage && e.xclient.message_type == a.status && !dropped) {
            accepted = (e.xclient.data.l[1] & 1) != 0;
            if (!accepted) {
                Send(d, target, a.leave, static_cast<long>(source), 0, 0, 0, 0);
                std::fprintf(stderr, "xdnd_drop: the window refuses the drop\n");
                return 1;
            }
            Send(d, target, a.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (e.type == SelectionRequest) {
            XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            // None tells the requestor it was refused, and stays for any type but text/uri-list.
            reply.xselection.property = None;
            if (r.target == a.uriList && r.property != None) {
                // Written before the notify goes out, since the requestor reads the property once
                // notified.
                XChangeProperty(d, r.requestor, r.property, a.uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
                reply.xselection.property = r.property;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == a.finished) {
            // The URI brings its own line end.
            std::printf("dropped %s", uri.c_str());
            XCloseDisplay(d);
            return 0;
        }
    }
    std::fprintf(stderr, "xdnd_drop: no answer from the window (%s)\n", accepted ? "dropped" : "no status");
    return 1;
}
