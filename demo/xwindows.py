"""Reads the windows on an X screen (title, class, map state, rectangle on the screen) through
libX11 and ctypes.

A window that closes while the windows are read is left out, and nothing else is: a request
that fails for one window (BadWindow) only tells that this window is gone. `xdotool search` and
`xwininfo -tree` end at the first such failure and print nothing, so a notice closing at that
moment (its window and the window manager's frame going away) made every other window look
absent. The tree itself is read with the server grabbed, so that no window is left out for
being moved to another parent (framed or unframed by the window manager) while it is read.
"""

import ctypes
import os

_BAD_WINDOW, _BAD_DRAWABLE = 3, 9
_IS_VIEWABLE = 2
_ANY_PROPERTY_TYPE = 0


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XTextProperty(ctypes.Structure):
    _fields_ = [("value", ctypes.c_void_p), ("encoding", ctypes.c_ulong), ("format", ctypes.c_int),
                ("nitems", ctypes.c_ulong)]


class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_XErrorEvent))
_errors = []  # (error code, request code) of the errors since the last _take_errors()


@_ERROR_HANDLER
def _keep_error(display, event):
    # Xlib's own handler ends the process; here an error is kept and the call that made it
    # reports a failure, which the reader turns into "window gone" or an exception.
    _errors.append((event.contents.error_code, event.contents.request_code))
    return 0


_x11 = None


def _libx11():
    global _x11
    if _x11 is None:
        lib = ctypes.CDLL("libX11.so.6")
        p, ul, i = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
        signatures = {
            "XOpenDisplay": (p, [ctypes.c_char_p]), "XCloseDisplay": (i, [p]), "XSync": (i, [p, i]),
            "XGrabServer": (i, [p]), "XUngrabServer": (i, [p]), "XDefaultRootWindow": (ul, [p]),
            "XFree": (i, [p]), "XInternAtom": (ul, [p, ctypes.c_char_p, i]),
            "XQueryTree": (i, [p, ul, ctypes.POINTER(ul), ctypes.POINTER(ul), ctypes.POINTER(p),
                               ctypes.POINTER(ctypes.c_uint)]),
            "XGetWindowAttributes": (i, [p, ul, ctypes.POINTER(_XWindowAttributes)]),
            "XTranslateCoordinates": (i, [p, ul, ul, i, i, ctypes.POINTER(i), ctypes.POINTER(i), ctypes.POINTER(ul)]),
            "XGetWindowProperty": (i, [p, ul, ul, ctypes.c_long, ctypes.c_long, i, ul, ctypes.POINTER(ul),
                                       ctypes.POINTER(i), ctypes.POINTER(ul), ctypes.POINTER(ul), ctypes.POINTER(p)]),
            "XGetWMName": (i, [p, ul, ctypes.POINTER(_XTextProperty)]),
            "Xutf8TextPropertyToTextList": (i, [p, ctypes.POINTER(_XTextProperty), ctypes.POINTER(p),
                                                ctypes.POINTER(i)]),
            "XFreeStringList": (None, [p]),
            "XSetErrorHandler": (p, [_ERROR_HANDLER]),
        }
        for name, (restype, argtypes) in signatures.items():
            getattr(lib, name).restype = restype
            getattr(lib, name).argtypes = argtypes
        lib.XSetErrorHandler(_keep_error)
        _x11 = lib
    return _x11


def _take_errors():
    taken = list(_errors)
    del _errors[:]
    return taken


