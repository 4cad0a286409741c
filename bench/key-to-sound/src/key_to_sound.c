/* key_to_sound: time from a key press to the first sound at the sound server.
 *
 * One process, one clock (CLOCK_MONOTONIC) for everything:
 *   - the monitor of the sink is recorded for the whole run;
 *   - a reference stream of our own stays open on the sink, fed with silence;
 *   - each trial sends the key through XTEST at t0, then writes a 1 ms click on the RIGHT
 *     channel of the reference stream and asks the server for fresh timing, which says when
 *     that click plays on the sink's clock.
 * The measured program plays mono (L == R), so in the one recording
 *     its sound    = first frame with |L|     above the threshold  (frame P)
 *     the click    = first frame with |R - L| above the threshold  (frame R)
 *     latency      = play time of the click + (P - R) / rate - t0
 * Per trial: PREFIX.tsv; the summary goes to stdout.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <getopt.h>
#include <math.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <pulse/pulseaudio.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#define CH 2
// A frame is two 16-bit samples, 4 bytes; dividing a byte count by this gives frames.
#define BPF (CH * 2)

/* Per recorded frame only what the analysis asks: above the threshold on L, on R - L, L != R. */
enum { LOUD_L = 1, LOUD_DIFF = 2, L_NE_R = 4 };

// Filled in stages: write_click sets the first two fields, on_timing the server's figures from the
// loop thread, and click_play_time derives plays_at after the run. The callback keeps a pointer to
// it, so it must not move meanwhile.
typedef struct {
  int64_t written_at, bytes_before;          /* our byte count when the click was written */
  int timed;                                 /* fresh timing info arrived */
  // server_at is in CLOCK_MONOTONIC us, the indexes are stream bytes, and bytes_at_timing is our
  // own count at the moment the indexes were read.
  int64_t server_at, read_index, write_index, sink_usec, bytes_at_timing;
  double plays_at;                           /* CLOCK_MONOTONIC us of the click's first frame, NAN if unknown */
} click_t;

// Both frame numbers index the one recording; the analysis sets them to -1 first, which stays when
// nothing is found.
typedef struct {
  int64_t t0, t0_real, synced;               /* before the press (mono, real), after XSync (mono) */
  click_t ref;
  long ref_frame, sound_frame;
} trial_t;

// One reading per record callback: at this time this many frames had been stored, the newest of
// them latency us old.
typedef struct { int64_t at, frames, latency; } record_timing_t;

// Only a default: sink_info replaces it before either stream is created.
static int rate = 48000;
static pa_threaded_mainloop *loop;
static pa_context *context;
static pa_stream *record, *reference;
// One byte per recorded frame, so an index here is a frame number and stands for a point in time.
static uint8_t *flags;
static size_t frames, flags_cap;
static int threshold;
static FILE *wav;
static record_timing_t *rtiming;
static size_t n_rtiming, rtiming_cap;
// Changed only by the loop thread or under the loop lock, and by each write, so it can be matched
// with the server's write index.
static int64_t written;                      /* bytes written to the reference stream */
static int underflows, overflows;

static int64_t mono_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static int64_t real_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

/* CLOCK_REALTIME - CLOCK_MONOTONIC, read between two monotonic reads. */
static int64_t real_minus_mono(void) {
  // Taking the midpoint halves the error of a slow read: a = 100, r = 5103, b = 106 gives 5103 -
  // 103 = 5000.
  int64_t a = mono_us(), r = real_us(), b = mono_us();
  return r - (a + b) / 2;
}

// The deadline is absolute, so resuming after a signal does not lengthen the wait, and a time
// already past returns at once.
static void sleep_until(int64_t t) {
  struct timespec ts = {(time_t)(t / 1000000), (long)(t % 1000000) * 1000};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) == EINTR) {
  }
}

static void die(const char *message) {
  fprintf(stderr, "key_to_sound: %s\n", message);
  exit(2);
}

