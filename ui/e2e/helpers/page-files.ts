import type { DesktopSession } from './desktop';

// Whole files through the shell's file channel, as the page's own code sends them: 200 and
// the file's text when it was read, 400 and the error's text when refused.

export interface FileAnswer {
  status: number;
  text: string;
  size: number;
}

export function readBinary(session: DesktopSession, path: string): Promise<FileAnswer> {
  return session.evaluate<FileAnswer>(`window.__orvaneFiles.read(${JSON.stringify(path)}).then(
    (bytes) => ({ status: 200, text: new TextDecoder().decode(bytes), size: bytes.length }),
    (error) => ({ status: 400, text: String(error), size: 0 }))`);
}

export function writeBinary(session: DesktopSession, path: string, text: string): Promise<FileAnswer> {
  return session.evaluate<FileAnswer>(`window.__orvaneFiles.write(${JSON.stringify(path)},
    new TextEncoder().encode(${JSON.stringify(text)})).then(
    () => ({ status: 200, text: '', size: 0 }),
    (error) => ({ status: 400, text: String(error), size: 0 }))`);
}
