import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { page, userEvent } from 'vitest/browser';
import { render } from 'vitest-browser-svelte';
import './style.css';
import PopoverFixture from './testing/PopoverFixture.svelte';

const WIDTH = 800;
const HEIGHT = 600;

function box(): HTMLElement {
  const el = document.querySelector<HTMLElement>('.popover');
  if (!el) throw new Error('the popover is not open');
  return el;
}

function isOpen(): boolean {
  return document.querySelector('.popover') !== null;
}

beforeEach(async () => {
  await page.viewport(WIDTH, HEIGHT);
});

describe('popover placement', () => {
  it('hangs 6 px below the anchor, on its left edge, with its own classes', async () => {
    await render(PopoverFixture, { at: { left: 40, top: 30, width: 80, height: 24 } });
    const rect = box().getBoundingClientRect();
    expect(rect.left).toBe(40);
    expect(rect.top).toBe(30 + 24 + 6);
    expect(box().className).toBe('popover test-popover');
    expect(getComputedStyle(box()).position).toBe('fixed');
  });

  it('moves left near the right edge to keep 8 px free', async () => {
    await render(PopoverFixture, { at: { left: 760, top: 30, width: 30, height: 24 } });
    const rect = box().getBoundingClientRect();
    expect(rect.right).toBe(WIDTH - 8);
    expect(rect.top).toBe(60);
  });

  it('never moves past the left margin when wider than the window', async () => {
    await render(PopoverFixture, {
      at: { left: 400, top: 30, width: 30, height: 24 },
      content: { width: 900, height: 50 },
    });
    expect(box().getBoundingClientRect().left).toBe(8);
  });

  it('opens above the anchor near the bottom edge', async () => {
    await render(PopoverFixture, { at: { left: 40, top: 500, width: 80, height: 24 } });
    const rect = box().getBoundingClientRect();
    expect(rect.bottom).toBe(500 - 6);
    expect(rect.left).toBe(40);
  });

  it('sticks to the top margin when it fits neither below nor above', async () => {
    await render(PopoverFixture, {
      at: { left: 40, top: 300, width: 80, height: 24 },
      content: { width: 200, height: 400 },
    });
    expect(box().getBoundingClientRect().top).toBe(8);
  });

  it('is placed again when it opens after its anchor moved', async () => {
    const screen = await render(PopoverFixture, { at: { left: 40, top: 30, width: 80, height: 24 } });
    await userEvent.click(screen.getByTestId('outside'));
    expect(isOpen()).toBe(false);
    await screen.rerender({ at: { left: 200, top: 100, width: 80, height: 24 } });
    await userEvent.click(screen.getByTestId('anchor'));
    const rect = box().getBoundingClientRect();
    expect([rect.left, rect.top]).toEqual([200, 130]);
  });
});

describe('a popover drawn in the body', () => {
  it('shows whole beside an anchor inside a box that clips, its backdrop over the whole window, and goes with its closing', async () => {
    const at = { left: 40, top: 30, width: 80, height: 24 };
    const screen = await render(PopoverFixture, { at, backdrop: true, clipped: true, inBody: true });
    expect(box().parentElement).toBe(document.body);
    const rect = box().getBoundingClientRect();
    expect([rect.left, rect.top]).toEqual([40, 60]);
    // Near its far corner (inside the rounding), well outside the clipping box, it is the popover's own.
    expect(document.elementFromPoint(rect.right - 12, rect.bottom - 12)?.closest('.popover')).toBe(box());
    expect(document.elementFromPoint(WIDTH - 1, HEIGHT - 1)).toBe(document.querySelector('.popover-backdrop'));
    await userEvent.click(screen.getByTestId('inside'));
    expect(screen.getByTestId('inside').element()).toHaveProperty('checked', true);
    expect(isOpen()).toBe(true);
    await userEvent.keyboard('{Escape}');
    expect(isOpen()).toBe(false);
    expect(document.querySelector('.popover-backdrop')).toBeNull();
    await userEvent.click(screen.getByTestId('anchor'));
    expect(box().parentElement).toBe(document.body);
  });

  it('inside the same clipping box but drawn in place, is cut off at the box', async () => {
    const at = { left: 40, top: 30, width: 80, height: 24 };
    await render(PopoverFixture, { at, clipped: true });
    const rect = box().getBoundingClientRect();
    expect(document.elementFromPoint(rect.right - 12, rect.bottom - 12)?.closest('.popover')).toBeFalsy();
  });
});

