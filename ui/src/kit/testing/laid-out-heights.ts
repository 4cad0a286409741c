/** Each element's height as laid out, also one a list skips for being off screen. */
export function laidOutHeights(elements: readonly HTMLElement[]): number[] {
  return elements.map((element) => {
    element.style.contentVisibility = 'visible';
    const height = element.getBoundingClientRect().height;
    element.style.contentVisibility = '';
    return height;
  });
}
