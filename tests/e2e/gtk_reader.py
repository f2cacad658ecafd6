"""Reads the showing windows of a running GTK program as its user meets them: the texts through the
accessibility tree (AT-SPI, on the session's accessibility bus), a box's icon from the screen's
pixels, and prints them as UTF-8 lines that the end-to-end tests compare byte for byte.

Usage: gtk_reader.py PID
  PID  the program's process id

Output, one window after another, the main windows before the message boxes, fields separated by
tabs (as window_reader.c prints them for the Windows build):
  window ROLE TITLE        a window that is no message box
  child ROLE TEXT          each control in it that shows a text, in the tree's order
  box NAME                 a message box (role "alert"), by its accessible name
  icon error|information|warning|question|none
  text TEXT                each label of the box that shows a text
  button TEXT              each of its buttons
A text's CR and LF are written \\r and \\n, a backslash \\\\, a tab \\t.
Exit code 0; 1 when no window of the program shows.
"""

import sys

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Atspi, Gdk, Gtk  # noqa: E402

ICONS = (
    ("dialog-error", "error"),
    ("dialog-information", "information"),
    ("dialog-warning", "warning"),
    ("dialog-question", "question"),
)


def escaped(text):
    return (
        text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t")
    )


def line(*fields):
    sys.stdout.write("\t".join(fields[:1] + tuple(escaped(f) for f in fields[1:])) + "\n")


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def descendants(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def shown_text(node):
    """The text a control shows: a label's text, a button's caption."""
    if node.get_role() == Atspi.Role.LABEL:
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    return node.get_name()


def icon_kind(image):
    """Which theme icon the image shows: its pixels on the screen against each icon's opaque
    pixels at the image's size."""
    extents = image.get_extents(Atspi.CoordType.SCREEN)
    if extents.width <= 0 or extents.height <= 0:
        return "none"
    shown = Gdk.pixbuf_get_from_window(
        Gdk.get_default_root_window(), extents.x, extents.y, extents.width, extents.height
    )
    if shown is None:
        return "unreadable"
    shown_pixels, shown_stride = shown.get_pixels(), shown.get_rowstride()
    step = shown.get_n_channels()
    theme = Gtk.IconTheme.get_default()
    size = min(extents.width, extents.height)
    for name, kind in ICONS:
        try:
            icon = theme.load_icon(name, size, Gtk.IconLookupFlags.FORCE_SIZE)
        except gi.repository.GLib.Error:
            continue
        if icon.get_width() != extents.width or icon.get_height() != extents.height:
            continue
        if not icon.get_has_alpha():
            continue
        pixels = icon.get_pixels()
        stride = icon.get_rowstride()
        opaque = same = 0
        for row in range(icon.get_height()):
            for col in range(icon.get_width()):
                at = row * stride + col * 4
                if pixels[at + 3] != 255:
                    continue
                opaque += 1
                seen = row * shown_stride + col * step
                same += pixels[at : at + 3] == shown_pixels[seen : seen + 3]
        if opaque > size * size // 8 and same == opaque:
            return kind
    return "other"


def put_window(window):
    if window.get_role() == Atspi.Role.ALERT:
        line("box", window.get_name())
        parts = [node for node in descendants(window) if showing(node)]
        images = [node for node in parts if node.get_role() == Atspi.Role.ICON]
        line("icon", icon_kind(images[0]) if images else "none")
        for node in parts:
            if node.get_role() == Atspi.Role.LABEL and shown_text(node):
                line("text", shown_text(node))
        for node in parts:
            if node.get_role() == Atspi.Role.PUSH_BUTTON:
                line("button", node.get_name())
        return
    line("window", window.get_role_name(), window.get_name())
    for node in descendants(window):
        if showing(node) and node.get_role() in (Atspi.Role.LABEL, Atspi.Role.PUSH_BUTTON):
            line("child", node.get_role_name(), shown_text(node))


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    windows = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None and showing(window):
                windows.append(window)
    windows.sort(key=lambda window: window.get_role() == Atspi.Role.ALERT)
    for window in windows:
        put_window(window)
    return 0 if windows else 1


if __name__ == "__main__":
    sys.exit(main())