// Capacities count elements, not bytes, and double from 4096: a need of 5000 gives 8192. The block
// may move, so callers must store the result; failure ends the program.
static void *grow(void *p, size_t *cap, size_t need, size_t size) {
  if (need <= *cap) return p;
  size_t next = *cap ? *cap : 4096;
  while (next < need) next *= 2;
  void *q = realloc(p, next * size);
  if (!q) die("out of memory");
  *cap = next;
  return q;
}

// Wakes main, which waits with the loop lock held and then checks the state again itself, so an
// extra signal does no harm.
static void signal_loop(void) { pa_threaded_mainloop_signal(loop, 0); }
static void context_state(pa_context *c, void *u) { (void)c; (void)u; signal_loop(); }
static void stream_state(pa_stream *s, void *u) { (void)s; (void)u; signal_loop(); }
static void on_underflow(pa_stream *s, void *u) { (void)s; (void)u; underflows++; }
static void on_overflow(pa_stream *s, void *u) { (void)s; (void)u; overflows++; }

// Runs once for the sink and again with eol set. An unknown sink brings only an error call, which
// leaves the default rate.
static void sink_info(pa_context *c, const pa_sink_info *info, int eol, void *u) {
  (void)c; (void)u;
  if (!eol && info) rate = (int)info->sample_spec.rate;
  signal_loop();
}

// INT64_MIN means no timing has arrived yet. The sign comes separately, as a stream recording a
// monitor can have a negative latency.
static int64_t stream_latency(pa_stream *s) {
  pa_usec_t l = 0;
  int negative = 0;
  if (pa_stream_get_latency(s, &l, &negative) < 0) return INT64_MIN;
  return negative ? -(int64_t)l : (int64_t)l;
}

static void on_record(pa_stream *s, size_t n, void *u) {
  (void)n; (void)u;
  const void *data;
  size_t len;
  while (pa_stream_readable_size(s) > 0) {
    // A length of 0 means the buffer is empty, and then nothing may be dropped.
    if (pa_stream_peek(s, &data, &len) < 0 || len == 0) break;
    size_t count = len / BPF;
    flags = grow(flags, &flags_cap, frames + count, 1);
    const int16_t *x = data;
    for (size_t i = 0; i < count; i++) {
      // A null pointer with a length is a hole in the recording. It counts as silence, since
      // skipping it would shift all later frames in time.
      int l = data ? x[2 * i] : 0, r = data ? x[2 * i + 1] : 0;
      // With a threshold of 328, the click (L 0, R 8192) gives LOUD_DIFF and L_NE_R, while a mono
      // sample of 8192 gives LOUD_L alone. This is how the two are told apart in one recording.
      flags[frames + i] = (uint8_t)((abs(l) > threshold ? LOUD_L : 0) | (abs(r - l) > threshold ? LOUD_DIFF : 0) |
                                    (l != r ? L_NE_R : 0));
    }
    if (wav) {
      if (data) {
        fwrite(data, BPF, count, wav);
      } else {
        static const int16_t zero[2 * 256];
        // A hole is written in blocks of 256 frames, so 600 frames become 256, 256 and 88, and the
        // file stays as long as the flags.
        for (size_t k = 0; k < count; k += 256) fwrite(zero, BPF, count - k < 256 ? count - k : 256, wav);
      }
    }
    frames += count;
    pa_stream_drop(s);
  }
  // Read after the buffer has been emptied, so the latency belongs to the last frame counted in
  // frames.
  int64_t latency = stream_latency(s);
  if (latency == INT64_MIN) return;
  rtiming = grow(rtiming, &rtiming_cap, n_rtiming + 1, sizeof *rtiming);
  rtiming[n_rtiming++] = (record_timing_t){mono_us(), (int64_t)frames, latency};
}

/* The reference stream plays silence between the clicks. */
static void on_writable(pa_stream *s, size_t n, void *u) {
  (void)u;
  static const int16_t zero[1024 * CH];
  while (n > 0) {
    size_t k = n < sizeof zero ? n : sizeof zero;
    pa_stream_write(s, zero, k, NULL, 0, PA_SEEK_RELATIVE);
    written += (int64_t)k;
    n -= k;
  }
}

