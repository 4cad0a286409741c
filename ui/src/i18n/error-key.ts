/** The language-table key of an application error's code. */
export function errorKey(code: string): string {
  return `errors.${code}`;
}