describe('popover closing', () => {
  const seen: string[] = [];
  // Stands in for the transport, which listens for its keys in the bubble phase.
  const transport = (event: KeyboardEvent): void => void seen.push(event.key);
  const documentClicks = (): void => void seen.push('click');

  beforeEach(() => {
    seen.length = 0;
    document.addEventListener('keydown', transport);
  });
  afterEach(() => {
    document.removeEventListener('keydown', transport);
    document.removeEventListener('click', documentClicks);
  });

  it('stays open on a click inside, whose control still works, and closes on a click outside', async () => {
    const screen = await render(PopoverFixture, { at: { left: 40, top: 30, width: 80, height: 24 } });
    await userEvent.click(screen.getByTestId('inside'));
    expect(isOpen()).toBe(true);
    expect(screen.getByTestId('inside').element()).toHaveProperty('checked', true);

    await userEvent.click(screen.getByTestId('outside'));
    expect(isOpen()).toBe(false);
    await expect.element(screen.getByTestId('open')).toHaveTextContent('false');
  });

  it('with a backdrop, a click on the backdrop closes it and goes no further', async () => {
    await render(PopoverFixture, { at: { left: 40, top: 30, width: 80, height: 24 }, backdrop: true });
    document.addEventListener('click', documentClicks);
    const backdrop = document.querySelector<HTMLElement>('.popover-backdrop')!;
    expect(getComputedStyle(backdrop).zIndex).toBe('25');
    expect(getComputedStyle(backdrop).backgroundColor).toBe('rgba(0, 0, 0, 0.45)');
    expect(document.elementFromPoint(WIDTH - 1, HEIGHT - 1)).toBe(backdrop);
    expect(document.elementFromPoint(45, 65)?.closest('.popover')).toBe(box());
    await userEvent.click(page.elementLocator(backdrop), { position: { x: 700, y: 500 } });
    expect(isOpen()).toBe(false);
    expect(document.querySelector('.popover-backdrop')).toBeNull();
    expect(seen).toEqual([]);
  });

  it('with a backdrop, Escape closes it and never reaches the transport', async () => {
    await render(PopoverFixture, { at: { left: 40, top: 30, width: 80, height: 24 }, backdrop: true });
    await userEvent.keyboard('{Escape}');
    expect(isOpen()).toBe(false);
    expect(seen).toEqual([]);

    // Closed, it listens no more: the next Escape is the transport's.
    await userEvent.keyboard('{Escape}');
    expect(seen).toEqual(['Escape']);
  });

  it('with a backdrop, a capture-phase listener on the document itself still sees Escape', async () => {
    const captured: string[] = [];
    const guard = (event: KeyboardEvent): void => void captured.push(event.key);
    await render(PopoverFixture, { at: { left: 40, top: 30, width: 80, height: 24 }, backdrop: true });
    document.addEventListener('keydown', guard, true);
    try {
      await userEvent.keyboard('{Escape}');
    } finally {
      document.removeEventListener('keydown', guard, true);
    }
    expect(captured).toEqual(['Escape']);
    expect(seen).toEqual([]);
  });

  it('without a backdrop, Escape leaves it open and reaches the transport', async () => {
    await render(PopoverFixture, { at: { left: 40, top: 30, width: 80, height: 24 } });
    await userEvent.keyboard('{Escape}');
    expect(isOpen()).toBe(true);
    expect(seen).toEqual(['Escape']);
  });

  it('the opener toggles it without the same click closing it again', async () => {
    const screen = await render(PopoverFixture, {
      at: { left: 40, top: 30, width: 80, height: 24 },
      open: false,
    });
    await userEvent.click(screen.getByTestId('anchor'));
    expect(isOpen()).toBe(true);
    await userEvent.click(screen.getByTestId('anchor'));
    expect(isOpen()).toBe(false);
  });
});
