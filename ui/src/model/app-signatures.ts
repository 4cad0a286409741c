/** The values of a document's `app` that a reader accepts; documents are written with the first. */
export const APP_SIGNATURES: readonly string[] = Object.freeze(['orvane']);
