import { describe, expect, it } from 'vitest';
import './style.css';

function mount(html: string): HTMLElement {
  const host = document.createElement('div');
  host.innerHTML = html;
  document.body.append(host);
  return host;
}

describe('on a touch screen', () => {
  it('is where touch rules apply: no hover and a coarse pointer', () => {
    expect(matchMedia('(hover: none) and (pointer: coarse)').matches).toBe(true);
  });

  it('hides the cue keys, keeps the name in its column and grows the touch targets', () => {
    const host = mount(`
      <ol><li class="cue-item"><span class="cue-handle">⠿</span><span class="cue-index">1</span>
        <span class="cue-key">1</span><span class="cue-name">Abertura</span><span class="cue-actions"></span></li></ol>
      <div class="trim-track"><div class="trim-handle" style="left: 50%"></div></div>
      <button class="add-btn">+</button><button class="preview-btn"></button>`);
    const style = (selector: string) => getComputedStyle(host.querySelector(selector)!);
    expect(style('.cue-key').display).toBe('none');
    expect(style('.cue-name').gridColumnStart).toBe('4');
    expect([style('.trim-handle').width, style('.trim-track').height]).toEqual(['22px', '26px']);
    const track = host.querySelector('.trim-track')!.getBoundingClientRect();
    const handle = host.querySelector('.trim-handle')!.getBoundingClientRect();
    expect(handle.left + handle.width / 2).toBeCloseTo(track.left + track.width / 2, 0);
    expect([style('.add-btn').width, style('.add-btn').fontSize]).toEqual(['34px', '18px']);
    expect([style('.preview-btn').height, style('.preview-btn').fontSize]).toEqual(['34px', '15px']);
    host.remove();
  });

  it('moves the tour spotlight without transition when less motion is preferred', () => {
    expect(matchMedia('(prefers-reduced-motion: reduce)').matches).toBe(true);
    const host = mount('<div class="tour-spotlight"></div>');
    expect(getComputedStyle(host.firstElementChild!).transitionProperty).toBe('none');
    host.remove();
  });
});
