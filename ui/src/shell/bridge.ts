// The page's half of the command bridge. The native shell injects a message handler
// named "orvane" and a frozen marker object before any page script runs; everything
// here goes through those two and nothing else.

interface ShellMarker {
  readonly version: number;
  /** Set only when the shell runs its start-up benchmark. */
  readonly trace?: boolean;
  /** Set only when the shell runs the key-to-sound benchmark. */
  readonly audioTrace?: boolean;
}

interface ReplyingHandler {
  postMessage(message: string): Promise<unknown>;
}

/** Whole-file reads and writes, given to the page's own document by the shell's web process extension. */
interface FileChannel {
  read(path: string): Promise<Uint8Array>;
  /** One promise per path, in their order; throws for anything but a list of at most `MAX_READS_PER_MESSAGE` paths. */
  readMany?(paths: string[]): Promise<Uint8Array>[];
  write(path: string, bytes: Uint8Array): Promise<void>;
}

interface ShellWindow {
  __ORVANE_SHELL__?: ShellMarker;
  __orvaneFiles?: FileChannel;
  __orvaneShellReceiver?: ShellReceiver;
  webkit?: { messageHandlers?: Record<string, ReplyingHandler | undefined> };
}

/** What the native side calls to deliver application events and channel messages. */
interface ShellReceiver {
  event(name: string, payloadJson: string): void;
  channel(id: number, payloadJson: string): void;
}

type Reply = { ok: unknown } | { err: string };

const shellWindow = (): ShellWindow => globalThis as unknown as ShellWindow;

/** True when the page runs inside the desktop shell (never in the web demo). */
export function isShellPresent(): boolean {
  const w = shellWindow();
  return w.__ORVANE_SHELL__ !== undefined && typeof w.webkit?.messageHandlers?.orvane?.postMessage === 'function';
}

/** Error raised by the page's side of the bridge itself (no shell, a broken reply). */
export class BridgeUnavailableError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'BridgeUnavailableError';
  }
}

const channels = new Map<number, (payload: unknown) => void>();
const eventListeners = new Map<string, Set<(payload: unknown) => void>>();
let nextChannelId = 1;

function installReceiver(): void {
  const w = shellWindow();
  if (w.__orvaneShellReceiver) return;
  const receiver: ShellReceiver = {
    event(name, payloadJson) {
      const listeners = eventListeners.get(name);
      if (!listeners) return;
      const payload = parseOrNull(payloadJson);
      // A copy, so a listener that stops listening does not disturb this delivery.
      for (const listener of [...listeners]) {
        try {
          listener(payload);
        } catch (error) {
          console.error(`listener of "${name}" failed:`, error);
        }
      }
    },
    channel(id, payloadJson) {
      const onMessage = channels.get(id);
      if (!onMessage) return;
      try {
        onMessage(parseOrNull(payloadJson));
      } catch (error) {
        console.error('channel listener failed:', error);
      }
    },
  };
  Object.defineProperty(w, '__orvaneShellReceiver', { value: Object.freeze(receiver) });
}

