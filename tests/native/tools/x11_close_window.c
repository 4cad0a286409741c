/* Asks every top-level window whose title is argv[1] to close, as a window manager's
 * close button does: a WM_DELETE_WINDOW client message. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static int close_matching(Display* display, Window window, const char* title, Atom protocols, Atom delete_window) {
  int closed = 0;
  char* name = NULL;
  if (XFetchName(display, window, &name) && name) {
    if (strcmp(name, title) == 0) {
      XEvent event;
      memset(&event, 0, sizeof event);
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = (long)delete_window;
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, window, False, NoEventMask, &event);
      closed = 1;
    }
    XFree(name);
  }
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) closed += close_matching(display, children[i], title, protocols, delete_window);
    if (children) XFree(children);
  }
  return closed;
}

/* Windows may vanish while the tree is walked; that is not an error here. */
static int ignore_errors(Display* display, XErrorEvent* event) {
  (void)display;
  (void)event;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s TITLE\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  XSetErrorHandler(ignore_errors);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  int closed = close_matching(display, DefaultRootWindow(display), argv[1], protocols, delete_window);
  XCloseDisplay(display);
  return closed > 0 ? 0 : 1;
}