// Runs on the loop thread. Any early return leaves timed at 0, and the click then has no play time
// of its own.
static void on_timing(pa_stream *s, int success, void *u) {
  click_t *c = u;
  const pa_timing_info *ti = pa_stream_get_timing_info(s);
  if (!success || !ti || !ti->synchronized_clocks) return;
  c->timed = 1;
  // The server stamps its timing with wall-clock time, hence the shift to the monotonic clock and
  // the demand for synchronized clocks.
  c->server_at = (int64_t)ti->timestamp.tv_sec * 1000000 + ti->timestamp.tv_usec - real_minus_mono();
  c->read_index = ti->read_index;
  c->write_index = ti->write_index;
  c->sink_usec = (int64_t)ti->sink_usec;
  // Taken together with write_index, this gives the offset between our byte count and the
  // server's.
  c->bytes_at_timing = written;
}

static void write_click(click_t *c) {
  // One millisecond: 48 frames at 48000 Hz.
  int n = rate / 1000;
  int16_t *b = calloc((size_t)n * CH, sizeof *b);
  if (!b) die("out of memory");
  // Only the right channel is set; calloc left L at zero, so the click can't pass for the
  // program's sound.
  for (int i = 0; i < n; i++) b[2 * i + 1] = 8192;
  // The lock keeps on_writable from slipping silence in between reading the byte count and writing
  // the click, which would make bytes_before wrong.
  pa_threaded_mainloop_lock(loop);
  c->written_at = mono_us();
  c->bytes_before = written;
  pa_stream_write(reference, b, (size_t)n * BPF, NULL, 0, PA_SEEK_RELATIVE);
  written += (int64_t)n * BPF;
  pa_operation *op = pa_stream_update_timing_info(reference, on_timing, c);
  // This gives up only our reference; the request goes on and on_timing still gets its answer.
  if (op) pa_operation_unref(op);
  pa_threaded_mainloop_unlock(loop);
  // With no free callback given, pa_stream_write has copied the samples.
  free(b);
}

/* At server time server_at the sink plays stream byte read_index - sink_usec * rate. */
static void click_play_time(click_t *c) {
  c->plays_at = NAN;
  if (!c->timed) return;
  // Moves the click's position from our count to the server's. With bytes_before 40000,
  // write_index 41000 and 41192 bytes written, the click starts at server byte 39808.
  int64_t at = c->bytes_before + (c->write_index - c->bytes_at_timing);
  // If read_index is 38848, those 960 bytes are 240 frames, or 5000 us at 48000 Hz. With 10000 us
  // still queued in the sink, the click plays 15000 us after server_at.
  c->plays_at = (double)c->server_at + (double)(at - c->read_index) / BPF * 1e6 / rate + (double)c->sink_usec;
}

static int compare(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return x < y ? -1 : x > y;
}

/* Linear interpolation between ranks, as the report's percentiles. */
static double percentile(const double *v, int n, double p) {
  if (n <= 0) return NAN;
  double *w = malloc((size_t)n * sizeof *w);
  if (!w) die("out of memory");
  // Sorts a copy, because the caller's array stays in trial order.
  memcpy(w, v, (size_t)n * sizeof *w);
  qsort(w, (size_t)n, sizeof *w, compare);
  // For 10, 20, 30, 40 and p = 50 the rank is 1.5, so the result is halfway from 20 to 30: 25. At
  // p = 100 there is no next value and the last one is taken.
  double x = p / 100.0 * (n - 1);
  int i = (int)x;
  double r = i + 1 < n ? w[i] + (w[i + 1] - w[i]) * (x - i) : w[i];
  free(w);
  return r;
}

static void summary(const char *name, const double *v, int n) {
  if (n == 0) {
    printf("%-10s n=0\n", name);
    return;
  }
  printf("%-10s n=%-4d median=%7.2f  p90=%7.2f  p99=%7.2f  min=%7.2f  max=%7.2f  (ms)\n", name, n, percentile(v, n, 50),
         percentile(v, n, 90), percentile(v, n, 99), percentile(v, n, 0), percentile(v, n, 100));
}

/* y = a + b x, least squares. */
static void fit(const double *x, const double *y, int n, double *a, double *b) {
  double mx = 0, my = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < n; i++) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  for (int i = 0; i < n; i++) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  *b = sxx > 0 ? sxy / sxx : 1e6 / rate;
  *a = my - *b * mx;
}

