/** A failure as log contexts quote it: for an error object its name, a colon, a blank and its message. */
export function errorText(failure: unknown): string {
  try {
    return String(failure);
  } catch {
    // A value without any text form (an object with a null prototype, say).
    return Object.prototype.toString.call(failure);
  }
}
