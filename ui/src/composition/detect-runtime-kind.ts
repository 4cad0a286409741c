import type { RuntimeKind } from '../model/runtime-kind';

/** Where the front end runs: inside the desktop shell, else a development server, else the web demo. */
export function detectRuntimeKind({ insideShell, devServer }: { insideShell: boolean; devServer: boolean }): RuntimeKind {
  if (insideShell) return 'desktop';
  return devServer ? 'dev-browser' : 'demo';
}