// Writes 44 bytes: the RIFF size counts the 36 header bytes after itself plus the samples. It has
// the same length on each call, so it can be written over in place.
static void wav_header(FILE *f, uint32_t data_bytes) {
  uint32_t u32;
  uint16_t u16;
  fwrite("RIFF", 1, 4, f);
  u32 = 36 + data_bytes; fwrite(&u32, 4, 1, f);
  fwrite("WAVEfmt ", 1, 8, f);
  u32 = 16; fwrite(&u32, 4, 1, f);
  u16 = 1; fwrite(&u16, 2, 1, f);
  u16 = CH; fwrite(&u16, 2, 1, f);
  u32 = (uint32_t)rate; fwrite(&u32, 4, 1, f);
  u32 = (uint32_t)rate * BPF; fwrite(&u32, 4, 1, f);
  u16 = BPF; fwrite(&u16, 2, 1, f);
  u16 = 16; fwrite(&u16, 2, 1, f);
  fwrite("data", 1, 4, f);
  fwrite(&data_bytes, 4, 1, f);
}

static void usage(void) {
  fprintf(stderr,
          "usage: key_to_sound [options]\n"
          "  -n N       presses (20)                 -i MS   between presses (1500)\n"
          "  -j MS      random extra wait per press, 0..MS (200)\n"
          "  -k KEYSYM  key (space)                  -w WID  window to focus first\n"
          "  -m MODE    xtest (default) | none (no key: records only)\n"
          "  -T MS      length of the sound played per press, for the audio missing from it (500)\n"
          "  -r MS      reference stream's requested latency (20)   -R PRIO  SCHED_FIFO priority, 0 = off (10)\n"
          "  -t DBFS    onset threshold (-40)        -d SINK  sink (bench)\n"
          "  -L MS      settle before the first press (3000)       -o PREFIX  output prefix (key-to-sound)\n"
          "  -W         also write PREFIX.wav, the whole recording\n");
  exit(2);
}