class _Reader:
    """One connection to the display, for reading windows."""

    def __init__(self, display):
        self.x = _libx11()
        name = (display or os.environ.get("DISPLAY", "")).encode()
        self.dpy = self.x.XOpenDisplay(name)
        if not self.dpy:
            raise RuntimeError("cannot open X display %r" % name.decode())
        self.root = self.x.XDefaultRootWindow(self.dpy)
        self.atoms = {}
        _take_errors()

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def atom(self, name):
        if name not in self.atoms:
            self.atoms[name] = self.x.XInternAtom(self.dpy, name.encode(), 0)
        return self.atoms[name]

    def children(self, wid):
        """The children of a window, bottom of the stack first; None when it failed."""
        root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, wid, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                                 ctypes.byref(count)):
            return None
        ids = list(ctypes.cast(children, ctypes.POINTER(ctypes.c_ulong))[:count.value]) if children.value else []
        if children.value:
            self.x.XFree(children)
        return ids

    def property_bytes(self, wid, name):
        """(type atom, bytes) of a property of format 8, or None when it is not set."""
        kind, fmt, count, after, data = (ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(),
                                         ctypes.c_void_p())
        status = self.x.XGetWindowProperty(self.dpy, wid, self.atom(name), 0, 1 << 16, 0, _ANY_PROPERTY_TYPE,
                                           ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                           ctypes.byref(after), ctypes.byref(data))
        if status != 0:
            _raise_unless_gone("%s of window %#x" % (name, wid))
            return None
        if not data.value:
            return None
        try:
            return kind.value, ctypes.string_at(data, count.value) if fmt.value == 8 else b""
        finally:
            self.x.XFree(data)

    def title(self, wid):
        """_NET_WM_NAME, or WM_NAME in whatever encoding it was set (COMPOUND_TEXT too), as text."""
        utf8 = self.property_bytes(wid, "_NET_WM_NAME")
        if utf8 and utf8[1]:
            return utf8[1].decode("utf-8", "replace")
        prop = _XTextProperty()
        if not self.x.XGetWMName(self.dpy, wid, ctypes.byref(prop)) or not prop.value:
            _raise_unless_gone("WM_NAME of window %#x" % wid)
            return None
        try:
            texts, count = ctypes.c_void_p(), ctypes.c_int()
            if self.x.Xutf8TextPropertyToTextList(self.dpy, ctypes.byref(prop), ctypes.byref(texts),
                                                  ctypes.byref(count)) < 0 or not texts.value:
                return ctypes.string_at(prop.value, prop.nitems).decode("latin-1")
            strings = ctypes.cast(texts, ctypes.POINTER(ctypes.c_char_p))
            text = "".join(strings[k].decode("utf-8", "replace") for k in range(count.value))
            self.x.XFreeStringList(texts)
            return text
        finally:
            self.x.XFree(prop.value)

    def wm_class(self, wid):
        """WM_CLASS as (instance, class), or None when the window has none or is gone."""
        value = self.property_bytes(wid, "WM_CLASS")
        if not value or not value[1]:
            return None
        return tuple(part.decode("utf-8", "replace") for part in (value[1].split(b"\0") + [b""])[:2])

    def place(self, wid):
        """{"mapped", "x", "y", "width", "height"} of a window, or None when it is gone."""
        attributes = _XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.dpy, wid, ctypes.byref(attributes)):
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        border = attributes.border_width  # the outer corner, as xwininfo tells it
        if not self.x.XTranslateCoordinates(self.dpy, wid, self.root, -border, -border, ctypes.byref(x),
                                            ctypes.byref(y), ctypes.byref(child)):
            return None
        return {"mapped": attributes.map_state == _IS_VIEWABLE, "x": x.value, "y": y.value,
                "width": attributes.width, "height": attributes.height}

    def tree(self):
        """[(window, its ancestors nearest first, the root left out)] of every window under the
        root, parents before their children, siblings bottom of the stack first. Read with the
        server grabbed: no other client's request can destroy a window or move it to another
        parent meanwhile, so no window is left out for being moved while the tree is read (a
        client whose connection closes meanwhile still takes its windows along: those are
        left out)."""
        self.x.XGrabServer(self.dpy)
        try:
            found = []
            pending = [(self.root, [])]
            while pending:
                wid, parents = pending.pop()
                children = self.children(wid)
                if children is None:
                    _raise_unless_gone("the children of window %#x" % wid)
                    continue
                if wid != self.root:
                    found.append((wid, parents))
                    parents = [wid] + parents
                pending.extend((child, parents) for child in reversed(children))
            return found
        finally:
            self.x.XUngrabServer(self.dpy)
            self.x.XSync(self.dpy, 0)

    def info(self, wid, wm_class, name):
        """A window's facts (see window_info), or None when it is gone."""
        place = self.place(wid)
        if place is None:
            _raise_unless_gone("window %#x" % wid)
            return None
        info = {"id": wid}
        info.update(place)
        if name is not None:
            info["name"] = name
        if wm_class is not None:
            info["class"] = wm_class
        return info


def _raise_unless_gone(what):
    """After a failed request: the window it was about is gone (the only failure a running screen
    gives), or else an unexpected error, which raises."""
    unexpected = [e for e in _take_errors() if e[0] not in (_BAD_WINDOW, _BAD_DRAWABLE)]
    if unexpected:
        raise RuntimeError("X error (code, request) %s while reading %s" % (unexpected, what))


def window_info(display, wid):
    """One window's facts: id, name (its title), class (WM_CLASS's instance and class), mapped
    (viewable: mapped with all its ancestors), x, y (its outer corner on the screen), width,
    height. Only the id when the window does not exist (any more)."""
    reader = _Reader(display)
    try:
        return reader.info(wid, reader.wm_class(wid), reader.title(wid)) or {"id": wid}
    finally:
        reader.close()


def application_windows(display, wanted=None):
    """The windows of the screen's applications (those with a WM_CLASS: top-level windows, tray
    icons; not the window manager's frames and their parts), each as window_info() tells it with
    "parents" (its ancestors' ids, nearest first) added; only those `wanted(window)` accepts when
    given, called with id, parents, class and name. In stacking order, parents first.

    The tree is one snapshot (see _Reader.tree); a window that closes after it is left out."""
    reader = _Reader(display)
    try:
        found = []
        for wid, parents in reader.tree():
            wm_class = reader.wm_class(wid)
            if wm_class is None:
                continue
            window = {"id": wid, "parents": parents, "class": wm_class}
            name = reader.title(wid)
            if name is not None:
                window["name"] = name
            if wanted is not None and not wanted(window):
                continue
            info = reader.info(wid, wm_class, name)
            if info is not None:
                info["parents"] = parents
                found.append(info)
        return found
    finally:
        reader.close()
