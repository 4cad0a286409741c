/* launch_window: starts a command and times it until a viewable top-level window whose
 * title holds NAME is on the display (polled every 2 ms). Prints one line:
 *   pid=<command> launch_us=<t> mapped_us=<t> wid=<window> startup_ms=<ms>   (CLOCK_MONOTONIC)
 * It then stays, as the subreaper of the command's processes, until all of them have exited,
 * so helpers the command leaves behind are reaped too; it exits with the command's status.
 * `launch_window --now` prints CLOCK_MONOTONIC in microseconds.
 * usage: launch_window [-t SECONDS] NAME -- COMMAND [ARGS...]
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

static int64_t mono_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// Windows come and go while the tree is walked.
static int ignore_errors(Display *d, XErrorEvent *e) {
  (void)d; (void)e;
  return 0;
}

static int title_holds(Display *d, Window w, const char *name, Atom net_wm_name, Atom utf8) {
  char *title = NULL;
  if (XFetchName(d, w, &title) && title) {
    int found = strstr(title, name) != NULL;
    XFree(title);
    if (found) return 1;
  }
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *p = NULL;
  int found = 0;
  if (XGetWindowProperty(d, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after, &p) == Success && p) {
    found = strstr((char *)p, name) != NULL;
    XFree(p);
  }
  return found;
}

static Window find_window(Display *d, Window parent, const char *name, Atom net_wm_name, Atom utf8, int depth) {
  Window root, up, *children = NULL, found = 0;
  unsigned count = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; i++) {
    XWindowAttributes wa;
    if (!XGetWindowAttributes(d, children[i], &wa) || wa.map_state != IsViewable) continue;
    if (title_holds(d, children[i], name, net_wm_name, utf8)) found = children[i];
    else if (depth > 0) found = find_window(d, children[i], name, net_wm_name, utf8, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

int main(int argc, char **argv) {
  if (argc == 2 && !strcmp(argv[1], "--now")) {
    printf("%lld\n", (long long)mono_us());
    return 0;
  }
  int timeout = 60, a = 1;
  if (argc > 2 && !strcmp(argv[1], "-t")) {
    timeout = atoi(argv[2]);
    a = 3;
  }
  if (a + 2 >= argc || strcmp(argv[a + 1], "--") != 0) {
    fprintf(stderr, "usage: launch_window [-t SECONDS] NAME -- COMMAND [ARGS...]\n");
    return 2;
  }
  const char *name = argv[a];
  char **command = argv + a + 2;
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "launch_window: no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const int64_t launched = mono_us();
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 2;
  }
  if (pid == 0) {
    execvp(command[0], command);
    perror("exec");
    _exit(127);
  }
  Window w = 0;
  while (!(w = find_window(d, DefaultRootWindow(d), name, net_wm_name, utf8, 2))) {
    if (mono_us() - launched > timeout * 1000000LL) {
      printf("pid=%d launch_us=%lld mapped_us=TIMEOUT wid=0\n", pid, (long long)launched);
      break;
    }
    if (waitpid(pid, NULL, WNOHANG) == pid) {
      printf("pid=%d launch_us=%lld mapped_us=EXITED wid=0\n", pid, (long long)launched);
      return 1;
    }
    usleep(2000);
  }
  if (w) {
    const int64_t mapped = mono_us();
    printf("pid=%d launch_us=%lld mapped_us=%lld wid=0x%lx startup_ms=%.1f\n", pid, (long long)launched, (long long)mapped, w,
           (mapped - launched) / 1000.0);
  }
  fflush(stdout);
  XCloseDisplay(d);
  int status = 0, rc = 0;
  for (pid_t r; (r = wait(&status)) > 0 || errno == EINTR;) {
    if (r == pid) rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return rc;
}