int main(int argc, char **argv) {
  // Times are in milliseconds; the defaults are repeated in the usage text and must be changed in
  // both places.
  int n = 20, interval = 1500, jitter = 200, ref_ms = 20, settle = 3000, priority = 10, sound_ms = 500, keep_wav = 0;
  double threshold_db = -40;
  const char *key = "space", *mode = "xtest", *sink = "bench", *out = "key-to-sound";
  long window = 0;
  for (int o; (o = getopt(argc, argv, "n:i:j:k:w:m:T:r:R:t:d:L:o:Wh")) != -1;) {
    switch (o) {
      case 'n': n = atoi(optarg); break;
      case 'i': interval = atoi(optarg); break;
      case 'j': jitter = atoi(optarg); break;
      case 'k': key = optarg; break;
      // Base 0 also takes the hexadecimal form, such as 0x1400003.
      case 'w': window = strtol(optarg, NULL, 0); break;
      case 'm': mode = optarg; break;
      case 'T': sound_ms = atoi(optarg); break;
      case 'r': ref_ms = atoi(optarg); break;
      case 'R': priority = atoi(optarg); break;
      case 't': threshold_db = atof(optarg); break;
      case 'd': sink = optarg; break;
      case 'L': settle = atoi(optarg); break;
      case 'o': out = optarg; break;
      case 'W': keep_wav = 1; break;
      default: usage();
    }
  }
  // The search for a sound covers interval - 150 ms after the key, so the shortest interval, 200,
  // still leaves 50 ms.
  if (n < 1 || interval < 200 || jitter < 0 || ref_ms < 1) usage();
  const int press_keys = strcmp(mode, "none") != 0;
  if (press_keys && strcmp(mode, "xtest") != 0) usage();
  // dBFS to a sample value: -40 gives 32768 * 0.01 = 327.68, rounded to 328.
  threshold = (int)lrint(32768.0 * pow(10, threshold_db / 20));
  trial_t *trials = calloc((size_t)n, sizeof *trials);
  if (!trials) die("out of memory");

  Display *display = NULL;
  KeyCode keycode = 0;
  if (press_keys) {
    if (!(display = XOpenDisplay(NULL))) die("cannot open the display");
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) die("the display has no XTEST");
    KeySym sym = XStringToKeysym(key);
    // A keysym can be known by name and yet have no key on this keyboard; the keycode is then 0.
    if (sym == NoSymbol || !(keycode = XKeysymToKeycode(display, sym))) die("unknown key");
    if (window) {
      // No window manager under Xvfb: the pointer and the focus go to the window.
      XWindowAttributes wa;
      if (!XGetWindowAttributes(display, (Window)window, &wa)) die("no such window");
      XRaiseWindow(display, (Window)window);
      XWarpPointer(display, None, (Window)window, 0, 0, 0, 0, wa.width / 2, wa.height / 2);
      XSetInputFocus(display, (Window)window, RevertToPointerRoot, CurrentTime);
      // Makes the server carry out the focus change before any key is sent.
      XSync(display, False);
    }
  }
  if (priority > 0) {
    // The sound server's threads run at a real-time priority; ours are made below and inherit it.
    struct sched_param sp = {.sched_priority = priority};
    // Without the privilege the run goes on at normal priority, after a warning.
    if (sched_setscheduler(0, SCHED_FIFO, &sp) < 0) fprintf(stderr, "key_to_sound: no SCHED_FIFO (%s)\n", strerror(errno));
  }
  char path[4096];
  if (keep_wav) {
    snprintf(path, sizeof path, "%s.wav", out);
    if (!(wav = fopen(path, "wb"))) die("cannot write PREFIX.wav");
    // A placeholder that reserves the space: neither the length nor the sink's rate is known yet.
    wav_header(wav, 0);
  }

  loop = pa_threaded_mainloop_new();
  context = pa_context_new(pa_threaded_mainloop_get_api(loop), "key_to_sound");
  pa_context_set_state_callback(context, context_state, NULL);
  if (pa_context_connect(context, NULL, PA_CONTEXT_NOFLAGS, NULL) < 0) die("cannot connect to the sound server");
  // Taken before the thread starts, so no callback runs until the wait below releases the lock and
  // no state change is missed.
  pa_threaded_mainloop_lock(loop);
  pa_threaded_mainloop_start(loop);
  while (pa_context_get_state(context) != PA_CONTEXT_READY) {
    // A failed or ended context never becomes ready, so without this test the wait would not end.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) die("the sound server refused the connection");
    pa_threaded_mainloop_wait(loop);
  }
  // Both streams at the sink's own rate, so the server resamples neither.
  pa_operation *op = pa_context_get_sink_info_by_name(context, sink, sink_info, NULL);
  while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
  if (op) pa_operation_unref(op);
  pa_sample_spec format = {PA_SAMPLE_S16LE, (uint32_t)rate, CH};
  // The first flag makes the requested latency cover the sink too; the others keep the timing
  // updated and interpolated between updates, which stream_latency relies on.
  pa_stream_flags_t stream_flags = PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE;
  char monitor[256];
  snprintf(monitor, sizeof monitor, "%s.monitor", sink);
  record = pa_stream_new(context, "key_to_sound record", &format, NULL);
  pa_stream_set_state_callback(record, stream_state, NULL);
  pa_stream_set_read_callback(record, on_record, NULL);
  pa_stream_set_overflow_callback(record, on_overflow, NULL);
  // The server chooses where -1 stands. Fragments of 2 ms, 384 bytes at 48000 Hz, make on_record
  // run often and collect many timing readings.
  pa_buffer_attr ra = {(uint32_t)-1, (uint32_t)-1, (uint32_t)-1, (uint32_t)-1, (uint32_t)pa_usec_to_bytes(2000, &format)};
  if (pa_stream_connect_record(record, monitor, &ra, stream_flags) < 0) die("cannot record the sink's monitor");
  // The target length is the requested latency, 3840 bytes for 20 ms at 48000 Hz, and the server
  // asks for more in steps of at least 1 ms.
  pa_buffer_attr pa = {(uint32_t)-1, (uint32_t)pa_usec_to_bytes((pa_usec_t)ref_ms * 1000, &format), (uint32_t)-1,
                       (uint32_t)pa_usec_to_bytes(1000, &format), (uint32_t)-1};
  reference = pa_stream_new(context, "key_to_sound reference", &format, NULL);
  pa_stream_set_state_callback(reference, stream_state, NULL);
  pa_stream_set_write_callback(reference, on_writable, NULL);
  pa_stream_set_underflow_callback(reference, on_underflow, NULL);
  if (pa_stream_connect_playback(reference, sink, &pa, stream_flags, NULL, NULL) < 0) die("cannot play on the sink");
  while (pa_stream_get_state(record) != PA_STREAM_READY || pa_stream_get_state(reference) != PA_STREAM_READY) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(record)) || !PA_STREAM_IS_GOOD(pa_stream_get_state(reference)))
      die("a stream failed (is there a sink of that name?)");
    pa_threaded_mainloop_wait(loop);
  }
  // The server may grant other sizes than requested, so the ones in force are printed.
  const pa_buffer_attr *ba = pa_stream_get_buffer_attr(reference);
  fprintf(stderr, "key_to_sound: sink %s at %d Hz; reference tlength %.1f ms, minreq %.1f ms; threshold %d (%.0f dBFS)\n", sink,
          rate, pa_bytes_to_usec(ba->tlength, &format) / 1000.0, pa_bytes_to_usec(ba->minreq, &format) / 1000.0, threshold,
          threshold_db);
  pa_threaded_mainloop_unlock(loop);

  // An idle null sink runs at a long latency; wait until it has settled for our streams.
  usleep((useconds_t)settle * 1000);
  // Needs 20 good readings in a row, 5 ms apart; a bad one starts the count again. The number of
  // tries is bounded, so the run starts even if the latency never settles.
  for (int steady = 0, tries = 0; steady < 20 && tries < 2000; tries++) {
    pa_threaded_mainloop_lock(loop);
    int64_t l = stream_latency(reference);
    pa_threaded_mainloop_unlock(loop);
    // With ref_ms at 20 the upper bound is 80000 us. A missing reading, INT64_MIN, fails the lower
    // bound.
    steady = l > 200 && l < 3 * ref_ms * 1000 + 20000 ? steady + 1 : 0;
    usleep(5000);
  }
  // Underflows while settling are subtracted from the reported number.
  const int underflows_before = underflows;

  srand((unsigned)getpid());
  const int64_t start = mono_us() + 200000;
  for (int i = 0; i < n; i++) {
    trial_t *t = &trials[i];
    // Each slot is counted from start, so jitter and delays don't add up: press 3 at the defaults
    // falls 4500 to 4700 ms after start.
    sleep_until(start + (int64_t)i * interval * 1000 + (jitter ? rand() % (jitter * 1000) : 0));
    // The wall clock is read first, so that nothing but t0 itself stands right before the press.
    t->t0_real = real_us();
    t->t0 = mono_us();
    if (press_keys) {
      XTestFakeKeyEvent(display, keycode, True, CurrentTime);
      // Returns once the X server has processed the press; synced - t0 shows how long that took.
      XSync(display, False);
    }
    t->synced = mono_us();
    // Written in every mode, so a run without keys still has its clicks.
    write_click(&t->ref);
    if (press_keys) {
      // Holds the key down for 40 ms before releasing it.
      usleep(40000);
      XTestFakeKeyEvent(display, keycode, False, CurrentTime);
      XSync(display, False);
    }
  }
  // Lets the last interval pass in full, and 300 ms more, so that the last sound is in the
  // recording.
  sleep_until(start + (int64_t)n * interval * 1000 + 300000);
  pa_threaded_mainloop_lock(loop);
  // No more frames may be added from here on, as the analysis reads the arrays without the lock.
  pa_stream_set_read_callback(record, NULL, NULL);
  pa_stream_disconnect(record);
  pa_stream_disconnect(reference);
  pa_threaded_mainloop_unlock(loop);
  // Waits for the loop thread to end, so it must be called with the lock released.
  pa_threaded_mainloop_stop(loop);
  if (wav) {
    fseek(wav, 0, SEEK_SET);
    // Now the length and the sink's rate are known, and the placeholder is overwritten.
    wav_header(wav, (uint32_t)(frames * BPF));
    fclose(wav);
  }

  // The record stream's clock: frame f was played at (at - latency) + (f - frames) / rate.
  double *x = malloc((n_rtiming + 1) * sizeof *x), *y = malloc((n_rtiming + 1) * sizeof *y);
  if (!x || !y) die("out of memory");
  int nx = 0;
  for (size_t k = 0; k < n_rtiming; k++) {
    // Readings from the settling time are left out, as the latency was still changing then.
    if (rtiming[k].at < start - 500000) continue;
    x[nx] = (double)rtiming[k].frames;
    y[nx] = (double)(rtiming[k].at - rtiming[k].latency);
    nx++;
  }
  double ra_, rb_;
  if (nx < 2) die("the recording has no timing");
  fit(x, y, nx, &ra_, &rb_);
  // The clicks: the first |R - L| above the threshold near where the record clock puts them.
  double *cx = calloc((size_t)n, sizeof *cx), *cy = calloc((size_t)n, sizeof *cy);
  if (!cx || !cy) die("out of memory");
  int nclicks = 0, found_clicks = 0;
  long from = 0;
  for (int i = 0; i < n; i++) {
    trial_t *t = &trials[i];
    click_play_time(&t->ref);
    t->ref_frame = t->sound_frame = -1;
    // Without server timing the guess is the time of writing plus the requested latency. Either
    // time is turned into a frame number by inverting the record clock.
    double expected = ((isnan(t->ref.plays_at) ? (double)t->ref.written_at + ref_ms * 1000 : t->ref.plays_at) - ra_) / rb_;
    // Looks from 100 ms before to 200 ms after: at 48000 Hz an expected frame 96000 gives 91200 to
    // 105600.
    long a = (long)expected - rate / 10, b = (long)expected + rate / 5;
    // Keeps a click from being found twice, and the index from going below 0.
    if (a < from) a = from;
    if (b > (long)frames) b = (long)frames;
    for (long f = a; f < b; f++) {
      if (flags[f] & LOUD_DIFF) {
        t->ref_frame = f;
        break;
      }
    }
    if (t->ref_frame < 0) continue;
    found_clicks++;
    // The next search starts 100 ms past this click, well beyond its 1 ms.
    from = t->ref_frame + rate / 10;
    // A click without a play time still counts as found, but gives the fit no point.
    if (!isnan(t->ref.plays_at)) {
      cx[nclicks] = (double)t->ref_frame;
      cy[nclicks] = t->ref.plays_at;
      nclicks++;
    }
  }
  double fa, fb;  // the sink's clock: t = fa + fb * frame
  // With fewer than three points the record stream's own clock serves instead.
  if (nclicks >= 3) {
    fit(cx, cy, nclicks, &fa, &fb);
  } else {
    fa = ra_;
    fb = rb_;
  }
  // At 50000 Hz a frame is nominally 20 us; a fitted 20.001 us gives +50 ppm.
  const double ppm = (fb / (1e6 / rate) - 1) * 1e6;

  snprintf(path, sizeof path, "%s.tsv", out);
  FILE *tsv = fopen(path, "w");
  if (!tsv) die("cannot write PREFIX.tsv (does its folder exist?)");
  fprintf(tsv, "trial\tt0_us\tt0_real_us\txsync_us\tref_frame\tsound_frame\tgap_ms\tlatency_ms\tlatency_fit_ms\theard_ms\tl_eq_r\tnote\n");
  double *latencies = calloc((size_t)n, sizeof *latencies), *missing = calloc((size_t)n, sizeof *missing);
  if (!latencies || !missing) die("out of memory");
  int heard = 0, silent = 0, unequal = 0;
  for (int i = 0; i < n; i++) {
    trial_t *t = &trials[i];
    // The fitted clock inverted: the frame that was playing when the key was sent.
    long key_frame = (long)((t->t0 - fa) / fb);
    long end = key_frame + (long)(interval - 150) * rate / 1000;
    if (end > (long)frames) end = (long)frames;
    const char *note = "";
    // Sound in the 50 ms before the key may be left over from earlier, so the row gets a note; the
    // trial still counts.
    for (long f = key_frame - rate / 20 > 0 ? key_frame - rate / 20 : 0; f < key_frame && f < (long)frames; f++) {
      if (flags[f] & LOUD_L) {
        note = "NOT_SILENT_BEFORE_KEY";
        break;
      }
    }
    // Only L is tested, so the click, which is on R, can't be taken for the sound.
    for (long f = key_frame > 0 ? key_frame : 0; f < end; f++) {
      if (flags[f] & LOUD_L) {
        t->sound_frame = f;
        break;
      }
    }
    if (t->sound_frame < 0) {
      // A silent trial gets a row with empty columns and stays out of the statistics, but it
      // changes the exit status.
      silent++;
      fprintf(tsv, "%d\t%lld\t%lld\t%lld\t%ld\t\t\t\t\t\t\tNO_SOUND\n", i, (long long)t->t0, (long long)t->t0_real,
              (long long)(t->synced - t->t0), t->ref_frame);
      continue;
    }
    // The fitted clock alone gives a latency even when the click was not found; the click's own
    // timing is preferred below.
    double by_fit = (fa + fb * t->sound_frame - t->t0) / 1000.0, latency = by_fit, gap = NAN;
    if (t->ref_frame >= 0) {
      // Negative when the sound came before the click. A sound 480 frames after it at 48000 Hz
      // gives 10 ms, and a click played 15 ms after t0 then makes the latency 25 ms.
      gap = (t->sound_frame - t->ref_frame) * fb / 1000.0;
      if (!isnan(t->ref.plays_at)) latency = (t->ref.plays_at - t->t0) / 1000.0 + gap;
    }
    // How much of the sound was heard: the last loud frame within its length (and a margin), past the click.
    long last = t->sound_frame, stop = t->sound_frame + (long)(sound_ms + 200) * rate / 1000;
    if (stop > end) stop = end;
    int l_eq_r = 1;
    for (long f = t->sound_frame; f < stop; f++) {
      // Keeps the last loud frame, so quiet stretches inside the sound count as heard.
      if (flags[f] & LOUD_L) last = f;
      // L and R differ during the click by design, so 2 ms from its start are excused; elsewhere a
      // difference means the program's sound was not mono.
      if ((flags[f] & L_NE_R) && (t->ref_frame < 0 || f < t->ref_frame || f > t->ref_frame + rate / 500)) l_eq_r = 0;
    }
    double heard_ms = (last + 1 - t->sound_frame) * 1000.0 / rate;
    unequal += !l_eq_r;
    // Negative when the sound lasted longer than sound_ms: 520 ms heard of 500 gives -20. It
    // shares its index with latencies, which moves on in the next line.
    missing[heard] = sound_ms - heard_ms;
    latencies[heard++] = latency;
    fprintf(tsv, "%d\t%lld\t%lld\t%lld\t%ld\t%ld\t%.3f\t%.3f\t%.3f\t%.1f\t%d\t%s\n", i, (long long)t->t0, (long long)t->t0_real,
            (long long)(t->synced - t->t0), t->ref_frame, t->sound_frame, gap, latency, by_fit, heard_ms, l_eq_r, note);
  }
  fclose(tsv);
  printf("# key_to_sound rate=%d key=%s presses=%d heard=%d no_sound=%d clicks=%d/%d (timed %d) interval=%dms thr=%.0fdBFS\n",
         rate, press_keys ? key : "none", n, heard, silent, found_clicks, n, nclicks, interval, threshold_db);
  printf("# sink clock against CLOCK_MONOTONIC %+.0f ppm; reference underflows during the presses %d; record overflows %d; "
         "presses with L != R %d\n",
         ppm, underflows - underflows_before, overflows, unequal);
  summary("latency", latencies, heard);
  summary("missing", missing, heard);
  // 1 means at least one trial without sound; 2 is kept for errors and wrong usage.
  return silent ? 1 : 0;
}
