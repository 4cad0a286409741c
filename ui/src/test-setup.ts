// happy-dom rejects an animation's `finished` promise when it is cancelled and nobody
// listens; swallow it so a cancelled animation is not reported as an unhandled error.
if (typeof Element !== 'undefined' && typeof Element.prototype.animate === 'function') {
  const animate = Element.prototype.animate;
  Element.prototype.animate = function (this: Element, ...args: Parameters<Element['animate']>) {
    const animation = animate.apply(this, args);
    animation.finished?.catch(() => {});
    return animation;
  };
}