function parseOrNull(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/**
 * A per-call channel: pass it among a command's arguments and the native side can
 * send it any number of messages while the command runs. Close it when done.
 */
export class Channel<T = unknown> {
  readonly id: number;

  constructor(onMessage: (payload: T) => void) {
    installReceiver();
    this.id = nextChannelId++;
    channels.set(this.id, onMessage as (payload: unknown) => void);
  }

  close(): void {
    channels.delete(this.id);
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}

/**
 * Calls a native command with JSON arguments. Resolves with its JSON answer; rejects
 * with the command's snake_case code string when it fails.
 */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = shellWindow().webkit?.messageHandlers?.orvane;
  if (!isShellPresent() || !handler) {
    throw new BridgeUnavailableError(`no desktop shell for "${command}"`);
  }
  installReceiver();
  const replyText = await handler.postMessage(JSON.stringify({ cmd: command, args }));
  const reply = (typeof replyText === 'string' ? parseOrNull(replyText) : replyText) as Reply | null;
  if (reply && typeof reply === 'object' && 'ok' in reply) return reply.ok as T;
  if (reply && typeof reply === 'object' && 'err' in reply && typeof reply.err === 'string') throw reply.err;
  throw new BridgeUnavailableError(`malformed reply to "${command}"`);
}

function fileChannel(command: string): FileChannel {
  const files = shellWindow().__orvaneFiles;
  if (!isShellPresent() || !files) throw new BridgeUnavailableError(`no desktop shell for "${command}"`);
  return files;
}

// The shell holds a bounded number of unfinished writes per page; the page keeps well
// below it, so a burst of writes (a folder of tracks going into the cache) waits here.
const MAX_WRITES_AT_ONCE = 8;
let writesUnderWay = 0;
const waitingWrites: Array<() => void> = [];

// Reads asked for within one task go to the shell together, up to as many as it opens for
// one message: a show's hundreds of cached tracks took a round trip each. The native limit
// is kMaxReadsPerMessage in src/shell/file_channel_protocol.h; the two must agree.
const MAX_READS_PER_MESSAGE = 32;
type WaitingRead = { path: string; resolve: (bytes: Uint8Array) => void; reject: (error: unknown) => void };
let waitingReads: WaitingRead[] = [];

function sendWaitingReads(files: FileChannel): void {
  const reads = waitingReads;
  waitingReads = [];
  if (reads.length === 0) return;
  let answers: Promise<Uint8Array>[];
  try {
    answers = files.readMany!(reads.map((read) => read.path));
  } catch (error) {
    for (const read of reads) read.reject(error);
    return;
  }
  reads.forEach((read, index) => answers[index].then(read.resolve, read.reject));
}

/**
 * Reads a whole file as raw bytes, straight from the disk into the page's memory. Rejects
 * with the shell's error text (a refusal of the grants included: "forbidden: …").
 */
export async function readWholeFile(path: string): Promise<Uint8Array> {
  const files = fileChannel('fs:read_file');
  if (!files.readMany) return files.read(path);
  return new Promise<Uint8Array>((resolve, reject) => {
    waitingReads.push({ path, resolve, reject });
    if (waitingReads.length >= MAX_READS_PER_MESSAGE) sendWaitingReads(files);
    else if (waitingReads.length === 1) setTimeout(() => sendWaitingReads(files), 0);
  });
}

/** Replaces a whole file with `bytes`, atomically; rejects as `readWholeFile` does. */
export async function writeWholeFile(path: string, bytes: Uint8Array): Promise<void> {
  const files = fileChannel('fs:write_file');
  if (writesUnderWay >= MAX_WRITES_AT_ONCE) await new Promise<void>((go) => waitingWrites.push(go));
  writesUnderWay++;
  try {
    await files.write(path, bytes);
  } finally {
    writesUnderWay--;
    waitingWrites.shift()?.();
  }
}

/** Listens to an application event; answers the function that stops listening. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  installReceiver();
  let listeners = eventListeners.get(event);
  if (!listeners) {
    listeners = new Set();
    eventListeners.set(event, listeners);
  }
  const entry = handler as (payload: unknown) => void;
  listeners.add(entry);
  return () => {
    listeners.delete(entry);
  };
}

/**
 * Tells the shell's start-up benchmark that the page reached `mark`. Outside a benchmark
 * run the shell offers no such command and nothing is sent.
 */
export function traceMark(mark: string): void {
  if (!isShellPresent() || shellWindow().__ORVANE_SHELL__?.trace !== true) return;
  invoke('trace_mark', { mark }).catch(() => {});
}

/** Whether the shell runs the key-to-sound benchmark, which takes the page's audio records. */
export function audioTraceRequested(): boolean {
  return isShellPresent() && shellWindow().__ORVANE_SHELL__?.audioTrace === true;
}

/** One audio record for the key-to-sound benchmark's log. */
export function traceAudio(record: Record<string, unknown>): void {
  invoke('trace_audio', { record }).catch(() => {});
}
