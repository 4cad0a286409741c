import { describe, expect, it, vi } from 'vitest';
import { DurationProbes } from './duration-probes';
import type { LibraryItem } from './library-item';
import { FakeAudioElement } from './testing/fake-audio-element';

describe('the duration probes', () => {
  it('probes four tracks at a time in the order asked; a probe whose media has not answered in 10 s gives its slot back and its media only once it answers; a track decoded while its probe waited is not probed', async () => {
    vi.useFakeTimers();
    try {
      const elements: FakeAudioElement[] = [];
      const probes = new DurationProbes(() => {
        const element = new FakeAudioElement();
        elements.push(element);
        return element as unknown as HTMLAudioElement;
      });
      const item = (name: string) => ({ url: `blob:${name}`, status: 'decoding', duration: null }) as LibraryItem;
      const items = ['a', 'b', 'c', 'd', 'e', 'f', 'g'].map(item);
      for (const each of items) probes.probe(each);
      const srcs = () => elements.map((element) => element.src);
      const urls = items.map((each) => each.url);
      expect(srcs()).toEqual(urls.slice(0, 4));
      elements[0].loadMetadata(3);
      expect(srcs()).toEqual(['', ...urls.slice(1, 5)]);
      expect(items[0].duration).toBe(3);
      // b, c, d and e have waited 10 s for their metadata; f's decode has ended meanwhile, so g starts.
      items[5].status = 'ready';
      vi.advanceTimersByTime(10_000);
      expect(srcs()).toEqual(['', ...urls.slice(1, 5), urls[6]]);
      elements[1].loadMetadata(4);
      elements[2].dispatchEvent(new Event('error'));
      expect(srcs()).toEqual(['', '', '', urls[3], urls[4], urls[6]]);
      expect(items[1].duration).toBe(4);
      // Answering late hands out no second slot: with g alone running, three of five more start.
      const later = ['h', 'i', 'j', 'k', 'l'].map(item);
      for (const each of later) probes.probe(each);
      expect(srcs()).toEqual(['', '', '', urls[3], urls[4], urls[6], ...later.slice(0, 3).map((each) => each.url)]);
    } finally {
      vi.useRealTimers();
    }
  });
});
