/** The codes whose meaning the operator is shown in the operator's own language. */
export type AppErrorCode =
  | 'zip.noEocd'
  | 'zip.corrupted'
  | 'zip.unsupportedCompression'
  | 'project.readFailed'
  | 'project.missingManifest'
  | 'project.corruptManifest'
  | 'project.wrongSignature'
  | 'project.futureVersion'
  | 'audio.cacheMiss';

export type AppErrorParams = Record<string, string>;

function messageOf(code: string, params: AppErrorParams): string {
  if (Object.keys(params).length === 0) return code;
  try {
    return `${code} ${JSON.stringify(params)}`;
  } catch {
    // Params are texts by contract; a caller that broke it must still get an error, not a throw.
    return code;
  }
}

/**
 * A failure with a fixed meaning: a dotted code and the named texts its message needs.
 * The message (code, then the params as compact JSON) is what logs show; the operator
 * sees the language table's text for the code instead.
 */
export class AppError extends Error {
  override readonly name = 'AppError';
  readonly code: AppErrorCode | (string & {});
  readonly params: AppErrorParams;
  /** The failure that caused this one; for diagnosis only, never shown. */
  readonly source: unknown;

  constructor(code: AppErrorCode | (string & {}), params?: AppErrorParams | null, source?: unknown) {
    const ownParams: AppErrorParams = { ...(params ?? {}) };
    super(messageOf(code, ownParams));
    this.code = code;
    this.params = ownParams;
    this.source = source;
  }
}
