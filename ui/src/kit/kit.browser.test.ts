import { createRawSnippet } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { userEvent } from 'vitest/browser';
import { render } from 'vitest-browser-svelte';
import { setLocale } from '../i18n';
import { centre, mouse } from '../cues/testing/real-input';
import * as kit from './index';
import './style.css';

const text = (html: string) => createRawSnippet(() => ({ render: () => `<span>${html}</span>` }));

const ICONS = [
  'SettingsIcon', 'NewProjectIcon', 'SaveIcon', 'FolderOpenIcon', 'FolderIcon', 'PackageIcon',
  'HelpIcon', 'RefreshIcon', 'SearchIcon', 'DownloadIcon', 'SpeakerIcon', 'PlayIcon', 'PauseIcon',
  'NoteIcon', 'SlidersIcon',
] as const;

describe('Button', () => {
  it('with href is a link whose disabled has no effect; everything else goes to the element', async () => {
    const onclick = vi.fn();
    const { container } = await render(kit.Button, {
      props: {
        href: 'https://example.invalid/download',
        disabled: true,
        variant: 'primary',
        icon: true,
        class: 'demo-download',
        title: 'Baixar',
        target: '_blank',
        'data-tour': 'menu',
        onclick,
        children: text('Go'),
      },
    });
    const link = container.querySelector('a')!;
    expect(container.querySelector('button')).toBeNull();
    expect(link.className).toBe('ov-btn ov-btn-primary demo-download ov-btn-icon');
    expect(link.getAttribute('href')).toBe('https://example.invalid/download');
    expect(link.hasAttribute('disabled')).toBe(false);
    expect([link.title, link.target, link.dataset.tour]).toEqual(['Baixar', '_blank', 'menu']);
    link.addEventListener('click', (event) => event.preventDefault());
    await userEvent.click(link);
    expect(onclick).toHaveBeenCalledOnce();
  });

  it('without href is a button of type button that disabled really disables', async () => {
    const onclick = vi.fn();
    const { container } = await render(kit.Button, { disabled: true, onclick, children: text('Go') });
    const button = container.querySelector('button')!;
    expect(button.type).toBe('button');
    expect(button.className).toBe('ov-btn ov-btn-secondary');
    expect(button.disabled).toBe(true);
    expect(getComputedStyle(button).opacity).toBe('0.5');
    button.click();
    expect(onclick).not.toHaveBeenCalled();
  });
});

describe('ColorPicker', () => {
  afterEach(() => setLocale('pt-BR'));

  it('marks the selected colour, labels each option in the current language and reports a pick', async () => {
    setLocale('pt-BR');
    const onSelect = vi.fn();
    const colors = ['#e8593a', '#2e7d32', '#0277bd'];
    const { container } = await render(kit.ColorPicker, {
      colors,
      selected: '#2e7d32',
      onSelect,
      extraClass: 'modal-color-grid',
    });
    const grid = container.querySelector('.color-picker-popover')!;
    expect(grid.className).toBe('color-picker-popover modal-color-grid');
    const options = [...grid.querySelectorAll<HTMLButtonElement>('button.color-option')];
    expect(options.map((o) => o.title)).toEqual(colors);
    expect(options.map((o) => o.classList.contains('selected'))).toEqual([false, true, false]);
    expect(options.map((o) => o.type)).toEqual(['button', 'button', 'button']);
    expect(options[0].getAttribute('aria-label')).toBe('Cor #e8593a');
    expect(getComputedStyle(options[2]).backgroundColor).toBe('rgb(2, 119, 189)');

    setLocale('en');
    await expect.element(options[0]).toHaveAttribute('aria-label', 'Color #e8593a');

    await userEvent.click(options[2]);
    expect(onSelect).toHaveBeenCalledWith('#0277bd');
  });

  it('offers the sixteen project colours by default', async () => {
    const { container } = await render(kit.ColorPicker, { selected: '#e8593a' });
    expect(container.querySelectorAll('.color-option')).toHaveLength(16);
    expect(container.querySelector('.color-option.selected')?.getAttribute('title')).toBe('#e8593a');
  });
});

