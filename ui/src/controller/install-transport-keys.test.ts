import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installTransportKeys } from './install-transport-keys';

type Call = string;

let calls: Call[];
let remove: () => void;

beforeEach(() => {
  calls = [];
  document.body.innerHTML = `
    <input id="name" type="text">
    <input id="search" type="search">
    <input id="plain">
    <input id="number" type="number">
    <input id="decimal" type="text" inputmode="decimal">
    <input id="range" type="range">
    <input id="check" type="checkbox">
    <textarea id="note"></textarea>
    <select id="lang"><option>pt-BR</option><option>en</option></select>
    <button id="btn">b</button>`;
  remove = installTransportKeys({
    onSpace: () => calls.push('space'),
    onShiftSpace: () => calls.push('shift-space'),
    onEscape: () => calls.push('escape'),
    onCueKey: (i) => calls.push(`cue ${i}`),
  });
});

afterEach(() => {
  remove();
  (document.activeElement as HTMLElement | null)?.blur?.();
});

function press(init: KeyboardEventInit, on: Element | null = null): KeyboardEvent {
  if (on) (on as HTMLElement).focus();
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
}

const SPACE = { code: 'Space', key: ' ' };

describe('the transport keys', () => {
  it.each([
    ['Space', SPACE, 'space'],
    ['Shift+Space', { ...SPACE, shiftKey: true }, 'shift-space'],
    ['Escape', { key: 'Escape', code: 'Escape' }, 'escape'],
    ['"1"', { key: '1', code: 'Digit1' }, 'cue 0'],
    ['"0"', { key: '0', code: 'Digit0' }, 'cue 9'],
    ['"q"', { key: 'q', code: 'KeyQ' }, 'cue 10'],
    ['Shift+Q', { key: 'Q', code: 'KeyQ', shiftKey: true }, 'cue 10'],
    ['"p"', { key: 'p', code: 'KeyP' }, 'cue 19'],
  ])('%s with nothing focused runs its handler and prevents the default', (_, init, expected) => {
    const event = press(init);
    expect(calls).toEqual([expected]);
    expect(event.defaultPrevented).toBe(true);
  });

  it.each([
    ['Control+1', { key: '1', ctrlKey: true }],
    ['Alt+Space', { ...SPACE, altKey: true }],
    ['Meta+Escape', { key: 'Escape', metaKey: true }],
    ['"a"', { key: 'a' }],
    ['Shift+1 ("!")', { key: '!', shiftKey: true }],
  ])('%s does nothing and keeps its normal meaning', (_, init) => {
    const event = press(init);
    expect(calls).toEqual([]);
    expect(event.defaultPrevented).toBe(false);
  });

  it('repeats a held key at every repeat', () => {
    for (let i = 0; i < 3; i++) press({ ...SPACE, repeat: i > 0 });
    press({ key: '2', repeat: true });
    expect(calls).toEqual(['space', 'space', 'space', 'cue 1']);
  });
});

describe('keys in form fields', () => {
  it.each(['name', 'search', 'plain', 'note'])('Space and "q" type in the text entry #%s', (id) => {
    const field = document.getElementById(id)!;
    const space = press(SPACE, field);
    const q = press({ key: 'q' }, field);
    expect(calls).toEqual([]);
    expect([space.defaultPrevented, q.defaultPrevented]).toEqual([false, false]);
    expect(document.activeElement).toBe(field);
  });

  it('Escape in the search field blurs it and pauses', () => {
    const field = document.getElementById('search')!;
    const event = press({ key: 'Escape' }, field);
    expect(calls).toEqual(['escape']);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement).not.toBe(field);
  });

  it.each(['check', 'number', 'decimal', 'range'])('Space on #%s fires the transport and takes the focus away', (id) => {
    const field = document.getElementById(id) as HTMLInputElement;
    const event = press(SPACE, field);
    expect(calls).toEqual(['space']);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement).not.toBe(field);
    if (id === 'check') expect(field.checked).toBe(false);
  });

  it.each(['number', 'decimal'])('cue keys in the #%s field are typed, not fired', (id) => {
    press({ key: '3' }, document.getElementById(id));
    expect(calls).toEqual([]);
  });

  it.each(['lang', 'btn'])('Space and the cue keys act on the transport while #%s keeps the focus', (id) => {
    const control = document.getElementById(id)!;
    press(SPACE, control);
    press({ key: 'w' }, control);
    expect(calls).toEqual(['space', 'cue 11']);
    expect(document.activeElement).toBe(control);
  });
});
