#pragma once
// The source side of an XDND drag, as a file manager plays it: owns the drag
// selection, sends the client messages to the target and hands out its data
// when asked. The caller pumps its own events into handle(). Include it last:
// Xlib's macros (None, Bool, Status) clash with names in other headers.
#include <X11/Xlib.h>

#include <string>
#include <utility>

namespace venno::xdnd {

struct Source {
    Display* d;
    Window self;
    std::string data;
    Atom offered;
    bool status = false, accepted = false, finished = false, finished_ok = false;
    int requests = 0;  // data requests answered with the offered type

    Source(Display* display, Window window, std::string data_, const char* type)
        : d(display), self(window), data(std::move(data_)), offered(atom(type)) {
        XSetSelectionOwner(d, atom("XdndSelection"), self, CurrentTime);
        XFlush(d);
    }

    Atom atom(const char* name) const { return XInternAtom(d, name, False); }
    bool owns_selection() const { return XGetSelectionOwner(d, atom("XdndSelection")) == self; }

    void send(Window target, const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(self);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(d, target, False, NoEventMask, &e);
        XFlush(d);
    }

    // Answers a data request and notes the target's replies.
    void handle(const XEvent& e) {
        if (e.type == SelectionRequest) {
            const auto& r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            reply.xselection.property = None;
            if (r.target == offered && r.property != None) {
                XChangeProperty(d, r.requestor, r.property, offered, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                reply.xselection.property = r.property;
                ++requests;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus")) {
            status = true;
            accepted = (e.xclient.data.l[1] & 1) != 0;
        } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
            finished = true;
            finished_ok = (e.xclient.data.l[1] & 1) != 0;
        }
    }

    void enter(Window target) { send(target, "XdndEnter", 5L << 24, static_cast<long>(offered), 0, 0); }
    // A new status is awaited after each position.
    void position(Window target, int x, int y) {
        status = false;
        send(target, "XdndPosition", 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), CurrentTime,
             static_cast<long>(atom("XdndActionCopy")));
    }
    void drop(Window target) { send(target, "XdndDrop", 0, CurrentTime, 0, 0); }
    void leave(Window target) { send(target, "XdndLeave", 0, 0, 0, 0); }
};

}  // namespace venno::xdnd