describe('Input, Badge and Card', () => {
  it('Input binds its value, marks an error and passes other attributes on', async () => {
    const oninput = vi.fn();
    const { container } = await render(kit.Input, {
      value: 'Ato 1',
      error: true,
      id: 'project-name',
      class: 'modal-field',
      maxlength: 80,
      oninput,
    });
    const input = container.querySelector('input')!;
    expect(input.className).toBe('ov-input modal-field ov-input-error');
    expect([input.id, input.type, input.value, input.maxLength]).toEqual(['project-name', 'text', 'Ato 1', 80]);
    await userEvent.type(input, '!');
    expect(input.value).toBe('Ato 1!');
    expect(oninput).toHaveBeenCalled();
    expect(getComputedStyle(input).borderTopColor).toBe('rgb(225, 92, 82)');
  });

  it('Input keeps its accent border while focused under the pointer, the project name field too', async () => {
    const accent = 'rgb(41, 182, 216)';
    const { container } = await render(kit.Input, { props: { placeholder: 'Plain' } });
    const named = await render(kit.Input, { props: { class: 'project-name-input', placeholder: 'Name' } });
    for (const field of [container.querySelector('input')!, named.container.querySelector('input')!]) {
      const at = centre(field);
      await mouse('mouseMoved', at.x, at.y, false);
      expect(getComputedStyle(field).borderTopColor, `${field.className} hovered`).not.toBe(accent);
      await userEvent.click(field);
      expect(document.activeElement).toBe(field);
      expect(field.matches(':hover')).toBe(true);
      // The name field eases its border in.
      await expect.poll(() => getComputedStyle(field).borderTopColor).toBe(accent);
      await new Promise((resolve) => setTimeout(resolve, 300));
      expect(getComputedStyle(field).borderTopColor).toBe(accent);
      await mouse('mouseMoved', 1, 1, false);
    }
  });

  it('Badge puts a hidden dot before its text, and Card carries its padding class', async () => {
    const badge = await render(kit.Badge, { tone: 'danger', dot: true, pill: true, children: text('Faltando') });
    const el = badge.container.querySelector('.ov-badge')!;
    expect(el.className).toBe('ov-badge ov-badge-danger ov-badge-pill');
    expect(el.firstElementChild?.className).toBe('ov-badge-dot');
    expect(el.firstElementChild?.getAttribute('aria-hidden')).toBe('true');
    expect(getComputedStyle(el).color).toBe('rgb(225, 92, 82)');

    const card = await render(kit.Card, { padding: 'lg', class: 'extra', children: text('x') });
    const box = card.container.querySelector('.ov-card')!;
    expect(box.className).toBe('ov-card ov-card-lg extra');
    expect(getComputedStyle(box).paddingTop).toBe('32px');
  });
});

describe('drawings', () => {
  it.each(ICONS)('%s is a hidden, unfocusable 24-grid drawing of the given size', async (name) => {
    const { container } = await render(kit[name], {});
    const svg = container.querySelector('svg')!;
    expect([svg.getAttribute('width'), svg.getAttribute('viewBox')]).toEqual(['16', '0 0 24 24']);
    expect([svg.getAttribute('aria-hidden'), svg.getAttribute('focusable')]).toEqual(['true', 'false']);
    const shapes = [...svg.children] as SVGGraphicsElement[];
    expect(shapes.length).toBeGreaterThan(0);
    for (const shape of shapes) {
      expect(shape.namespaceURI).toBe('http://www.w3.org/2000/svg');
      const box = shape.getBBox();
      expect(box.width + box.height).toBeGreaterThan(0);
    }

    const small = await render(kit[name], { size: 13 });
    expect(small.container.querySelector('svg')!.getAttribute('height')).toBe('13');
  });

  it('BrandLogo is a 100-grid drawing of the given size in the current text colour', async () => {
    const { container } = await render(kit.BrandLogo, { size: 48 });
    const svg = container.querySelector('svg')!;
    expect([svg.getAttribute('width'), svg.getAttribute('viewBox')]).toEqual(['48', '0 0 100 100']);
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    const box = svg.getBBox();
    expect(box.x).toBeCloseTo(14.5, 0);
    expect(box.x + box.width).toBeCloseTo(85.5, 0);
  });
});
