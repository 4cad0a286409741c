/** Waits for the page's web fonts: one that arrives late moves what a test has just measured. */
export async function fontsLoaded(): Promise<void> {
  document.body.getBoundingClientRect(); // a layout starts the loads that `ready` waits for
  await document.fonts.ready;
}
