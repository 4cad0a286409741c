/** The faces the first screen's text is drawn in: the start screen's, and the work screen's but its times. */
export const FIRST_SCREEN_FACES = [
  '600 1em "Bricolage Grotesque"',
  '400 1em "IBM Plex Sans"',
  '500 1em "IBM Plex Sans"',
  '600 1em "IBM Plex Sans"',
  '700 1em "IBM Plex Sans"',
] as const;

/**
 * Asks for the first screen's faces as the page's script starts. Found only by the first
 * layout, they came in during the first paint, which then held every answer the page was
 * waiting for: at a launch that opens a project, its file and tracks by 40-60 ms.
 */
export function loadFirstScreenFonts(fonts: Pick<FontFaceSet, 'load'> | undefined = globalThis.document?.fonts): void {
  if (!fonts) return;
  // A face that fails to load leaves its text in the fallback, as it would have anyway.
  for (const face of FIRST_SCREEN_FACES) fonts.load(face).catch(() => {});
}
